#ifndef KESTRUNE_CORE_REGEX_TEMPLATE_H
#define KESTRUNE_CORE_REGEX_TEMPLATE_H

#include <QString>
#include <QVector>

class QRegularExpression;
class QRegularExpressionMatch;

/// A replacement template for pattern-mode text replace, parsed once against the pattern it
/// belongs to and then expanded for every match.
///
/// Forms: \1 to \99, \g<n> and \g<name> insert a group (nothing when the group did not take
/// part); \n \t \r \f \v \a \b and \\ insert their control character or a backslash; \0 with
/// up to two octal digits, or three octal digits, insert that character code. A backslash
/// before any other ASCII letter, a trailing backslash, or a group the pattern lacks makes the
/// template invalid; a backslash before any other character is kept with it.
class RegexTemplate
{
public:
    /// Parses `text` for `regex` (which must be valid). On failure returns false and describes
    /// the fault in `error`; the template is then empty.
    bool parse(const QString& text, const QRegularExpression& regex, QString* error = nullptr);

    /// Appends the expansion for `match`, a match of the parsed pattern in `subject`, to `out`.
    void expand_into(const QRegularExpressionMatch& match, const QString& subject, QString& out) const;

    /// True when the template inserts no group, so every match gets the same text.
    bool is_literal() const { return literal_only_; }
    /// The whole text of a template without groups.
    const QString& literal_text() const { return literal_; }

private:
    // A run of literal text followed by a group (group < 0: none).
    struct Piece
    {
        QString text;
        int group = -1;
    };
    QVector<Piece> pieces_;
    QString literal_;
    bool literal_only_ = true;
};

#endif
