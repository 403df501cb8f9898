/*
 * Checks that the application icon offers every size a desktop icon theme may ask for, one data
 * row per size, and that each size renders at exactly that size with an opaque centre pixel.
 */
#include "ui/desktop_identity.h"

#include <QImage>
#include <QPixmap>
#include <QtTest>

class TestDesktopIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void icon_has_every_theme_size_data();
    void icon_has_every_theme_size();
};

void TestDesktopIdentity::icon_has_every_theme_size_data()
{
    QTest::addColumn<int>("size");
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QTest::addRow("%d px", size) << size;
    }
}

void TestDesktopIdentity::icon_has_every_theme_size()
{
    QFETCH(int, size);
    const QIcon icon = desktop_identity::application_icon();
    // availableSizes must list the size itself; a single larger image scaled on request would fail
    // here.
    QVERIFY(icon.availableSizes().contains(QSize(size, size)));
    const QImage image = icon.pixmap(QSize(size, size)).toImage();
    QCOMPARE(image.size(), QSize(size, size));
    // The picture fills its tile: the middle is opaque, whatever the corners are.
    QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
}

QTEST_MAIN(TestDesktopIdentity)
#include "test_desktop_identity.moc"
