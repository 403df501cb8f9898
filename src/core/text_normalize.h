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

/// A unified CJK ideograph (U+4E00 to U+9FFF). None has a case mapping, so folding or lowering
/// leaves it as it is without asking Qt; most names of a Chinese list are made of them.
inline bool is_caseless_ideograph(uint code_point)
{
    return code_point >= 0x4e00 && code_point <= 0x9fff;
}

#endif
