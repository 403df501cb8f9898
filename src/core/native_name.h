#ifndef KESTRUNE_CORE_NATIVE_NAME_H
#define KESTRUNE_CORE_NATIVE_NAME_H

#include <QByteArray>
#include <QString>
#include <QStringView>

/// Names and paths as the file system spells them, kept exact in a QString.
///
/// On POSIX a name is a byte string that need not be valid UTF-8. Decoding turns every byte that is
/// not part of a valid UTF-8 sequence into the lone surrogate U+DC00 + byte (U+DC80..U+DCFF), and
/// encoding turns such a surrogate back into its byte. Valid UTF-8 never decodes to a lone
/// surrogate, so two different byte strings never give the same text: `bad\xff` and `bad\xef\xbf\xbd`
/// stay two names, and each still leads to its own entry when encoded again.
namespace native_name {

/// The text of a native name or path.
QString decode(const char* bytes, qsizetype size);
QString decode(const QByteArray& bytes);

/// The native bytes of a text made by decode (or any other text: lone surrogates outside the
/// escaped range become U+FFFD, as Qt encodes them).
QByteArray encode(QStringView text);

/// True when the text holds a byte that was not valid UTF-8 in the file system's spelling.
bool has_undecodable(QStringView text);

} // namespace native_name

#endif
