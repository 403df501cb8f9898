#ifndef KESTRUNE_CORE_ESCAPED_UTF8_H
#define KESTRUNE_CORE_ESCAPED_UTF8_H

#include <QByteArray>
#include <QChar>
#include <QStringView>

/// Appends `text` to `out` as UTF-8, with tab, line feed and carriage return written as \t, \n and
/// \r, and with `escape_backslash` a backslash as \\. The bytes are written straight into `out`,
/// with no text made per call: lines of a long list write one field per item this way. Returns
/// false, with `out` as it was, when the text holds a surrogate: pairs, and the stand-ins of bytes
/// that are not UTF-8, are left to the caller's own encoding.
inline bool append_escaped_utf8(QByteArray& out, QStringView text, bool escape_backslash)
{
    const int start = out.size();
    // Each UTF-16 unit takes at most three bytes here, an escaped one two.
    out.resize(start + 3 * int(text.size()));
    char* p = out.data() + start;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x80) {
            if (u == '\t' || u == '\n' || u == '\r' || (escape_backslash && u == '\\')) {
                *p++ = '\\';
                *p++ = u == '\\' ? '\\' : u == '\t' ? 't' : u == '\n' ? 'n' : 'r';
            } else {
                *p++ = char(u);
            }
        } else if (u < 0x800) {
            *p++ = char(0xc0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3f));
        } else if (!QChar::isSurrogate(u)) {
            *p++ = char(0xe0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3f));
            *p++ = char(0x80 | (u & 0x3f));
        } else {
            out.resize(start);
            return false;
        }
    }
    out.resize(int(p - out.constData()));
    return true;
}

#endif
