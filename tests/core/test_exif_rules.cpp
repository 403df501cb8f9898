/*
 * Tests for the photo-metadata renaming path, from building real image files to checking the names
 * the engine proposes. Helpers write JPEG, PNG, TIFF and deliberately broken files with chosen
 * tags, and Exiv2 is used only to put the tags in place. Each data-driven test then drives one
 * layer: the file reader, the reader under a file that is changing, name building from a rule and
 * a tag map, date and time choice by source, a whole preview over a folder, and the cache that
 * skips unchanged files. Every file lives in one temporary directory made before any test runs,
 * and rows use separate subfolders or names so they cannot see each other's files.
 */
#include "core/exif_cache.h"
#include "core/exif_reader.h"
#include "core/rename_engine.h"
#include "core/strftime_format.h"

#include <QImage>
#include <QImageWriter>
#include <QtEndian>
#include <QtTest>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <thread>

namespace {

using Tags = QMap<QString, QByteArray>; // Exiv2 key -> raw value

// Full Exiv2 keys used when writing tags; the reader reports the same tags under their last key
// part, as the expected maps in the read rows show.
const QString kOriginal = QStringLiteral("Exif.Photo.DateTimeOriginal");
const QString kDigitized = QStringLiteral("Exif.Photo.DateTimeDigitized");
const QString kDateTime = QStringLiteral("Exif.Image.DateTime");
const QString kModel = QStringLiteral("Exif.Image.Model");

// Builds Exiv2 EXIF data from key/value text pairs, so any tag the map names ends up in the file
// that receives it.
Exiv2::ExifData exif_of(const Tags& tags)
{
    Exiv2::ExifData data;
    for (auto it = tags.cbegin(); it != tags.cend(); ++it) {
        // Assigning text through the key creates the datum and lets Exiv2 parse the value as that
        // tag's type.
        data[it.key().toStdString()] = it.value().toStdString();
    }
    return data;
}

// Declared ahead because the TIFF fallback and set_tags call it before its definition further
// down.
bool write_bytes(const QString& path, const QByteArray& bytes);

/// A one-pixel grey baseline TIFF.
QByteArray plain_tiff()
{
    // Lays out a little-endian header whose first directory starts at offset 8, then a two-byte
    // entry count, eight 12-byte entries, a zero next-directory offset and one pixel byte.
    const quint16 entries = 8;
    QByteArray t("II*\0\x08\0\0\0", 8);
    t += QByteArray(2, '\0');
    qToLittleEndian(entries, t.data() + 8);
    // One value per entry, inline: a SHORT (type 3) in the low two bytes, a LONG (type 4) in all four.
    const auto entry = [&t](quint16 tag, quint16 type, quint32 value) {
        QByteArray e(12, '\0');
        qToLittleEndian(tag, e.data());
        qToLittleEndian(type, e.data() + 2);
        qToLittleEndian(quint32(1), e.data() + 4);
        if (type == 3) {
            qToLittleEndian(quint16(value), e.data() + 8);
        } else {
            qToLittleEndian(value, e.data() + 8);
        }
        t += e;
    };
    // The pixel sits right after the directory: 8 header + 2 count + 8 * 12 entries + 4
    // next-offset = 110, so the whole file is 111 bytes.
    const quint32 pixel_at = 8 + 2 + entries * 12 + 4;
    entry(256, 3, 1);         // ImageWidth
    entry(257, 3, 1);         // ImageLength
    entry(258, 3, 8);         // BitsPerSample
    entry(259, 3, 1);         // Compression: none
    entry(262, 3, 1);         // PhotometricInterpretation: black is zero
    entry(273, 4, pixel_at);  // StripOffsets
    entry(278, 3, 1);         // RowsPerStrip
    entry(279, 4, 1);         // StripByteCounts
    t += QByteArray(4, '\0'); // no next directory
    // The single 8-bit grey sample that StripOffsets points at and StripByteCounts (1) covers.
    t += char(0x80);
    return t;
}

// Writes a 16 by 12 solid-colour image in the named Qt format; returns false if the format is
// missing, except TIFF, which falls back to the hand-built file.
bool write_image(const QString& path, const char* format)
{
    // Qt lists its writable formats in lower case, hence the lowering of the requested name.
    if (!QImageWriter::supportedImageFormats().contains(QByteArray(format).toLower())) {
        // A Qt without a TIFF writer (the Windows build's) gets a hand-made TIFF.
        return qstrcmp(format, "TIFF") == 0 && write_bytes(path, plain_tiff());
    }
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    return image.save(path, format);
}

// Replaces the file's whole EXIF block with exactly the given tags; any error is logged and turns
// into false.
bool set_tags(const QString& path, const Tags& tags)
{
    // Through memory, as the program reads: Exiv2 opens files by their narrow name, which on Windows
    // cannot spell every name.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    try {
        // Exiv2 works on an in-memory copy here, so the rewritten image must be read back out of
        // its memory I/O and saved by Qt.
        auto image =
            Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
        image->readMetadata();
        // setExifData replaces rather than merges, so tags already in the file are not kept.
        image->setExifData(exif_of(tags));
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        // After writeMetadata the memory I/O holds the new image; rewind it before reading all of
        // it back.
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf written = io.read(long(io.size()));
        return write_bytes(path, QByteArray(reinterpret_cast<const char*>(written.pData_), int(written.size_)));
    } catch (const std::exception& e) {
        qWarning("%s", e.what());
        return false;
    }
}

// Bitwise CRC-32 with the reflected polynomial PNG uses, computed over a chunk's type and data.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int k = 0; k < 8; ++k) {
            // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is XORed in only on a set bit without a branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

