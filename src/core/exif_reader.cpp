#include "core/exif_reader.h"

#include "core/file_stamp.h"

#include <QFile>

#include <exiv2/exiv2.hpp>

#include <algorithm>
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

constexpr qint64 kReadStep = 64 * 1024;
// Formats other than JPEG are read whole, since TIFF-based ones may keep their directories
// anywhere; larger files are no photos.
constexpr qint64 kMaxWholeRead = qint64(512) << 20;

/// A file's bytes, read on demand up to the size the file had when it was looked at, as a mapping
/// of that size would hold them. A read that comes up short means that the file has shrunk since.
class FileBytes
{
public:
    FileBytes(QFile& file, qint64 size) : file_(file), size_(size) {}

    QByteArray data;

    /// Reads on until `data` holds `size` bytes; false when the file ends (or fails) first.
    bool read_up_to(qint64 size)
    {
        const qint64 target = std::min(size, size_);
        while (data.size() < target) {
            const int have = data.size();
            // At least a step, so that walking a JPEG does not read byte by byte; growing with what
            // is held, so that a whole file comes in few reads.
            const int want = static_cast<int>(
                std::min({std::max(target - have, kReadStep), std::max<qint64>(kReadStep, have), size_ - have}));
            data.resize(have + want);
            const qint64 got = file_.read(data.data() + have, want);
            data.resize(have + static_cast<int>(std::max<qint64>(got, 0)));
            if (got < want) {
                size_ = data.size();
                return false;
            }
        }
        return data.size() >= size;
    }

private:
    QFile& file_;
    qint64 size_;
};

bool is_jpeg(const QByteArray& data)
{
    return data.size() >= 2 && static_cast<uchar>(data.at(0)) == 0xFF && static_cast<uchar>(data.at(1)) == 0xD8;
}

/// Extends the bytes held from the start of a JPEG to its first scan. Exiv2 reads a JPEG's segments
/// in order and stops at the first scan or at the end of the image, so the compressed picture after
/// it, nearly all of the file, need not be read. Segments are walked as Exiv2 walks them.
void read_jpeg_header(FileBytes& bytes)
{
    // Exiv2 reads a few bytes past a marker before it looks at the segment's length.
    constexpr int kSlack = 64;
    const auto next_byte = [&bytes](qint64& pos, uchar& c) {
        if (!bytes.read_up_to(pos + 1)) {
            return false;
        }
        c = static_cast<uchar>(bytes.data.at(static_cast<int>(pos++)));
        return true;
    };
    qint64 pos = 2; // after the start-of-image marker
    while (pos < kMaxWholeRead) {
        // To the next marker: bytes up to a 0xFF are skipped, and so are further 0xFF fill bytes.
        uchar c = 0;
        do {
            if (!next_byte(pos, c)) {
                return;
            }
        } while (c != 0xFF);
        do {
            if (!next_byte(pos, c)) {
                return;
            }
        } while (c == 0xFF);
        const bool start_of_scan = c == 0xDA;
        const bool end_of_image = c == 0xD9;
        if (!bytes.read_up_to(pos + kSlack) || start_of_scan || end_of_image) {
            return;
        }
        const int at = static_cast<int>(pos);
        const int length = (static_cast<uchar>(bytes.data.at(at)) << 8) | static_cast<uchar>(bytes.data.at(at + 1));
        if (length < 2) {
            return; // Exiv2 stops at a segment this short
        }
        pos += length;
    }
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
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return failure(file.errorString());
    }
    if (stamp->size <= 0) {
        return failure(QStringLiteral("文件为空"));
    }
    if (stamp->size > kMaxWholeRead && !is_jpeg(file.peek(2))) {
        return failure(QStringLiteral("文件过大"));
    }
    // Read rather than mapped: a mapped file that another program shortens meanwhile kills the
    // process (SIGBUS) when a page past the new end is touched, while a read just comes up short.
    FileBytes bytes(file, stamp->size);
    if (bytes.read_up_to(2) && is_jpeg(bytes.data)) {
        read_jpeg_header(bytes);
    } else {
        bytes.data.reserve(static_cast<int>(stamp->size));
        bytes.read_up_to(stamp->size);
    }
    if (file.error() != QFileDevice::NoError) {
        return failure(file.errorString());
    }
    const QByteArray& data = bytes.data;
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data.constData()), data.size());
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
