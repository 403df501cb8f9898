/*
 * Implements RenameEngine's text rule steps on top of helpers that walk names by code point, fold
 * case, and apply full lower- and title-case mappings. Regex replacement compiles its pattern into
 * compiled_replace_, a one-entry cache keyed by find text, case flag and template, shared by
 * _apply_replace and replace_pattern_error. _clean_illegal_chars replaces illegal characters,
 * prefixes reserved device names and trims edge spaces and dots. Delete and case steps branch on
 * option strings from rule_options; an unknown option leaves the name as it is, except that delete
 * still normalises whitespace.
 */
#include "core/rename_engine.h"

#include "core/engine_log.h"
#include "core/rule_options.h"
#include "core/text_normalize.h"

#include <QRegularExpressionMatchIterator>

#include <algorithm>

// Text rule steps: replace, delete, case, prefix/suffix, character cleaning, swap and the final
// illegal-character pass. They run for every listed item at every preview, so each one returns
// its input unchanged (still shared) when it has nothing to do.

namespace {

// Code point starting at `i`; a lone surrogate stands for itself.
inline uint code_point_at(const QString& s, int i)
{
    // Indexes are UTF-16 positions; callers advance by code_point_width of the result so a
    // surrogate pair is never split.
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(c, s.at(i + 1));
    }
    return c.unicode();
}

// Code point ending just before `i`.
inline uint code_point_before(const QString& s, int i)
{
    // Requires i of at least 1.
    const QChar c = s.at(i - 1);
    if (c.isLowSurrogate() && i >= 2 && s.at(i - 2).isHighSurrogate()) {
        return QChar::surrogateToUcs4(s.at(i - 2), c);
    }
    return c.unicode();
}

inline int code_point_width(uint cp)
{
    return QChar::requiresSurrogates(cp) ? 2 : 1;
}

inline void append_code_point(QString& out, uint cp)
{
    if (QChar::requiresSurrogates(cp)) {
        out.append(QChar(QChar::highSurrogate(cp)));
        out.append(QChar(QChar::lowSurrogate(cp)));
    } else {
        out.append(QChar(static_cast<ushort>(cp)));
    }
}

// Lets remove_range skip code-point counting when every code point is one UTF-16 unit.
inline bool has_surrogates(const QString& s)
{
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.isSurrogate(); });
}

// Simple case folding per code point. A folded character keeps its UTF-16 width, so indexes into
// the folded text are indexes into the original.
QString fold_case(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (int i = 0; i < s.size();) {
        const uint cp = code_point_at(s, i);
        const uint folded = QChar::toCaseFolded(cp);
        const int width = code_point_width(cp);
        // A fold that would change UTF-16 width keeps the original code point, which is what keeps
        // folded and original indexes aligned.
        append_code_point(out, code_point_width(folded) == width ? folded : cp);
        i += width;
    }
    return out;
}

// Word boundary at `i`: a word character on exactly one side; outside the text counts as non-word.
bool is_word_boundary(const QString& s, int i)
{
    const bool before = i > 0 && is_word_char(code_point_before(s, i));
    const bool after = i < s.size() && is_word_char(code_point_at(s, i));
    return before != after;
}