// Four bytes, most significant first, as PNG lengths and CRCs need; for example 0x0000001A becomes
// 00 00 00 1A.
QByteArray big_endian(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    }
    return b;
}

// Puts the tags into an eXIf chunk right after the header chunk, as newer PNG writers do.
bool add_exif_chunk(const QString& path, const Tags& tags)
{
    // Reads the PNG whole, builds the chunk in memory, then rewrites the file in place.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray png = file.readAll();
    file.close();
    Exiv2::Blob blob;
    // Exiv2 encodes the tags as a little-endian TIFF-style block, which becomes the chunk's data.
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif_of(tags));
    const QByteArray body =
        QByteArray("eXIf") + QByteArray(reinterpret_cast<const char*>(blob.data()), static_cast<int>(blob.size()));
    // A PNG chunk is length (data only, not the type), type plus data, then the CRC over type plus
    // data.
    const QByteArray chunk = big_endian(static_cast<quint32>(blob.size())) + body + big_endian(crc32(body));
    // Offset 33 is the 8-byte signature plus IHDR's 4-byte length, 4-byte type, 13 data bytes and
    // 4-byte CRC, so the new chunk follows IHDR directly.
    png.insert(8 + 25, chunk); // signature, then IHDR: length, type, 13 bytes, CRC
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    return file.write(png) == png.size();
}

// Truncates and writes the bytes; a short write counts as failure.
bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A TIFF header whose first directory holds Model "Abc" and names itself as the next directory.
QByteArray looping_tiff()
{
    // Same eight-byte header as plain_tiff, so the first directory is at offset 8.
    QByteArray t("II*\0\x08\0\0\0", 8);
    t += QByteArray("\x01\0", 2); // one entry
    t += QByteArray("\x10\x01\x02\0\x04\0\0\0"
                    "Abc\0",
                    12);              // Model, ASCII, 4 bytes inline
    // Offset 8 is this directory again, so a reader that follows next-directory links without
    // remembering visited offsets would never stop.
    t += QByteArray("\x08\0\0\0", 4); // next directory: itself
    return t;
}

// Sets only the modification time; Qt needs the file open to change its times, hence the ReadWrite
// open.
bool set_mtime(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

/// Makes a file of the given kind at `path` and returns false when that fails.
bool make_file(const QString& path, const QString& kind, const Tags& tags)
{
    // Normal images: write the picture, then add tags only when there are some, so an empty map
    // yields a file with no EXIF at all.
    if (kind == QLatin1String("jpeg") || kind == QLatin1String("tiff") || kind == QLatin1String("png")) {
        const char* format = kind == QLatin1String("jpeg") ? "JPEG" : kind == QLatin1String("png") ? "PNG" : "TIFF";
        return write_image(path, format) && (tags.isEmpty() || set_tags(path, tags));
    }
    if (kind == QLatin1String("png_exif_chunk")) {
        // PNG with tags in an eXIf chunk right after the header chunk rather than where Exiv2
        // would write them.
        return write_image(path, "PNG") && add_exif_chunk(path, tags);
    }
    // Both variants start from a tagged JPEG and then damage or pad it.
    if (kind == QLatin1String("jpeg_cut_in_exif") || kind == QLatin1String("jpeg_long_header")) {
        if (!write_image(path, "JPEG") || !set_tags(path, tags)) {
            return false;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return false;
        }
        QByteArray whole = file.readAll();
        file.close();
        if (kind == QLatin1String("jpeg_cut_in_exif")) {
            const int exif_at = whole.indexOf(QByteArray("Exif\0\0", 6));
            // Keeps only 20 bytes from the start of the EXIF marker, so the file ends inside the
            // metadata block; the check fails if no marker was found.
            return exif_at > 0 && write_bytes(path, whole.left(exif_at + 20));
        }
        // Two large APP2 segments and fill bytes before the EXIF segment, so that the metadata lies
        // far past the first block read.
        const QByteArray app2 = QByteArray("\xFF\xE2\xFD\xE8", 4) + QByteArray(65000 - 2, 'p');
        // Inserted at offset 2, right after the start-of-image marker, so the padding comes before
        // the EXIF segment.
        whole.insert(2, app2 + app2 + QByteArray(5, '\xFF'));
        return write_bytes(path, whole);
    }
    if (kind == QLatin1String("garbage")) {
        // 4096 bytes from a fixed-seed linear congruential sequence, so every run gets the same
        // bytes; the top byte of each state is used.
        QByteArray bytes(4096, '\0');
        quint32 state = 12345;
        for (char& c : bytes) {
            state = state * 1103515245u + 12345u;
            c = static_cast<char>(state >> 24);
        }
        return write_bytes(path, bytes);
    }
    if (kind == QLatin1String("app1_overrun")) {
        // APP1 claims 65535 bytes but the file ends after a few.
        return write_bytes(path, QByteArray("\xFF\xD8\xFF\xE1\xFF\xFF"
                                            "Exif\0\0II*\0",
                                            16));
    }
    if (kind == QLatin1String("tiff_offset_outside")) {
        // A header whose first-directory offset points far past the end of this 8-byte file.
        return write_bytes(path, QByteArray("II*\0\x00\xFF\xFF\x7F", 8));
    }
    if (kind == QLatin1String("tiff_loop")) {
        return write_bytes(path, looping_tiff());
    }
    if (kind == QLatin1String("empty")) {
        return write_bytes(path, QByteArray());
    }
    if (kind == QLatin1String("directory")) {
        // A folder at the file path, so the reader meets a directory instead of a file.
        return QDir().mkpath(path);
    }
    // missing creates nothing and reports success, so the path simply does not exist; any unknown
    // kind returns false and fails the row.
    return kind == QLatin1String("missing");
}

/// The file's creation time as the platform reports it, formatted.
QString creation_date(const QString& path, const QString& pattern)
{
#ifdef Q_OS_WIN
    // Windows reports a true birth time; elsewhere the metadata change time is used as the
    // creation date.
    const QDateTime created = QFileInfo(path).birthTime();
#else
    const QDateTime created = QFileInfo(path).metadataChangeTime();
#endif
    // A pattern strftime_format rejects shows as a marker text, so such a mismatch fails the
    // comparison rather than passing silently.
    return strftime_format::format(created.date(), created.time(), pattern).value_or(QStringLiteral("<rejected>"));
}

// A FileItem with only path and name, so no listing times are recorded and the engine must ask the
// file system or the EXIF map.
FileItem item_for(const QString& path)
{
    FileItem item;
    item.original_path = path;
    item.original_name = QFileInfo(path).fileName();
    return item;
}

// A tag map in the reader's key names: model Canon plus the given original date.
QVariantMap photo_exif(const QString& original)
{
    QVariantMap m;
    m.insert(QStringLiteral("Model"), QStringLiteral("Canon"));
    m.insert(QStringLiteral("DateTimeOriginal"), original);
    return m;
}

} // namespace

