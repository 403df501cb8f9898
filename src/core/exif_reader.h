#ifndef KESTRUNE_CORE_EXIF_READER_H
#define KESTRUNE_CORE_EXIF_READER_H

#include <QString>
#include <QVariantMap>

#include <optional>

/// Reads the EXIF tags that the rename rules use from JPEG, PNG (eXIf chunk or "Raw profile type
/// exif" text chunk), TIFF and the other formats that Exiv2 parses.
///
/// The map holds at most four entries, each a QString: "Model" and "DateTime" from IFD0,
/// "DateTimeOriginal" and "DateTimeDigitized" from the Exif sub-directory. Text, byte and undefined
/// values are their bytes up to the first NUL, decoded as UTF-8 with invalid bytes dropped; a tag
/// stored with another type (whole numbers, rationals) holds Exiv2's text form of it, such as "1 2"
/// or "72/1". No entry is ever a number or a list.
namespace exif_reader {

struct ExifReadResult
{
    /// The entries found (possibly none), or nothing when the file could not be read.
    std::optional<QVariantMap> data;
    /// Why reading failed, for the log.
    QString error;
};

ExifReadResult read(const QString& file_path);

/// `bytes` decoded as UTF-8, every byte that is not part of a valid sequence dropped.
QString decode_utf8_lossy(const char* bytes, int length);

} // namespace exif_reader

#endif