// Replaces, in one pass from the left, every non-overlapping occurrence of `find` by `replacement`,
// inserted literally. Case-insensitive matching compares character by character after case folding.
// With `whole_word`, an occurrence counts only with a word boundary at both of its ends.
QString replace_literal(const QString& name, const QString& find, const QString& replacement, bool case_sensitive,
                        bool whole_word)
{
    // Matching runs on folded copies, while boundary tests and copying use the original name;
    // fold_case keeps the two index-aligned.
    const QString haystack = case_sensitive ? name : fold_case(name);
    const QString needle = case_sensitive ? find : fold_case(find);
    int at = haystack.indexOf(needle);
    if (at < 0) {
        return name;
    }
    QString out;
    int copied = 0;
    bool replaced = false;
    while (at >= 0) {
        const int end = at + needle.size();
        if (whole_word && !(is_word_boundary(name, at) && is_word_boundary(name, end))) {
            // A rejected occurrence is retried one index later. For example, whole-word "ab" in
            // "xab ab" rejects index 1, where 'x' is a word character before it, and then accepts
            // index 4.
            at = haystack.indexOf(needle, at + 1);
            continue;
        }
        out.append(name.constData() + copied, at - copied);
        out.append(replacement);
        copied = end;
        replaced = true;
        // After a replacement the search resumes at its end, so replacements never overlap: "aa"
        // in "aaa" is replaced once, leaving the last "a".
        at = haystack.indexOf(needle, end);
    }
    // When whole_word rejected every occurrence, the untouched original is returned.
    if (!replaced) {
        return name;
    }
    out.append(name.constData() + copied, name.size() - copied);
    return out;
}

// Returns name itself when no unit matches and builds a copy only otherwise. The predicate sees
// single UTF-16 units, so surrogate halves are tested separately.
template <typename Predicate> QString remove_chars(const QString& name, Predicate remove)
{
    const auto first = std::find_if(name.cbegin(), name.cend(), remove);
    if (first == name.cend()) {
        return name;
    }
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (!remove(c)) {
            out.append(c);
        }
    }
    return out;
}

inline bool is_ascii_letter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

inline bool is_ascii_digit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Removes `count` characters from `start`, both counted in code points; nothing unless the whole
// range lies inside the name.
QString remove_range(const QString& name, int start, int count)
{
    // A negative start or a count below one removes nothing.
    if (start < 0 || count < 1) {
        return name;
    }
    // Widened so that start + count cannot overflow int.
    const qint64 end = qint64(start) + count;
    if (!has_surrogates(name)) {
        // Without surrogates, code points and UTF-16 units coincide, so the range is used
        // directly.
        return end <= name.size() ? QString(name).remove(start, count) : name;
    }
    int from = -1;
    int to = -1;
    qint64 position = 0;
    // Maps code-point positions to UTF-16 indexes. The loop runs up to i == size so a range that
    // ends at the last code point is still found. For "a😀b" with start 1 and count 1, from is 1
    // and to is 3, so both surrogates go.
    for (int i = 0; i <= name.size();) {
        if (position == start) {
            from = i;
        }
        if (position == end) {
            to = i;
            break;
        }
        if (i == name.size()) {
            break;
        }
        i += code_point_width(code_point_at(name, i));
        ++position;
    }
    // A range that reaches past the end leaves the name unchanged.
    if (from < 0 || to < 0) {
        return name;
    }
    return QString(name).remove(from, to - from);
}

// Removes, scanning from the left, every opening bracket of one kind followed by the shortest run
// without a line feed up to the first closing bracket of that kind.
QString remove_bracketed(const QString& name, QChar open_a, QChar open_b, QChar close_a, QChar close_b)
{
    QString out;
    int copied = 0;
    const int size = name.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = name.at(i);
        if (c != open_a && c != open_b) {
            continue;
        }
        int j = i + 1;
        // Either closer of the pair ends the scan, so "(x）" is removed as one span. An opener with
        // no closer before a line feed or the end stays, and scanning goes on at the next
        // character.
        while (j < size && name.at(j) != close_a && name.at(j) != close_b && name.at(j) != QLatin1Char('\n')) {
            ++j;
        }
        if (j < size && (name.at(j) == close_a || name.at(j) == close_b)) {
            out.append(name.constData() + copied, i - copied);
            copied = j + 1;
            // Scanning resumes after the closer, so characters inside a removed span are never
            // looked at again.
            i = j;
        }
    }
    // Every removal sets copied to at least 2, so zero means nothing was removed.
    if (copied == 0) {
        return name;
    }
    out.append(name.constData() + copied, size - copied);
    return out;
}