// Each private slot ending in _data supplies rows to the slot of the same name without it, which
// QtTest runs once per row.
class TestExifRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void read_exif_data();
    void read_exif();
    void file_cut_short_while_read();
    void apply_exif_data();
    void apply_exif();
    void date_by_source_data();
    void date_by_source();
    void preview_data();
    void preview();
    void cache_reads_only_changed_files();
    void cache_keeps_only_the_last_list();

private:
    // Created with the test object and removed with it, so files from all tests share one tree
    // that is thrown away at the end.
    QTemporaryDir dir_;
};

void TestExifRules::initTestCase()
{
    QVERIFY(dir_.isValid());
    // Broken files make Exiv2 log warnings; muting keeps the output to QtTest's own messages.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
}

void TestExifRules::read_exif_data()
{
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Tags>("tags");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QVariantMap>("expected");

    // All four date and model tags with distinct values, so a reader that swapped tags would fail
    // the comparison.
    const Tags all = {{kModel, "Canon EOS R5"},
                      {kDateTime, "2023:01:17 09:00:00"},
                      {kOriginal, "2023:01:15 10:30:00"},
                      {kDigitized, "2023:01:16 08:00:00"}};
    QVariantMap all_entries;
    all_entries.insert(QStringLiteral("Model"), QStringLiteral("Canon EOS R5"));
    all_entries.insert(QStringLiteral("DateTime"), QStringLiteral("2023:01:17 09:00:00"));
    all_entries.insert(QStringLiteral("DateTimeOriginal"), QStringLiteral("2023:01:15 10:30:00"));
    all_entries.insert(QStringLiteral("DateTimeDigitized"), QStringLiteral("2023:01:16 08:00:00"));
    const Tags two = {{kModel, "Nikon Z6"}, {kOriginal, "2022:12:31 23:59:59"}};
    QVariantMap two_entries;
    two_entries.insert(QStringLiteral("Model"), QStringLiteral("Nikon Z6"));
    two_entries.insert(QStringLiteral("DateTimeOriginal"), QStringLiteral("2022:12:31 23:59:59"));

    // Each row: file name, kind of file to make, tags to write, whether a map should come back,
    // and the exact map expected.
    QTest::newRow("JPEG的四个标签") << QStringLiteral("IMG_0001.jpg") << QStringLiteral("jpeg") << all << true
                                    << all_entries;
    QTest::newRow("PNG文本块") << QStringLiteral("截图.png") << QStringLiteral("png") << two << true << two_entries;
    QTest::newRow("PNG的eXIf块") << QStringLiteral("IMG_0002.png") << QStringLiteral("png_exif_chunk") << two << true
                                 << two_entries;
    QTest::newRow("TIFF图像") << QStringLiteral("扫描件.tif") << QStringLiteral("tiff") << all << true << all_entries;

    // Reading must reach EXIF that lies beyond two 65000-byte APP2 segments and fill bytes.
    QTest::newRow("EXIF在很长的文件头之后")
        << QStringLiteral("IMG_0003.jpg") << QStringLiteral("jpeg_long_header") << all << true << all_entries;

    QVariantMap chinese;
    chinese.insert(QStringLiteral("Model"), QStringLiteral("佳能 EOS 📷"));
    // The folder in the file name is created by read_exif, so this also checks a non-ASCII path.
    QTest::newRow("中文路径与UTF8型号") << QStringLiteral("春节/合影.jpg") << QStringLiteral("jpeg")
                                        << Tags{{kModel, QStringLiteral("佳能 EOS 📷").toUtf8()}} << true << chinese;
    QVariantMap padded;
    padded.insert(QStringLiteral("Model"), QStringLiteral("Canon"));
    // The model value mixes bytes that are not valid UTF-8 with trailing NUL padding, and the
    // expected map shows both removed.
    QTest::newRow("型号的补零与无效字节被去掉")
        << QStringLiteral("padded.jpg") << QStringLiteral("jpeg")
        << Tags{{kModel, QByteArray("Ca\xFFn\xE4\xB8on\0\0\0\0", 11)}} << true << padded;
    QVariantMap only_datetime;
    only_datetime.insert(QStringLiteral("DateTime"), QStringLiteral("2020:02:29 12:00:00"));
    QTest::newRow("只有DateTime") << QStringLiteral("only.jpeg") << QStringLiteral("jpeg")
                                  << Tags{{kDateTime, "2020:02:29 12:00:00"}} << true << only_datetime;
    // A file with EXIF but none of the four tags is readable and gives an empty map, not a
    // failure.
    QTest::newRow("有EXIF但没有这四个标签")
        << QStringLiteral("make.jpg") << QStringLiteral("jpeg") << Tags{{QStringLiteral("Exif.Image.Make"), "Canon"}}
        << true << QVariantMap();

    // A JPEG with no EXIF block counts as unreadable, unlike the row above.
    QTest::newRow("没有EXIF的JPEG") << QStringLiteral("plain.jpg") << QStringLiteral("jpeg") << Tags() << false
                                    << QVariantMap();
    QTest::newRow("截断在EXIF中的JPEG") << QStringLiteral("cut.jpg") << QStringLiteral("jpeg_cut_in_exif") << all
                                        << false << QVariantMap();
    QTest::newRow("APP1长度越界") << QStringLiteral("overrun.jpg") << QStringLiteral("app1_overrun") << Tags() << false
                                  << QVariantMap();
    QTest::newRow("TIFF目录偏移在文件外")
        << QStringLiteral("outside.tif") << QStringLiteral("tiff_offset_outside") << Tags() << false << QVariantMap();
    QVariantMap abc;
    abc.insert(QStringLiteral("Model"), QStringLiteral("Abc"));
    // A directory that names itself as the next one must still yield its Model and the read must
    // end.
    QTest::newRow("TIFF目录指向自身也不会卡住")
        << QStringLiteral("loop.tiff") << QStringLiteral("tiff_loop") << Tags() << true << abc;
    QTest::newRow("随机字节") << QStringLiteral("garbage.jpg") << QStringLiteral("garbage") << Tags() << false
                              << QVariantMap();
    QTest::newRow("空文件") << QStringLiteral("empty.png") << QStringLiteral("empty") << Tags() << false
                            << QVariantMap();
    QTest::newRow("目录") << QStringLiteral("folder.jpg") << QStringLiteral("directory") << Tags() << false
                          << QVariantMap();
    QTest::newRow("不存在的文件") << QStringLiteral("gone.jpg") << QStringLiteral("missing") << Tags() << false
                                  << QVariantMap();
}

