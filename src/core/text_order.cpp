#include "core/text_order.h"

namespace {

// Code point at i; advances i past it.
uint next_code_point(const QString& s, int& i)
{
    const QChar c = s.at(i++);
    if (c.isHighSurrogate() && i < s.size() && s.at(i).isLowSurrogate()) {
        return QChar::surrogateToUcs4(c, s.at(i++));
    }
    return c.unicode();
}

template <typename Map> int compare_mapped(const QString& a, const QString& b, Map map)
{
    int i = 0;
    int j = 0;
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

int compare_code_points(const QString& a, const QString& b)
{
    return compare_mapped(a, b, [](uint c) { return c; });
}

int compare_case_folded(const QString& a, const QString& b)
{
    return compare_mapped(a, b, [](uint c) { return QChar::toCaseFolded(c); });
}
