#include "core/native_name.h"

#include "core/text_room.h"

#include <cstring>

namespace native_name {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char kByteOrderMark[] = "\xef\xbb\xbf";

bool is_escape(char16_t c)
{
    return c >= 0xDC80 && c <= 0xDCFF;
}

// Length of the valid UTF-8 sequence at `p` (at most `left` bytes), or 0 when it is not one.
// Overlong forms, encoded surrogates and code points past U+10FFFF are not valid.
int sequence_length(const unsigned char* p, qsizetype left)
{
    const unsigned char b = p[0];
    auto cont = [&](qsizetype i) { return i < left && (p[i] & 0xC0) == 0x80; };
    if (b >= 0xC2 && b <= 0xDF) {
        return cont(1) ? 2 : 0;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        if (!cont(1) || !cont(2)) {
            return 0;
        }
        if ((b == 0xE0 && p[1] < 0xA0) || (b == 0xED && p[1] >= 0xA0)) {
            return 0;
        }
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) {
            return 0;
        }
        if ((b == 0xF0 && p[1] < 0x90) || (b == 0xF4 && p[1] >= 0x90)) {
            return 0;
        }
        return 4;
    }
    return 0;
}

// Appends the character of the valid `n`-byte sequence at `p`; decoded one by one through Qt, a
// byte-order mark would be dropped.
void append_code_point(QString& out, const unsigned char* p, int n)
{
    char32_t code = n == 2 ? p[0] & 0x1Fu : n == 3 ? p[0] & 0x0Fu : p[0] & 0x07u;
    for (int k = 1; k < n; ++k) {
        code = (code << 6) | (p[k] & 0x3Fu);
    }
    if (QChar::requiresSurrogates(code)) {
        out.append(QChar(QChar::highSurrogate(code)));
        out.append(QChar(QChar::lowSurrogate(code)));
    } else {
        out.append(QChar(char16_t(code)));
    }
}

} // namespace

QString decode(const char* bytes, qsizetype size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    qsizetype i = 0;
    while (i < size && p[i] < 0x80) {
        ++i;
    }
    if (i == size) {
        return QString::fromLatin1(bytes, int(size));
    }
    // Check the rest first: a valid name (nearly all of them) is decoded by Qt in one go.
    qsizetype j = i;
    while (j < size) {
        if (p[j] < 0x80) {
            ++j;
            continue;
        }
        const int n = sequence_length(p + j, size - j);
        if (n == 0) {
            break;
        }
        j += n;
    }
    if (j == size) {
        // Qt drops a byte-order mark that starts the text it decodes; a name may start with one.
        qsizetype marks = 0;
        while (i == 0 && size - 3 * marks >= 3 && std::memcmp(bytes + 3 * marks, kByteOrderMark, 3) == 0) {
            ++marks;
        }
        // Qt makes room for one UTF-16 unit per byte, three times what a Chinese character takes;
        // a long list keeps every name, so the room is cut to size.
        QString text = QString::fromUtf8(bytes + 3 * marks, int(size - 3 * marks));
        if (marks > 0) {
            text.prepend(QString(int(marks), QChar(0xFEFF)));
        }
        cut_to_size(text);
        return text;
    }
    QString out;
    out.reserve(int(size));
    out.append(QLatin1String(bytes, int(i)));
    while (i < size) {
        if (p[i] < 0x80) {
            out.append(QChar(char16_t(p[i])));
            ++i;
            continue;
        }
        const int n = sequence_length(p + i, size - i);
        if (n == 0) {
            out.append(QChar(char16_t(kEscapeBase + p[i])));
            ++i;
        } else {
            append_code_point(out, p + i, n);
            i += n;
        }
    }
    cut_to_size(out);
    return out;
}

QString decode(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size());
}

QByteArray encode(QStringView text)
{
    if (!has_undecodable(text)) {
        return text.toUtf8();
    }
    QByteArray out;
    out.reserve(int(text.size()) * 3);
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!is_escape(c) || (i > 0 && QChar::isHighSurrogate(text[i - 1].unicode()))) {
            continue;
        }
        out.append(text.mid(start, i - start).toUtf8());
        out.append(char(c - kEscapeBase));
        start = i + 1;
    }
    out.append(text.mid(start).toUtf8());
    return out;
}

bool has_undecodable(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (is_escape(c) && (i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode()))) {
            return true;
        }
    }
    return false;
}

} // namespace native_name