void TestExifRules::read_exif()
{
    // QFETCH pulls the current row's values by the column names given in read_exif_data.
    QFETCH(QString, file_name);
    QFETCH(QString, kind);
    QFETCH(Tags, tags);
    QFETCH(bool, readable);
    QFETCH(QVariantMap, expected);

    // Rows with a folder in the name get it created below read/.
    const QString path = dir_.filePath(QStringLiteral("read/") + file_name);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(make_file(path, kind, tags));

    if (!readable) {
        // Each failure must log exactly this debug line with the path; QtTest fails the row if an
        // ignored message never arrives.
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression(QStringLiteral("^读取EXIF失败 ") + QRegularExpression::escape(path) +
                                                QStringLiteral(": .+$")));
    }
    RenameEngine engine;
    // An empty optional means failure; a present but empty map means EXIF with none of the wanted
    // tags.
    const std::optional<QVariantMap> data = engine._read_exif(path);
    QCOMPARE(data.has_value(), readable);
    if (readable) {
        QCOMPARE(*data, expected);
    }
}

void TestExifRules::file_cut_short_while_read()
{
    // Another program cuts the photo back to its first page and writes the rest again, over and over,
    // while the reader reads it: every read either gives the photo's tags or fails, and none crashes.
    const QString path = dir_.filePath(QStringLiteral("shrinking/IMG_9000.jpg"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // The 60000-byte description makes the EXIF block much larger than the 4096 bytes kept, so the
    // cut always falls inside the metadata.
    const Tags tags = {{kModel, "Canon EOS R5"},
                       {QStringLiteral("Exif.Image.ImageDescription"), QByteArray(60000, 'd')},
                       {kOriginal, "2023:01:15 10:30:00"}};
    QVERIFY(make_file(path, QStringLiteral("jpeg"), tags));
    QFile source(path);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    source.close();
    const int kept = 4096;
    // Guards that the cut really removes most of the file, which the test relies on.
    QVERIFY(whole.size() > 10 * kept);

    std::atomic<bool> stop{false};
    // Unbuffered so each resize and write reaches the file at once, giving the reader as many
    // half-written states as possible.
    std::thread cutter([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            return;
        }
        const QByteArray rest = whole.mid(kept);
        // Each loop ends with the full tail written back, so once stop is seen and the loop exits,
        // the file is whole again.
        while (!stop.load()) {
            file.resize(kept);
            file.seek(kept);
            file.write(rest);
        }
    });
    int wrong = 0;
    // A read that fails is allowed; only a read that returns a different model is counted.
    for (int i = 0; i < 3000; ++i) {
        const exif_reader::ExifReadResult result = exif_reader::read(path);
        if (result.data && result.data->value(QStringLiteral("Model")) != QStringLiteral("Canon EOS R5")) {
            ++wrong;
        }
    }
    stop.store(true);
    cutter.join();
    QCOMPARE(wrong, 0);

    // With the writer gone and the file complete, a read must succeed and give the original date.
    const exif_reader::ExifReadResult after = exif_reader::read(path);
    QVERIFY(after.data.has_value());
    QCOMPARE(after.data->value(QStringLiteral("DateTimeOriginal")).toString(), QStringLiteral("2023:01:15 10:30:00"));
}

void TestExifRules::apply_exif_data()
{
    // Columns: rule fields in order, separator, time pattern, custom text, tag map on the item,
    // whether the file exists, flags to force off, and the expected stem.
    QTest::addColumn<QStringList>("field_order");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("time_format");
    QTest::addColumn<QString>("custom_name");
    QTest::addColumn<QVariantMap>("exif_data");
    QTest::addColumn<bool>("file_exists");
    QTest::addColumn<QStringList>("flags_off");
    QTest::addColumn<QString>("expected"); // {ctime} stands for the file's creation date

    const QVariantMap canon = photo_exif(QStringLiteral("2023:01:15 10:30:00"));
    const QString u = QStringLiteral("_");
    const QString hms = QStringLiteral("%H%M%S");
    // Turns a comma list into the field order; an empty text would give one empty field, so the
    // empty-order row uses QStringList() directly.
    const auto fields = [](const char* list) { return QString::fromLatin1(list).split(QLatin1Char(',')); };

    // Default date pattern plus separator gives 20230115, then the old stem IMG_0001.
    QTest::newRow("日期加原名") << fields("date,original") << u << hms << QString() << canon << true << QStringList()
                                << QStringLiteral("20230115_IMG_0001");
    QTest::newRow("日期时间相机") << fields("date,time,camera") << QStringLiteral("-") << hms << QString() << canon
                                  << true << QStringList() << QStringLiteral("20230115-103000-Canon");
    QTest::newRow("自定义在前") << fields("custom,date") << u << hms << QStringLiteral("Trip") << canon << true
                                << QStringList() << QStringLiteral("Trip_20230115");
    // Colons in formatted time are not allowed in file names and are replaced by the separator,
    // giving 10_30_00.
    QTest::newRow("时间里的冒号变成分隔符") << fields("time,date") << u << QStringLiteral("%H:%M:%S") << QString()
                                            << canon << true << QStringList() << QStringLiteral("10_30_00_20230115");
    // With an empty separator the colons are dropped, so date and time run together as
    // 20230115103000.
    QTest::newRow("无分隔符时冒号消失") << fields("date,time") << QString() << QStringLiteral("%H:%M:%S") << QString()
                                        << canon << true << QStringList() << QStringLiteral("20230115103000");
    // A custom name equal to the reserved device name CON gets a leading underscore.
    QTest::newRow("保留设备名前加下划线") << fields("custom") << u << hms << QStringLiteral("CON") << canon << true
                                          << QStringList() << QStringLiteral("_CON");
    QTest::newRow("中文自定义名称") << fields("custom,date,original") << QStringLiteral(" ") << hms
                                    << QStringLiteral("春节 旅行") << canon << true << QStringList()
                                    << QStringLiteral("春节 旅行 20230115 IMG_0001");
    // With no fields the stem stays as it was even though a custom name is set.
    QTest::newRow("字段列表为空") << QStringList() << u << hms << QStringLiteral("Trip") << canon << true
                                  << QStringList() << QStringLiteral("IMG_0001");
    QTest::newRow("未知字段被跳过") << fields("lens,date") << u << hms << QString() << canon << true << QStringList()
                                    << QStringLiteral("20230115");

    // An all-zero original date is treated as absent, so the digitized date 20230116 is used
    // instead.
    QVariantMap zero_then_digitized = photo_exif(QStringLiteral("0000:00:00 00:00:00"));
    zero_then_digitized.insert(QStringLiteral("DateTimeDigitized"), QStringLiteral("2023:01:16 08:00:00"));
    QTest::newRow("全零拍摄日期改用数字化日期") << fields("date") << u << hms << QString() << zero_then_digitized
                                                << true << QStringList() << QStringLiteral("20230116");
    QVariantMap only_datetime;
    only_datetime.insert(QStringLiteral("DateTime"), QStringLiteral("2021:07:04 18:00:00"));
    QTest::newRow("只剩DateTime") << fields("date,time") << u << hms << QString() << only_datetime << true
                                  << QStringList() << QStringLiteral("20210704_180000");

    // With an empty tag map but an existing file, the date comes from the file's creation time.
    QTest::newRow("没有EXIF用文件创建日期") << fields("date,original") << u << hms << QString() << QVariantMap() << true
                                            << QStringList() << QStringLiteral("{ctime}_IMG_0001");
    // No model and only the camera field leaves nothing to add, so the stem is unchanged.
    QTest::newRow("没有型号时只有相机字段则不变") << fields("camera") << u << hms << QString() << QVariantMap() << true
                                                  << QStringList() << QStringLiteral("IMG_0001");
    QTest::newRow("相机字段未启用") << fields("camera,original") << u << hms << QString() << canon << true
                                    << QStringList{QStringLiteral("include_camera")} << QStringLiteral("IMG_0001");
    QVariantMap odd_model = canon;
    odd_model.insert(QStringLiteral("Model"), QStringLiteral("Canon:EOS*5D"));
    // Colon and asterisk in the model are each replaced by the separator.
    QTest::newRow("型号里的非法字符变成分隔符") << fields("camera") << QStringLiteral("-") << hms << QString()
                                                << odd_model << true << QStringList() << QStringLiteral("Canon-EOS-5D");
    // No tags and no file means no date; the whole name stays, even though the custom text Trip
    // could have been used.
    QTest::newRow("文件不在且无日期时名称不变")
        << fields("custom,date") << u << hms << QStringLiteral("Trip") << QVariantMap() << false << QStringList()
        << QStringLiteral("IMG_0001");
    // With the date flag off, the same case gives just the custom text.
    QTest::newRow("日期字段未启用时跳过")
        << fields("custom,date") << u << hms << QStringLiteral("Trip") << QVariantMap() << false
        << QStringList{QStringLiteral("include_date")} << QStringLiteral("Trip");
    // A rejected time pattern with no file to fall back on drops the time part and keeps the date.
    QTest::newRow("时间格式被拒绝且文件不在时不加时间")
        << fields("date,time") << u << QStringLiteral("%Q") << QString() << canon << false << QStringList()
        << QStringLiteral("20230115");
}

void TestExifRules::apply_exif()
{
    QFETCH(QStringList, field_order);
    QFETCH(QString, separator);
    QFETCH(QString, time_format);
    QFETCH(QString, custom_name);
    QFETCH(QVariantMap, exif_data);
    QFETCH(bool, file_exists);
    QFETCH(QStringList, flags_off);
    QFETCH(QString, expected);

    const QString path = dir_.filePath(QStringLiteral("apply/IMG_0001.jpg"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    // The content only needs to exist for the creation-time fallback; it is never read as an image
    // here.
    if (file_exists) {
        QVERIFY(write_bytes(path, "not really a photo"));
    } else {
        QFile::remove(path);
    }
    FileItem item = item_for(path);
    // Tags are set on the item directly, so this test never reads the file's metadata.
    item.set_exif_data(exif_data);

    ExifRule rule;
    rule.enabled = true;
    rule.field_order = field_order;
    rule.separator = separator;
    rule.time_format = time_format;
    // The tab sets each flag exactly when its field is in the order.
    rule.include_date =
        field_order.contains(QStringLiteral("date")) && !flags_off.contains(QStringLiteral("include_date"));
    rule.include_camera =
        field_order.contains(QStringLiteral("camera")) && !flags_off.contains(QStringLiteral("include_camera"));
    rule.include_original = field_order.contains(QStringLiteral("original"));
    rule.include_custom = field_order.contains(QStringLiteral("custom"));
    // A custom name is passed only when its field is listed, mirroring the other flags.
    rule.custom_name = rule.include_custom ? custom_name : QString();

    RenameEngine engine;
    // Uses the rule's own date pattern, so the expected text follows whatever default the rule
    // carries.
    expected.replace(QStringLiteral("{ctime}"), creation_date(path, rule.date_format));
    QCOMPARE(engine._apply_exif(QStringLiteral("IMG_0001"), rule, item), expected);
}

void TestExifRules::date_by_source_data()
{
    // Columns: date source name, original-date text (a null string means no tag), whether the item
    // carries listing times, whether a value is found, and the expected date and time joined by a
    // space.
    QTest::addColumn<QString>("date_source");
    QTest::addColumn<QString>("exif_date");
    QTest::addColumn<bool>("item_has_times");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("expected"); // {ctime} and {mtime}: the file's times, formatted

    QTest::newRow("标准EXIF日期") << QStringLiteral("exif") << QStringLiteral("2023:01:15 10:30:00") << true << true
                                  << QStringLiteral("20230115 103000");
    // Single-digit parts are zero-padded and any run of whitespace, tab included, separates date
    // from time.
    QTest::newRow("一位数字段与多个空白") << QStringLiteral("exif") << QStringLiteral("2023:1:5 \t 7:8:9") << true
                                          << true << QStringLiteral("20230105 070809");
    // An ideographic space counts as whitespace too.
    QTest::newRow("全角空格也是空白") << QStringLiteral("exif") << QStringLiteral("2023:01:15\u300010:30:00") << true
                                      << true << QStringLiteral("20230115 103000");
    QTest::newRow("闰日") << QStringLiteral("exif") << QStringLiteral("2024:02:29 00:00:00") << true << true
                          << QStringLiteral("20240229 000000");
    // Each row from here to the full-width-digits row must be rejected: zero date, impossible
    // date, hour 24, wrong separators, short year, leading space, trailing zone, three-digit month
    // or non-ASCII digits.
    QTest::newRow("全零日期") << QStringLiteral("exif") << QStringLiteral("0000:00:00 00:00:00") << true << false
                              << QString();
    QTest::newRow("不存在的日期") << QStringLiteral("exif") << QStringLiteral("2023:02:29 10:00:00") << true << false
                                  << QString();
    QTest::newRow("小时24") << QStringLiteral("exif") << QStringLiteral("2023:01:15 24:00:00") << true << false
                            << QString();
    QTest::newRow("横线分隔") << QStringLiteral("exif") << QStringLiteral("2023-01-15 10:30:00") << true << false
                              << QString();
    QTest::newRow("带T的ISO写法") << QStringLiteral("exif") << QStringLiteral("2023:01:15T10:30:00") << true << false
                                  << QString();
    QTest::newRow("两位年份") << QStringLiteral("exif") << QStringLiteral("23:01:15 10:30:00") << true << false
                              << QString();
    QTest::newRow("前面有空格") << QStringLiteral("exif") << QStringLiteral(" 2023:01:15 10:30:00") << true << false
                                << QString();
    QTest::newRow("后面有时区") << QStringLiteral("exif") << QStringLiteral("2023:01:15 10:30:00+08:00") << true
                                << false << QString();
    QTest::newRow("三位数的月") << QStringLiteral("exif") << QStringLiteral("2023:001:15 10:30:00") << true << false
                                << QString();
    QTest::newRow("全角数字") << QStringLiteral("exif") << QStringLiteral("２０２３:01:15 10:30:00") << true << false
                              << QString();

    // Listing times recorded on the item take priority over the file system's times.
    QTest::newRow("列表时记下的创建时间")
        << QStringLiteral("created") << QString() << true << true << QStringLiteral("20230102 030405");
    QTest::newRow("列表时记下的修改时间")
        << QStringLiteral("modified") << QString() << true << true << QStringLiteral("20240506 070809");
    QTest::newRow("没记下时问文件系统创建时间")
        << QStringLiteral("created") << QString() << false << true << QStringLiteral("{ctime}");
    QTest::newRow("没记下时问文件系统修改时间")
        << QStringLiteral("modified") << QString() << false << true << QStringLiteral("{mtime}");
    // An unknown source yields nothing even when a valid EXIF date is present.
    QTest::newRow("未知来源") << QStringLiteral("taken") << QStringLiteral("2023:01:15 10:30:00") << true << false
                              << QString();
}

void TestExifRules::date_by_source()
{
    QFETCH(QString, date_source);
    QFETCH(QString, exif_date);
    QFETCH(bool, item_has_times);
    QFETCH(bool, found);
    QFETCH(QString, expected);

    const QString path = dir_.filePath(QStringLiteral("source/报告.txt"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QVERIFY(write_bytes(path, "x"));
    // A fixed modification time makes the file-system fallback comparable to a constant, 20190807
    // 060504.
    const QDateTime modified(QDate(2019, 8, 7), QTime(6, 5, 4));
    QVERIFY(set_mtime(path, modified));

    FileItem item = item_for(path);
    if (item_has_times) {
        item.created_time = QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5));
        item.modified_time = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9));
    }
    QVariantMap exif;
    if (!exif_date.isNull()) {
        exif.insert(QStringLiteral("DateTimeOriginal"), exif_date);
    }
    ExifRule rule;
    rule.date_format = QStringLiteral("%Y%m%d");
    rule.time_format = QStringLiteral("%H%M%S");
    expected.replace(QStringLiteral("{ctime}"), creation_date(path, QStringLiteral("%Y%m%d %H%M%S")));
    expected.replace(QStringLiteral("{mtime}"), QStringLiteral("20190807 060504"));

    RenameEngine engine;
    // Date and time are asked for separately and must be found or missing together.
    const std::optional<QString> date = engine._get_date_by_source(date_source, exif, rule, item);
    const std::optional<QString> time = engine._get_time_by_source(date_source, exif, rule, item);
    QCOMPARE(date.has_value(), found);
    QCOMPARE(time.has_value(), found);
    if (found) {
        QCOMPARE(*date + QLatin1Char(' ') + *time, expected);
    }
}

void TestExifRules::preview_data()
{
    QTest::addColumn<QString>("date_source");
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QStringList>("expected"); // in list order; {ctime} as above

    // Columns: date source, extensions whose files are read for EXIF, and expected new names in
    // the order the files are listed.
    const QStringList all = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                             QStringLiteral(".tiff"), QStringLiteral(".tif")};
    // The upper-case .JPG comes out as .jpg; the PNG has only a digitized date and the TIFF only
    // DateTime, and each is used.
    QTest::newRow("按EXIF拍摄日期") << QStringLiteral("exif") << all
                                    << QStringList{QStringLiteral("20230115_Canon_IMG_0001.jpg"),
                                                   QStringLiteral("20230116_Nikon_截图.png"),
                                                   QStringLiteral("{ctime}_无EXIF.jpg"),
                                                   QStringLiteral("{ctime}_notes.txt"),
                                                   QStringLiteral("20221231_Sony_scan.tif")};
    // With the created source the camera field is left out even for files that carry a model.
    QTest::newRow("按创建日期时相机字段不加")
        << QStringLiteral("created") << all
        << QStringList{QStringLiteral("{ctime}_IMG_0001.jpg"), QStringLiteral("{ctime}_截图.png"),
                       QStringLiteral("{ctime}_无EXIF.jpg"), QStringLiteral("{ctime}_notes.txt"),
                       QStringLiteral("{ctime}_scan.tif")};
    // The JPEG keeps the data it had, as items whose type is not read do.
    QTest::newRow("未勾选的类型不读EXIF")
        << QStringLiteral("exif") << QStringList{QStringLiteral(".tif")}
        << QStringList{QStringLiteral("20000101_Canon_IMG_0001.jpg"), QStringLiteral("{ctime}_截图.png"),
                       QStringLiteral("{ctime}_无EXIF.jpg"), QStringLiteral("{ctime}_notes.txt"),
                       QStringLiteral("20221231_Sony_scan.tif")};
}

