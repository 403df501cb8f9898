#include "core/text_order.h"

#include <algorithm>

namespace {

// Code point at i; advances i past it.
uint next_code_point(QStringView s, qsizetype& i)
{
    const QChar c = s.at(i++);
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate()) {
        return QChar::surrogateToUcs4(c, s.at(i++));
    }
    return c.unicode();
}

template <typename Map> int compare_mapped(QStringView a, QStringView b, Map map)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const uint x = map(next_code_point(a, i));
        const uint y = map(next_code_point(b, j));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (i < a.size()) {
        return 1;
    }
    return j < b.size() ? -1 : 0;
}

} // namespace

int compare_code_points(QStringView a, QStringView b)
{
    // UTF-16 units compare like code points up to the first unit that differs; only when a surrogate
    // is involved there does the order need the code points themselves.
    const QChar* x = a.data();
    const QChar* y = b.data();
    const qsizetype common = std::min(a.size(), b.size());
    qsizetype k = 0;
    while (k < common && x[k] == y[k]) {
        ++k;
    }
    if (k == common) {
        return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
    }
    if (!x[k].isSurrogate() && !y[k].isSurrogate()) {
        return x[k].unicode() < y[k].unicode() ? -1 : 1;
    }
    // Restart at the code point that holds the first difference.
    const qsizetype start = k > 0 && x[k - 1].isHighSurrogate() ? k - 1 : k;
    return compare_mapped(a.mid(start), b.mid(start), [](uint c) { return c; });
}

int compare_code_points(const QString& a, const QString& b)
{
    return compare_code_points(QStringView(a), QStringView(b));
}

int compare_case_folded(const QString& a, const QString& b)
{
    return compare_mapped(a, b, [](uint c) { return QChar::toCaseFolded(c); });
}