// title_case uses this to decide whether the next character starts a word.
inline bool is_cased(uint cp)
{
    const QChar::Category category = QChar::category(cp);
    return category == QChar::Letter_Uppercase || category == QChar::Letter_Lowercase ||
           category == QChar::Letter_Titlecase;
}

// Full lower-case mapping of one character; only İ becomes more than one character.
void append_lower(QString& out, uint cp)
{
    // U+0130 lowers to 'i' followed by the combining dot U+0307.
    if (cp == 0x130) {
        out.append(QLatin1Char('i'));
        out.append(QChar(0x307));
        return;
    }
    append_code_point(out, QChar::toLower(cp));
}

// Full title-case mapping of one character. Letters without a single-character title form whose
// upper case is several characters (ß -> SS, ﬁ -> FI) take the first of those and lower the rest.
void append_title(QString& out, uint cp)
{
    const uint title = QChar::toTitleCase(cp);
    // Only a lowercase letter at or above U+00DF whose simple title and upper mappings leave it
    // unchanged goes on to the full upper-case mapping; every other character takes its
    // single-character title form.
    if (title != cp || cp < 0xDF || QChar::toUpper(cp) != cp || QChar::category(cp) != QChar::Letter_Lowercase) {
        append_code_point(out, title);
        return;
    }
    const QString upper = QString::fromUcs4(&cp, 1).toUpper();
    const uint first = code_point_at(upper, 0);
    // A full upper case of one code point is used as it is.
    if (code_point_width(first) == upper.size()) {
        append_code_point(out, first);
        return;
    }
    if (cp == 0x149) { // ŉ: its title form keeps the N
        out.append(upper);
        return;
    }
    // For ß the upper form is "SS", so this writes "S" and the loop below lowers the rest, giving
    // "Ss".
    append_code_point(out, first);
    const int rest_start = code_point_width(first);
    for (int i = rest_start; i < upper.size();) {
        const uint rest = code_point_at(upper, i);
        // Greek letters with iota subscript keep the subscript in title case instead of a capital iota.
        if (rest == 0x399 && i + 1 == upper.size() && QChar::decomposition(cp).contains(QChar(0x345))) {
            out.append(QChar(0x345));
        } else {
            append_lower(out, rest);
        }
        i += code_point_width(rest);
    }
}

// Title-cases each character whose predecessor is not a cased letter and lowers the rest, so
// digits and apostrophes start new words: "o'neil 2nd" becomes "O'Neil 2Nd".
QString title_case(const QString& name)
{
    QString out;
    out.reserve(name.size());
    bool previous_cased = false;
    for (int i = 0; i < name.size();) {
        const uint cp = code_point_at(name, i);
        if (previous_cased) {
            append_lower(out, cp);
        } else {
            append_title(out, cp);
        }
        previous_cased = is_cased(cp);
        i += code_point_width(cp);
    }
    return out;
}

inline bool is_camel_separator(QChar c)
{
    return c.isSpace() || c == QLatin1Char('_') || c == QLatin1Char('-');
}

// Splits on whitespace, underscores and hyphens and drops them. The first piece is lowered whole;
// each later piece gets its first code point title-cased and the rest lowered, so "my-file_name"
// becomes "myFileName". A leading separator still uses up the first piece, so "-foo bar" gives
// "FooBar".
QString camel_case(const QString& name)
{
    QString out;
    out.reserve(name.size());
    const int size = name.size();
    bool first_piece = true;
    int i = 0;
    while (i <= size) {
        int end = i;
        while (end < size && !is_camel_separator(name.at(end))) {
            ++end;
        }
        if (end > i) {
            if (first_piece) {
                out.append(name.midRef(i, end - i).toString().toLower());
            } else {
                const uint cp = code_point_at(name, i);
                append_title(out, cp);
                const int rest = i + code_point_width(cp);
                if (rest < end) {
                    out.append(name.midRef(rest, end - rest).toString().toLower());
                }
            }
        }
        first_piece = false;
        // Reaching the end of the text after a piece ends the loop; otherwise the separator run is
        // skipped.
        if (end == size) {
            break;
        }
        i = end;
        while (i < size && is_camel_separator(name.at(i))) {
            ++i;
        }
    }
    return out;
}