void TestExifRules::preview()
{
    QFETCH(QString, date_source);
    QFETCH(QStringList, extensions);
    QFETCH(QStringList, expected);

    // Each row gets its own emptied folder named after its data tag, so leftovers from an earlier
    // row cannot change the result.
    const QString folder = dir_.filePath(QStringLiteral("preview/") + QString::fromUtf8(QTest::currentDataTag()));
    QDir(folder).removeRecursively();
    QVERIFY(QDir().mkpath(folder));
    const QString jpg = folder + QStringLiteral("/IMG_0001.JPG");
    const QString png = folder + QStringLiteral("/截图.png");
    const QString plain = folder + QStringLiteral("/无EXIF.jpg");
    const QString text = folder + QStringLiteral("/notes.txt");
    const QString tif = folder + QStringLiteral("/scan.tif");
    // Files in list order: tagged JPEG, PNG with an eXIf chunk, JPEG without tags, a text file and
    // a tagged TIFF.
    QVERIFY(make_file(jpg, QStringLiteral("jpeg"), {{kModel, "Canon"}, {kOriginal, "2023:01:15 10:30:00"}}));
    QVERIFY(make_file(png, QStringLiteral("png_exif_chunk"), {{kModel, "Nikon"}, {kDigitized, "2023:01:16 08:00:00"}}));
    QVERIFY(make_file(plain, QStringLiteral("jpeg"), {}));
    QVERIFY(write_bytes(text, "notes"));
    QVERIFY(make_file(tif, QStringLiteral("tiff"), {{kModel, "Sony"}, {kDateTime, "2022:12:31 12:00:00"}}));

    FileItemList items;
    for (const QString& path : {jpg, png, plain, text, tif}) {
        items.append(FileItem(path, QFileInfo(path).fileName()));
    }
    // Data read under an earlier source must not leak into a source that reads none.
    items[0].set_exif_data(photo_exif(QStringLiteral("2000:01:01 00:00:00")));

    RenameEngine engine;
    engine.rules.exif.enabled = true;
    engine.rules.exif.date_source = date_source;
    engine.rules.exif.supported_extensions = extensions;
    engine.rules.exif.field_order =
        QStringList{QStringLiteral("date"), QStringLiteral("camera"), QStringLiteral("original")};
    engine.rules.exif.include_camera = true;
    // Fills new_name on each item in place.
    engine.preview_rename(items);

    QCOMPARE(items.size(), expected.size());
    for (int i = 0; i < items.size(); ++i) {
        QString want = expected.at(i);
        // Each file's own creation date fills its placeholder, since the files were written at
        // slightly different moments.
        want.replace(QStringLiteral("{ctime}"), creation_date(items.at(i).original_path, QStringLiteral("%Y%m%d")));
        QCOMPARE(items.at(i).new_name, want);
    }
}

