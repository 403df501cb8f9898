#include "core/exif_reader.h"

#include "core/file_stamp.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

#include <limits>
#include <mutex>
#include <string>

namespace {

struct TagKey
{
    const char* entry;
    const char* key;
};

const TagKey kTags[] = {
    {"Model", "Exif.Image.Model"},
    {"DateTime", "Exif.Image.DateTime"},
    {"DateTimeOriginal", "Exif.Photo.DateTimeOriginal"},
    {"DateTimeDigitized", "Exif.Photo.DateTimeDigitized"},
};

void mute_exiv2()
{
    // Exiv2 writes warnings about damaged files to standard error by default.
    static std::once_flag once;
    std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

QString value_text(const Exiv2::Exifdatum& datum)
{
    switch (datum.typeId()) {
    case Exiv2::asciiString:
    case Exiv2::unsignedByte:
    case Exiv2::signedByte:
    case Exiv2::undefined: {
        const auto size = datum.size();
        if (size <= 0 || static_cast<qint64>(size) > std::numeric_limits<int>::max()) {
            return {};
        }
        std::string bytes(static_cast<size_t>(size), '\0');
        datum.copy(reinterpret_cast<Exiv2::byte*>(&bytes[0]), Exiv2::littleEndian);
        // Text tags end in NUL; cameras often pad fixed-size fields with further NULs.
        const size_t nul = bytes.find('\0');
        if (nul != std::string::npos) {
            bytes.resize(nul);
        }
        return exif_reader::decode_utf8_lossy(bytes.data(), static_cast<int>(bytes.size()));
    }
    default: {
        const std::string text = datum.toString();
        return exif_reader::decode_utf8_lossy(text.data(), static_cast<int>(text.size()));
    }
    }
}

exif_reader::ExifReadResult failure(const QString& error)
{
    return {std::nullopt, error};
}

} // namespace

namespace exif_reader {

QString decode_utf8_lossy(const char* bytes, int length)
{
    QString out;
    out.reserve(length);
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    int i = 0;
    while (i < length) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out.append(QChar(static_cast<ushort>(lead)));
            ++i;
            continue;
        }
        int need = 0;
        char32_t code = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            need = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            need = 2;
            code = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            need = 3;
            code = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        } else {
            ++i;
            continue;
        }
        int j = i + 1;
        bool complete = true;
        for (int k = 0; k < need; ++k, ++j) {
            if (j >= length || s[j] < low || s[j] > high) {
                complete = false;
                break;
            }
            code = (code << 6) | (s[j] & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        // A broken sequence drops the bytes read so far; the byte that broke it starts afresh.
        if (complete) {
            if (code >= 0x10000) {
                out.append(QChar(QChar::highSurrogate(code)));
                out.append(QChar(QChar::lowSurrogate(code)));
            } else {
                out.append(QChar(static_cast<ushort>(code)));
            }
        }
        i = j;
    }
    return out;
}

ExifReadResult read(const QString& file_path)
{
    mute_exiv2();
    // Opening a pipe or a device could block or never end; only regular files are read.
    const std::optional<FileStamp> stamp = read_file_stamp(file_path);
    if (!stamp) {
        return failure(QStringLiteral("无法访问文件"));
    }
    if (!stamp->regular_file) {
        return failure(QStringLiteral("不是普通文件"));
    }
    QFile file(file_path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failure(file.errorString());
    }
    const qint64 size = file.size();
    if (size <= 0) {
        return failure(QStringLiteral("文件为空"));
    }
    if (size > std::numeric_limits<long>::max()) {
        return failure(QStringLiteral("文件过大"));
    }
    // Mapped rather than read, so that only the parts that hold metadata are brought in. Exiv2 reads
    // memory without copying it, and memory spares us its platform-specific handling of file names.
    const uchar* data = file.map(0, size);
    if (!data) {
        return failure(file.errorString());
    }
    try {
        auto image = Exiv2::ImageFactory::open(data, static_cast<long>(size));
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        if (exif.empty()) {
            return failure(QStringLiteral("没有EXIF数据"));
        }
        QVariantMap values;
        for (const TagKey& tag : kTags) {
            const auto it = exif.findKey(Exiv2::ExifKey(tag.key));
            if (it != exif.end()) {
                values.insert(QLatin1String(tag.entry), value_text(*it));
            }
        }
        return {values, {}};
    } catch (const std::exception& e) {
        return failure(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace exif_reader