// Every run of two or more hyphens and underscores becomes one underscore.
QString collapse_dashes(const QString& name)
{
    auto is_dash = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('_'); };
    const int size = name.size();
    bool found = false;
    // The quick scan returns the shared input when no two dash characters are adjacent: "a-b"
    // stays as it is, while "a-_b" becomes "a_b".
    for (int i = 0; i + 1 < size && !found; ++i) {
        found = is_dash(name.at(i)) && is_dash(name.at(i + 1));
    }
    if (!found) {
        return name;
    }
    QString out;
    out.reserve(size);
    for (int i = 0; i < size;) {
        int end = i;
        while (end < size && is_dash(name.at(end))) {
            ++end;
        }
        if (end - i >= 2) {
            out.append(QLatin1Char('_'));
            i = end;
        } else if (end - i == 1) {
            out.append(name.at(i));
            i = end;
        } else {
            out.append(name.at(i));
            ++i;
        }
    }
    return out;
}

// Upper-cases only ASCII letters in text before comparing, so non-ASCII characters must match
// exactly.
inline bool equals_ascii_upper(QStringRef text, const QString& upper)
{
    if (text.size() != upper.size()) {
        return false;
    }
    for (int i = 0; i < text.size(); ++i) {
        ushort c = text.at(i).unicode();
        if (c >= 'a' && c <= 'z') {
            c = static_cast<ushort>(c - 'a' + 'A');
        }
        if (c != upper.at(i).unicode()) {
            return false;
        }
    }
    return true;
}

} // namespace

// Recompiles only when the find text, case flag or replacement template differs from the last
// call; other rule fields do not take part in compiling. On failure, error holds either the
// pattern error with its offset or the template parse error, and valid stays false. The warning is
// logged only when compiling, not when a failed entry is reused.
const RenameEngine::CompiledReplace& RenameEngine::compiled_replace_for(const ReplaceRule& rule)
{
    CompiledReplace& c = compiled_replace_;
    if (c.filled && c.key == rule.find_text && c.case_sensitive == rule.case_sensitive &&
        c.template_text == rule.replace_text) {
        return c;
    }
    // The reset clears the previous regex, error, replacement and valid flag before refilling the
    // key.
    c = CompiledReplace();
    c.filled = true;
    c.key = rule.find_text;
    c.case_sensitive = rule.case_sensitive;
    c.template_text = rule.replace_text;

    // With this option \w, \d and similar classes match Unicode characters, not only ASCII.
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!rule.case_sensitive) {
        options |= QRegularExpression::CaseInsensitiveOption;
    }
    c.regex = QRegularExpression(rule.find_text, options);
    if (!c.regex.isValid()) {
        // The window shows this text beside the find field, so it is written for the user.
        c.error = QStringLiteral("%1（位置 %2）").arg(c.regex.errorString()).arg(c.regex.patternErrorOffset());
    } else if (c.replacement.parse(rule.replace_text, c.regex, &c.error)) {
        c.valid = true;
        c.regex.optimize(); // the pattern is about to run over every item of the list
    }
    if (!c.valid) {
        qCWarning(lc_rename_engine).noquote() << QStringLiteral("正则表达式错误: %1").arg(c.error);
    }
    return c;
}

// An empty string means regex mode is off, the find text is empty, or the pattern compiled.
QString RenameEngine::replace_pattern_error(const ReplaceRule& rule)
{
    if (!rule.use_regex || rule.find_text.isEmpty()) {
        return {};
    }
    const CompiledReplace& c = compiled_replace_for(rule);
    return c.valid ? QString() : c.error;
}