void TestExifRules::cache_reads_only_changed_files()
{
    // Two dates of equal length so that swapping one for the other keeps the file size the same.
    const QString path = dir_.filePath(QStringLiteral("cache/旅行.jpg"));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    const QByteArray first = "2023:01:15 10:30:00";
    const QByteArray second = "2024:02:16 11:31:01";
    QVERIFY(make_file(path, QStringLiteral("jpeg"), {{kOriginal, first}}));
    const QDateTime stamp(QDate(2024, 1, 1), QTime(12, 0, 0));
    // A fixed modification time that is restored after the edit, so size and time both match the
    // first read.
    QVERIFY(set_mtime(path, stamp));

    RenameEngine engine;
    engine.rules.exif.enabled = true;
    engine.rules.exif.field_order = QStringList{QStringLiteral("date"), QStringLiteral("time")};
    FileItemList items{FileItem(path, QStringLiteral("旅行.jpg"))};
    engine.preview_rename(items);
    QCOMPARE(items[0].new_name, QStringLiteral("20230115_103000.jpg"));

    // Same size, same modification time, other content: the kept result stands, proving no read.
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const int at = bytes.indexOf(first);
    QVERIFY(at > 0);
    // Replaces the date text inside the EXIF block in place; size stays the same.
    bytes.replace(at, first.size(), second);
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    // Writing the file changed its time; setting it back makes the file look untouched to the
    // cache.
    QVERIFY(set_mtime(path, stamp));
    engine.preview_rename(items);
    QCOMPARE(items[0].new_name, QStringLiteral("20230115_103000.jpg"));

    // A changed modification time makes the next preview read the file again.
    QVERIFY(set_mtime(path, stamp.addSecs(1)));
    // One second later is enough for the cache to treat the file as changed and read it again.
    engine.preview_rename(items);
    QCOMPARE(items[0].new_name, QStringLiteral("20240216_113101.jpg"));

    // A new engine has its own cache, so it reads the current file and must agree with the engine
    // that re-read it.
    RenameEngine fresh;
    fresh.rules.exif = engine.rules.exif;
    FileItemList again{FileItem(path, QStringLiteral("旅行.jpg"))};
    fresh.preview_rename(again);
    QCOMPARE(again[0].new_name, items[0].new_name);
}

