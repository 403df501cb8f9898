#ifndef KESTRUNE_TESTS_PIXELS_H
#define KESTRUNE_TESTS_PIXELS_H

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <cmath>

/// Colour measurements on a widget as it is painted, for checking what the user can read.
namespace pixels {

/// The relative luminance of a colour (WCAG 2).
inline double luminance(const QColor& c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

inline QImage paint(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

/// The commonest colour of a region: its background.
inline QColor background(const QImage& image, const QRect& region)
{
    QHash<QRgb, int> counts;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor(best);
}

/// The contrast between the background of a region and the pixel that stands out most from it:
/// for a region holding text, the contrast of the text's strokes.
inline double text_contrast(const QImage& image, const QRect& region)
{
    const QColor back = background(image, region);
    double best = 1.0;
    const QRect r = region.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            best = std::max(best, contrast(back, QColor(image.pixel(x, y))));
        }
    }
    return best;
}

} // namespace pixels

#endif