QString RenameEngine::_apply_replace(const QString& name, const ReplaceRule& rule, const FileItem&)
{
    if (rule.find_text.isEmpty()) {
        return name;
    }
    if (rule.use_regex) {
        const CompiledReplace& c = compiled_replace_for(rule);
        if (!c.valid) {
            // With an invalid pattern, the find text is replaced literally, case-sensitively and
            // without the whole-word test.
            return replace_literal(name, rule.find_text, rule.replace_text, true, false);
        }
        // Between matches the name is copied through, and each match is replaced by the template
        // expanded against that match.
        QRegularExpressionMatchIterator it = c.regex.globalMatch(name);
        if (!it.hasNext()) {
            return name;
        }
        QString out;
        out.reserve(name.size() + rule.replace_text.size());
        int copied = 0;
        while (it.hasNext()) {
            const QRegularExpressionMatch match = it.next();
            const int start = match.capturedStart();
            out.append(name.constData() + copied, start - copied);
            c.replacement.expand_into(match, name, out);
            copied = match.capturedEnd();
        }
        out.append(name.constData() + copied, name.size() - copied);
        return out;
    }
    return replace_literal(name, rule.find_text, rule.replace_text, rule.case_sensitive, rule.whole_word);
}

// Whitespace normalisation runs after every delete type.
QString RenameEngine::_apply_delete(const QString& name, const DeleteRule& rule) const
{
    const QString& type = rule.delete_type;
    QString result;
    if (type == QLatin1String(rule_options::delete_type::text)) {
        // Removes every case-sensitive occurrence of the text.
        result = rule.delete_text.isEmpty() || !name.contains(rule.delete_text)
                     ? name
                     : QString(name).remove(rule.delete_text, Qt::CaseSensitive);
    } else if (type == QLatin1String(rule_options::delete_type::position)) {
        result = remove_range(name, rule.start_position, rule.char_count);
    } else if (type == QLatin1String(rule_options::delete_type::english)) {
        result = remove_chars(name, is_ascii_letter);
    } else if (type == QLatin1String(rule_options::delete_type::numbers)) {
        result = remove_chars(name, is_ascii_digit);
    } else if (type == QLatin1String(rule_options::delete_type::letters)) {
        // Besides ASCII letters, code units U+00C0 to U+024F are removed.
        result = remove_chars(
            name, [](QChar c) { return is_ascii_letter(c) || (c.unicode() >= 0xC0 && c.unicode() <= 0x24F); });
    } else if (type == QLatin1String(rule_options::delete_type::chinese)) {
        // Only the basic CJK Unified Ideographs block is tested; characters outside it, including
        // any stored as surrogate pairs, stay.
        result = remove_chars(name, [](QChar c) { return c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF; });
    } else if (type == QLatin1String(rule_options::delete_type::brackets)) {
        result = remove_bracketed(name, QLatin1Char('('), QChar(0xFF08), QLatin1Char(')'), QChar(0xFF09));
        result = remove_bracketed(result, QLatin1Char('['), QChar(0x3010), QLatin1Char(']'), QChar(0x3011));
        result = remove_bracketed(result, QLatin1Char('{'), QChar(0x3010), QLatin1Char('}'), QChar(0x3011));
    } else if (type == QLatin1String(rule_options::delete_type::extension)) {
        // Only prefixes DELETE_EXTENSION_MARKER(); the name text itself is not shortened here.
        result = DELETE_EXTENSION_MARKER() + name;
    } else {
        result = name; // "whitespace" is the normalisation below alone
    }
    return normalize_whitespace(result);
}

QString RenameEngine::_apply_case(const QString& name, const CaseRule& rule) const
{
    const QString& type = rule.case_type;
    if (type == QLatin1String(rule_options::case_type::upper)) {
        // Qt's full mappings, so the length can change.
        return name.toUpper();
    }
    if (type == QLatin1String(rule_options::case_type::lower)) {
        return name.toLower();
    }
    if (type == QLatin1String(rule_options::case_type::title)) {
        return title_case(name);
    }
    if (type == QLatin1String(rule_options::case_type::camel)) {
        return camel_case(name);
    }
    return name;
}