void TestExifRules::cache_keeps_only_the_last_list()
{
    FileStamp stamp;
    stamp.size = 10;
    stamp.modified = {1000, 5};
    FileStamp changed = stamp;
    // Only the nanoseconds differ, so a comparison by whole seconds alone would miss this change.
    changed.modified.nsecs = 6; // a change within the same second counts
    const QVariantMap data = photo_exif(QStringLiteral("2023:01:15 10:30:00"));

    ExifCache cache;
    // Each pass is one listing; entries not used in the previous pass are dropped when the next
    // pass begins.
    cache.begin_pass();
    cache.store(QStringLiteral("/a.jpg"), stamp, data);
    // A failed read is stored as well, with no data, so it also takes a cache entry.
    cache.store(QStringLiteral("/b.jpg"), stamp, std::nullopt);
    QCOMPARE(cache.size(), 2);

    cache.begin_pass(); // only a.jpg is still listed
    QVERIFY(cache.find(QStringLiteral("/a.jpg"), stamp));
    // The pass that looked up only a.jpg has ended, so b.jpg, untouched in it, is removed here.
    cache.begin_pass();
    QCOMPARE(cache.size(), 1);
    // An empty pass is not taken as a listing that left everything out.
    cache.begin_pass(); // the previous pass read nothing, so nothing is dropped
    QCOMPARE(cache.size(), 1);
    const ExifCache::Entry* a = cache.find(QStringLiteral("/a.jpg"), stamp);
    QVERIFY(a && a->data && *a->data == data);

    // A lookup with a different stamp misses and also removes the stale entry, leaving the cache
    // empty.
    QVERIFY(!cache.find(QStringLiteral("/a.jpg"), changed));
    QCOMPARE(cache.size(), 0);
}

// Runs the tests without a GUI application; the include below pulls in the meta-object code the
// Q_OBJECT class needs.
QTEST_GUILESS_MAIN(TestExifRules)
#include "test_exif_rules.moc"
