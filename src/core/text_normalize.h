#ifndef KESTRUNE_CORE_TEXT_NORMALIZE_H
#define KESTRUNE_CORE_TEXT_NORMALIZE_H

#include <QString>

/// Turns every run of Unicode white space (ideographic and no-break spaces included) into one
/// ASCII space and trims both ends. A text that is already normal comes back without a copy.
QString normalize_whitespace(const QString& text);

/// A word character: a letter or number of any script (CJK ideographs included) or the underscore.
inline bool is_word_char(uint code_point)
{
    return code_point == '_' || QChar::isLetterOrNumber(code_point);
}

#endif