QString RenameEngine::_apply_prefix_suffix(const QString& name, const PrefixSuffixRule& rule,
                                           const FileItem& file_item) const
{
    // Folders, and every position other than after_name, return prefix + name + suffix without the
    // extension. Otherwise the extension is appended, and any doubled extension is replaced by a
    // single copy, so a suffix that already ends in the extension yields it once.
    QString result = rule.prefix + name + rule.suffix;
    if (rule.position != QLatin1String(rule_options::position::after_name) || file_item.is_folder()) {
        return result;
    }
    const QString extension = file_item.extension();
    result += extension;
    if (!extension.isEmpty()) {
        const QString doubled = extension + extension;
        if (result.contains(doubled)) {
            result.replace(doubled, extension);
        }
    }
    return result;
}

QString RenameEngine::_apply_char_clean(const QString& name, const CharCleanRule& rule) const
{
    QString result = rule.normalize_spaces ? normalize_whitespace(name) : name;
    if (rule.normalize_dashes) {
        result = collapse_dashes(result);
    }
    return result;
}

// Two pieces simply swap: "a - b" with " - " becomes "b - a". With more pieces, strict mode leaves
// the name alone; otherwise the first and last trade places and the middle stays, so "a-b-c-d"
// becomes "d-b-c-a". Empty pieces from edge separators are kept.
QString RenameEngine::_apply_swap(const QString& name, const SwapRule& rule) const
{
    const QString& separator = rule.separator;
    if (separator.isEmpty() || !name.contains(separator)) {
        return name;
    }
    const QStringList pieces = name.split(separator, Qt::KeepEmptyParts);
    if (pieces.size() == 2) {
        return pieces.at(1) + separator + pieces.at(0);
    }
    if (rule.strict_mode) {
        return name;
    }
    QString out = pieces.last();
    for (int i = 1; i < pieces.size() - 1; ++i) {
        out += separator;
        out += pieces.at(i);
    }
    out += separator;
    out += pieces.first();
    return out;
}

// replacement may be of any length, including empty, which deletes the illegal characters.
QString RenameEngine::_clean_illegal_chars(const QString& name, const QString& replacement) const
{
    QString result;
    if (std::any_of(name.cbegin(), name.cend(), is_illegal_char)) {
        result.reserve(name.size());
        for (const QChar c : name) {
            if (is_illegal_char(c)) {
                result.append(replacement);
            } else {
                result.append(c);
            }
        }
    } else {
        result = name;
    }

    // Only the text before the first dot, and only at length 3 or 4, is compared with
    // RESERVED_NAMES(). If "CON" were listed, "con.txt" would become "_con.txt".
    const int dot = result.indexOf(QLatin1Char('.'));
    const QStringRef name_part = dot < 0 ? QStringRef(&result) : result.leftRef(dot);
    if (name_part.size() == 3 || name_part.size() == 4) {
        const QStringList& reserved = RESERVED_NAMES();
        if (std::any_of(reserved.cbegin(), reserved.cend(),
                        [&name_part](const QString& r) { return equals_ascii_upper(name_part, r); })) {
            result.prepend(QLatin1Char('_'));
        }
    }

    // Leading and trailing spaces and dots are trimmed after the underscore prefix; a name made
    // only of spaces and dots comes back empty.
    auto trimmed = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('.'); };
    int begin = 0;
    int end = result.size();
    while (begin < end && trimmed(result.at(begin))) {
        ++begin;
    }
    while (end > begin && trimmed(result.at(end - 1))) {
        --end;
    }
    if (begin > 0 || end < result.size()) {
        return result.mid(begin, end - begin);
    }
    return result;
}
