/*
 * Parses a replacement template into runs of literal text, each followed by an optional capture
 * group, and checks every group reference against the pattern's capture count and group names.
 * expand_into then appends those runs and the captured text for each match. parse must run before
 * expand_into. A template without groups keeps its whole text in literal_ and leaves pieces_
 * empty. A failed parse leaves the template empty and reports the fault's position in characters.
 */
#include "core/regex_template.h"

#include <QRegularExpression>
#include <QRegularExpressionMatch>
#include <QStringList>

#include <algorithm>

namespace {

bool is_octal(QChar c)
{
    // These compare the UTF-16 unit with ASCII ranges only, so digits and letters of other scripts
    // never count.
    return c.unicode() >= '0' && c.unicode() <= '7';
}
bool is_digit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}
bool is_ascii_letter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Error positions are given in characters, as the user counts them, not in UTF-16 units.
int code_point_position(const QString& text, int index)
{
    int pos = 0;
    for (int i = 0; i < index; ++i) {
        // A low surrogate right after a high one is the second half of one character and is not
        // counted: for "😀x", index 2 gives position 1.
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) {
            ++pos;
        }
    }
    return pos;
}

} // namespace

bool RegexTemplate::parse(const QString& text, const QRegularExpression& regex, QString* error)
{
    // The state is reset first, so a reused template never keeps pieces from an earlier parse.
    pieces_.clear();
    literal_.clear();
    literal_only_ = true;

    const int group_count = regex.captureCount();
    // pending gathers the literal text since the last group; add_group closes it into a piece
    // together with that group.
    QString pending;
    auto fail = [&](const QString& what, int at) {
        pieces_.clear();
        literal_.clear();
        literal_only_ = true;
        if (error) {
            *error = QStringLiteral("%1 at position %2").arg(what).arg(code_point_position(text, at));
        }
        return false;
    };
    auto add_group = [&](int group) {
        pieces_.append({pending, group});
        pending.clear();
        literal_only_ = false;
    };

    const int n = text.size();
    int i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\')) {
            pending.append(c);
            ++i;
            continue;
        }
        const int start = i;
        // A backslash as the last character has nothing to escape.
        if (i + 1 >= n) {
            return fail(QStringLiteral("bad escape (end of template)"), start);
        }
        const QChar e = text.at(i + 1);
        i += 2;
        switch (e.unicode()) {
        case 'n':
            pending.append(QLatin1Char('\n'));
            continue;
        case 't':
            pending.append(QLatin1Char('\t'));
            continue;
        case 'r':
            pending.append(QLatin1Char('\r'));
            continue;
        case 'f':
            pending.append(QLatin1Char('\f'));
            continue;
        case 'v':
            pending.append(QLatin1Char('\v'));
            continue;
        case 'a':
            pending.append(QLatin1Char('\a'));
            continue;
        case 'b':
            pending.append(QLatin1Char('\b'));
            continue;
        case '\\':
            pending.append(QLatin1Char('\\'));
            continue;
        case 'g': {
            if (i >= n || text.at(i) != QLatin1Char('<')) {
                return fail(QStringLiteral("missing <"), i);
            }
            // The name runs to the first '>' after the '<', so a name can never contain '>'.
            const int close = text.indexOf(QLatin1Char('>'), i + 1);
            if (close < 0) {
                return fail(QStringLiteral("missing >, unterminated name"), i + 1);
            }
            const QString name = text.mid(i + 1, close - i - 1);
            if (name.isEmpty()) {
                return fail(QStringLiteral("missing group name"), i + 1);
            }
            int group = -1;
            if (std::all_of(name.cbegin(), name.cend(), is_digit)) {
                // Leading zeros are dropped before converting, so that a long run of digits cannot overflow.
                int first = 0;
                // At least one digit is kept: "\g<000>" becomes 0, the whole match, and "\g<007>"
                // becomes 7.
                while (first + 1 < name.size() && name.at(first) == QLatin1Char('0')) {
                    ++first;
                }
                // More than nine remaining digits leave group at -1, which then fails the range
                // check.
                if (name.size() - first <= 9) {
                    group = name.midRef(first).toInt();
                }
                if (group < 0 || group > group_count) {
                    return fail(QStringLiteral("invalid group reference %1").arg(name), i + 1);
                }
            } else {
                // The name is non-empty, so it never matches the empty entry of an unnamed group;
                // a name the pattern lacks gives -1.
                group = regex.namedCaptureGroups().indexOf(name);
                if (group <= 0) {
                    return fail(QStringLiteral("unknown group name '%1'").arg(name), i + 1);
                }
            }
            add_group(group);
            i = close + 1;
            continue;
        }
        default:
            break;
        }
        // \0 never names a group; with up to two more octal digits it is a character code, so
        // "\012" gives 10 and "\0" alone gives 0.
        if (e == QLatin1Char('0')) {
            int value = 0;
            for (int k = 0; k < 2 && i < n && is_octal(text.at(i)); ++k, ++i) {
                value = value * 8 + (text.at(i).unicode() - '0');
            }
            pending.append(QChar(value));
            continue;
        }
        if (is_digit(e)) {
            // Three octal digits form a character code; otherwise one or two digits name a group.
            if (i + 1 < n && is_octal(e) && is_octal(text.at(i)) && is_octal(text.at(i + 1))) {
                const int value =
                    (e.unicode() - '0') * 64 + (text.at(i).unicode() - '0') * 8 + (text.at(i + 1).unicode() - '0');
                pending.append(QChar(value));
                i += 2;
                continue;
            }
            int group = e.unicode() - '0';
            if (i < n && is_digit(text.at(i))) {
                group = group * 10 + (text.at(i).unicode() - '0');
                ++i;
            }
            // Group 0 is reachable here only as "\00"-free forms such as \g<0>, since \0 is taken
            // above; the reported position is that of the first digit.
            if (group > group_count) {
                return fail(QStringLiteral("invalid group reference %1").arg(group), start + 1);
            }
            add_group(group);
            continue;
        }
        if (is_ascii_letter(e)) {
            return fail(QStringLiteral("bad escape \\%1").arg(e), start);
        }
        // Any other escaped character, such as "\.", is kept together with its backslash.
        pending.append(QLatin1Char('\\'));
        pending.append(e);
    }

    // Literal text after the last group becomes a piece with no group.
    if (literal_only_) {
        literal_ = pending;
    } else if (!pending.isEmpty()) {
        pieces_.append({pending, -1});
    }
    return true;
}

void RegexTemplate::expand_into(const QRegularExpressionMatch& match, const QString& subject, QString& out) const
{
    if (literal_only_) {
        out.append(literal_);
        return;
    }
    for (const Piece& piece : pieces_) {
        out.append(piece.text);
        if (piece.group >= 0) {
            const int start = match.capturedStart(piece.group);
            // capturedStart is -1 for a group that did not take part, which adds nothing. The text
            // is read from subject by offset, so subject must be the string that was matched.
            if (start >= 0) {
                out.append(subject.constData() + start, match.capturedLength(piece.group));
            }
        }
    }
}
