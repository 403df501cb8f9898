/*
 * Builds, in memory, a zip archive with no compression from named parts. Each part gets a local
 * header holding its CRC-32 and sizes, followed by its bytes, and a matching central directory
 * entry that points back at that header's offset; an end record then gives the entry count and
 * where the directory lies. from_parts splits marker-joined text among the workbook part names in
 * order and passes them to build. Every field is written little-endian, and sizes and offsets are
 * 32-bit.
 */
#ifndef KESTRUNE_FUZZ_STORED_ZIP_H
#define KESTRUNE_FUZZ_STORED_ZIP_H

#include <zlib.h>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The fuzzer's second input form: the XML parts of a workbook, separated by a marker, zipped without
// compression and with correct checksums, so that mutations reach the XML parsers directly.
namespace stored_zip {

inline const QByteArray& part_marker()
{
    // A part whose own text contains this marker is split there by from_parts.
    static const QByteArray marker = "\n@@PART@@\n";
    return marker;
}

inline const QList<QString>& part_names()
{
    static const QList<QString> names = {
        QStringLiteral("_rels/.rels"),          QStringLiteral("xl/workbook.xml"),
        QStringLiteral("xl/_rels/workbook.xml.rels"), QStringLiteral("xl/sharedStrings.xml"),
        QStringLiteral("xl/styles.xml"),        QStringLiteral("xl/worksheets/sheet1.xml"),
        QStringLiteral("xl/worksheets/sheet2.xml")};
    return names;
}

// Writes the low 16 bits little-endian, e.g. 0x0201 as the bytes 01 02; put32 writes the low half,
// then the high half.
inline void put16(QByteArray& out, quint32 v)
{
    out.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF));
}

inline void put32(QByteArray& out, quint32 v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

inline QByteArray build(const QList<QPair<QString, QByteArray>>& parts)
{
    QByteArray out;
    QByteArray directory;
    for (const auto& part : parts) {
        const QByteArray name = part.first.toUtf8();
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef*>(part.second.constData()),
                                          uInt(part.second.size())));
        // The header's offset is taken before it is written, so that the directory entry can point
        // back to it.
        const quint32 offset = quint32(out.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0);
        put16(out, 0); // stored
        put16(out, 0);
        put16(out, 0x21);
        put32(out, crc);
        put32(out, quint32(part.second.size()));
        put32(out, quint32(part.second.size()));
        put16(out, quint32(name.size()));
        put16(out, 0);
        out += name + part.second;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0x21);
        put32(directory, crc);
        put32(directory, quint32(part.second.size()));
        put32(directory, quint32(part.second.size()));
        put16(directory, quint32(name.size()));
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += name;
    }
    // The directory follows the last part's data; its offset and size go into the end record.
    const quint32 directory_offset = quint32(out.size());
    out += directory;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, quint32(parts.size()));
    put16(out, quint32(parts.size()));
    put32(out, quint32(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}

/// Splits the marker-separated XML parts and zips them under the workbook's part names.
inline QByteArray from_parts(const QByteArray& joined)
{
    QList<QPair<QString, QByteArray>> parts;
    int start = 0;
    // Parts are taken in part_names order. With fewer markers than names, the last part runs to
    // the end and the later names are left out, e.g. one marker gives only _rels/.rels and
    // xl/workbook.xml; text after a seventh marker is dropped.
    for (const QString& name : part_names()) {
        const int end = joined.indexOf(part_marker(), start);
        // mid with -1 takes the rest of the text.
        parts.append({name, joined.mid(start, end < 0 ? -1 : end - start)});
        if (end < 0) {
            break;
        }
        start = end + part_marker().size();
    }
    return build(parts);
}

} // namespace stored_zip

#endif
