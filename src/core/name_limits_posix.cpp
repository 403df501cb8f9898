#include "core/name_limits.h"

namespace {

// NAME_MAX and PATH_MAX of Linux; PATH_MAX counts the terminating NUL.
constexpr qsizetype kNameBytes = 255;
constexpr qsizetype kPathBytes = 4096 - 1;

/// Length of the native spelling: UTF-8, where a lone surrogate U+DC80..U+DCFF stands for one raw
/// byte that was not valid UTF-8 (see native_name) and any other lone surrogate becomes U+FFFD.
qsizetype native_bytes(QStringView text)
{
    qsizetype bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            bytes += 1;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

} // namespace

namespace name_limits {

bool name_fits(QStringView name)
{
    // No UTF-16 unit takes more than three bytes: short names need no count.
    return name.size() * 3 <= kNameBytes || native_bytes(name) <= kNameBytes;
}

bool path_fits(QStringView folder, QStringView name)
{
    const qsizetype units = folder.size() + 1 + name.size();
    return units * 3 <= kPathBytes || native_bytes(folder) + 1 + native_bytes(name) <= kPathBytes;
}

} // namespace name_limits
