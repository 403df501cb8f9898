/*
 * Reads just enough of a legacy compound document to find its workbook stream and the sizes that
 * stream declares. CompoundFile::open must succeed first: it checks the header and loads the whole
 * sector allocation table into fat_. chain then follows fat_ for the directory, the workbook
 * stream and the mini-stream tables. workbook_stream returns a StreamReader, a closure over sector
 * ids that fetches bytes on demand and fails past the stream's end. read walks the global BIFF
 * records through that reader, collecting sheet offsets and the shared string count, then asks
 * sheet_cells for each sheet's declared dimension.
 */
#include "utils/xls_probe.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Compound document constants (the "CFB" format of legacy Office files).
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
// Ids above this value are end-of-chain, free or other markers; read_sector refuses them, and the
// list-chain loop in open stops at them.
constexpr quint32 kLastSectorId = 0xFFFFFFFA; // larger values mark free or special sectors
constexpr int kDirectoryEntry = 128;
// Caps the directory scan however long the directory chain is.
constexpr int kMaxDirectoryEntries = 100000;
// BIFF record types.
constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kSharedStrings = 0x00FC;
constexpr quint16 kDimension = 0x0200;
// A sheet declares its size among its first records; a workbook's global records are few.
constexpr int kMaxSheetRecords = 1000;
constexpr int kMaxGlobalRecords = 1000000;

// Decodes little-endian; the uchar casts keep bytes of 0x80 and above from sign-extending.
quint16 u16(const char* p)
{
    return quint16(uchar(p[0]) | (uchar(p[1]) << 8));
}

quint32 u32(const char* p)
{
    return quint32(uchar(p[0])) | (quint32(uchar(p[1])) << 8) | (quint32(uchar(p[2])) << 16) |
           (quint32(uchar(p[3])) << 24);
}

/// Reads `size` bytes at `offset` of a stream; false past its end.
using StreamReader = std::function<bool(qint64 offset, char* out, int size)>;

/// A compound document, read sector by sector.
class CompoundFile
{
public:
    explicit CompoundFile(const QString& path) : file_(path) {}

    bool open()
    {
        char header[512];
        if (!file_.open(QIODevice::ReadOnly) || file_.read(header, sizeof header) != qint64(sizeof header) ||
            QByteArray(header, 8) != QByteArray::fromHex("d0cf11e0a1b11ae1")) {
            return false;
        }
        // shift is the sector size as a power of two, so 9 gives 512-byte and 12 gives 4096-byte
        // sectors; only those two sizes and 64-byte mini sectors are accepted.
        const int shift = u16(header + 0x1E);
        mini_shift_ = u16(header + 0x20);
        if ((shift != 9 && shift != 12) || mini_shift_ != 6) {
            return false;
        }
        sector_size_ = 1 << shift;
        // Counts the whole sectors in the file, header included; a declared table longer than this
        // is rejected below, which also bounds fat_.
        const qint64 sectors = file_.size() / sector_size_;
        directory_start_ = u32(header + 0x30);
        mini_cutoff_ = u32(header + 0x38);
        mini_fat_start_ = u32(header + 0x3C);

        // The sectors of the allocation table: 109 listed in the header, more in a chain of lists.
        std::vector<quint32> fat_sectors;
        const quint32 fat_count = u32(header + 0x2C);
        if (fat_count > sectors) {
            return false;
        }
        for (int i = 0; i < 109 && fat_sectors.size() < fat_count; ++i) {
            fat_sectors.push_back(u32(header + 0x4C + 4 * i));
        }
        QByteArray list(sector_size_, '\0');
        // Each further list sector holds sector_size_/4 - 1 ids (127 for 512-byte sectors) and
        // ends with the id of the next list sector.
        for (quint32 next = u32(header + 0x44); fat_sectors.size() < fat_count && next <= kLastSectorId;) {
            if (!read_sector(next, list.data())) {
                return false;
            }
            const int ids = sector_size_ / 4 - 1;
            for (int i = 0; i < ids && fat_sectors.size() < fat_count; ++i) {
                fat_sectors.push_back(u32(list.constData() + 4 * i));
            }
            next = u32(list.constData() + 4 * ids);
        }
        // Each table sector adds sector_size_/4 entries, so 3 table sectors of 512 bytes map 384
        // sector ids.
        fat_.reserve(fat_sectors.size() * size_t(sector_size_ / 4));
        for (const quint32 id : fat_sectors) {
            if (!read_sector(id, list.data())) {
                return false;
            }
            for (int i = 0; i < sector_size_ / 4; ++i) {
                fat_.push_back(u32(list.constData() + 4 * i));
            }
        }
        return true;
    }

    /// The reader of the workbook stream ("Workbook" in BIFF8 files, "Book" in BIFF5 ones).
    std::optional<StreamReader> workbook_stream()
    {
        // The directory is a chain of sectors of 128-byte entries; entry 0 is the root, whose
        // stream holds the mini sectors.
        const std::optional<std::vector<quint32>> directory = chain(directory_start_, fat_);
        if (!directory) {
            return std::nullopt;
        }
        const StreamReader entries = sectors_reader(*directory);
        char root[kDirectoryEntry];
        if (!entries(0, root, kDirectoryEntry)) {
            return std::nullopt;
        }
        char entry[kDirectoryEntry];
        // For example, 3 directory sectors of 512 bytes give 12 entries: the root plus 11 that are
        // scanned.
        const qint64 count =
            std::min<qint64>(qint64(directory->size()) * sector_size_ / kDirectoryEntry, kMaxDirectoryEntries);
        for (qint64 i = 1; i < count; ++i) {
            if (!entries(i * kDirectoryEntry, entry, kDirectoryEntry)) {
                return std::nullopt;
            }
            // The name length at 0x40 counts bytes including the terminating null, so "Workbook"
            // gives 18 bytes and 18/2 - 1 = 8 characters; the cap of 64 keeps the name within the
            // entry.
            const int name_bytes = std::min<int>(u16(entry + 0x40), 64);
            const QString name =
                QString::fromUtf16(reinterpret_cast<const char16_t*>(entry), std::max(0, name_bytes / 2 - 1));
            // Only entries of object type 2 (a stream in the compound document format) with either
            // name, in any letter case, are taken; the first match wins.
            if (entry[0x42] != 2 || (name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) != 0 &&
                                     name.compare(QLatin1String("Book"), Qt::CaseInsensitive) != 0)) {
                continue;
            }
            const quint32 start = u32(entry + 0x74);
            const quint32 size = u32(entry + 0x78);
            // Streams at or above the header's cut-off live in regular sectors. The bounded reader
            // hides the padding of the last sector, so a 5000-byte stream in 10 sectors of 512
            // fails any read beyond byte 5000.
            if (size >= mini_cutoff_) {
                const std::optional<std::vector<quint32>> sectors = chain(start, fat_);
                if (!sectors) {
                    return std::nullopt;
                }
                return bounded(sectors_reader(*sectors), size);
            }
            return mini_stream(root, start, size);
        }
        return std::nullopt;
    }

private:
    bool read_sector(quint32 id, char* out)
    {
        // The header fills the first sector-sized slot, so with 512-byte sectors id 0 starts at
        // byte 512 and id 3 at byte 2048.
        const qint64 offset = (qint64(id) + 1) * sector_size_;
        return id <= kLastSectorId && file_.seek(offset) && file_.read(out, sector_size_) == sector_size_;
    }

    /// The sector ids of a chain, or nothing when it leaves the table or loops.
    static std::optional<std::vector<quint32>> chain(quint32 start, const std::vector<quint32>& table)
    {
        std::vector<quint32> ids;
        for (quint32 id = start; id != kEndOfChain;) {
            // A chain can visit at most as many ids as the table has without repeating one, so a
            // loop such as table[5] == 5 fails once ids reaches table.size().
            if (id >= table.size() || ids.size() >= table.size()) {
                return std::nullopt;
            }
            ids.push_back(id);
            id = table[id];
        }
        return ids;
    }

    /// Reads a stream kept in whole sectors, holding one sector at a time.
    StreamReader sectors_reader(std::vector<quint32> sectors)
    {
        // The held sector index and bytes are shared by every copy of the returned reader, so
        // sequential reads touch the file once per sector. The closure also captures this, so it
        // must not outlive the CompoundFile.
        auto held = std::make_shared<std::pair<qint64, QByteArray>>(-1, QByteArray(sector_size_, '\0'));
        return [this, sectors = std::move(sectors), held](qint64 offset, char* out, int size) {
            while (size > 0) {
                const qint64 index = offset / sector_size_;
                if (offset < 0 || index >= qint64(sectors.size())) {
                    return false;
                }
                if (held->first != index) {
                    if (!read_sector(sectors[size_t(index)], held->second.data())) {
                        return false;
                    }
                    held->first = index;
                }
                // For example, offset 1000 and size 100 with 512-byte sectors copy 24 bytes from
                // sector index 1 at byte 488, then 76 bytes from index 2 at byte 0.
                const int within = int(offset % sector_size_);
                const int n = std::min(size, sector_size_ - within);
                std::copy_n(held->second.constData() + within, n, out);
                out += n;
                offset += n;
                size -= n;
            }
            return true;
        };
    }

    static StreamReader bounded(StreamReader reader, qint64 length)
    {
        return [reader = std::move(reader), length](qint64 offset, char* out, int size) {
            return offset >= 0 && offset + size <= length && reader(offset, out, size);
        };
    }

    /// A stream smaller than the cut-off lives in 64-byte sectors inside the root entry's stream; it
    /// is read whole, being small.
    std::optional<StreamReader> mini_stream(const char* root, quint32 start, quint32 size)
    {
        // The mini table has its own chain in the regular table. The container is the root entry's
        // stream, whose start sector is at 0x74 of the root entry.
        const std::optional<std::vector<quint32>> table_sectors = chain(mini_fat_start_, fat_);
        const std::optional<std::vector<quint32>> container = chain(u32(root + 0x74), fat_);
        if (!table_sectors || !container) {
            return std::nullopt;
        }
        const StreamReader table_reader = sectors_reader(*table_sectors);
        // The whole mini table is loaded, with sector_size_/4 ids per table sector.
        std::vector<quint32> table(table_sectors->size() * size_t(sector_size_ / 4));
        for (size_t i = 0; i < table.size(); ++i) {
            char id[4];
            if (!table_reader(qint64(i) * 4, id, 4)) {
                return std::nullopt;
            }
            table[i] = u32(id);
        }
        const std::optional<std::vector<quint32>> minis = chain(start, table);
        if (!minis) {
            return std::nullopt;
        }
        const StreamReader container_reader = sectors_reader(*container);
        const int mini_size = 1 << mini_shift_;
        QByteArray bytes(int(minis->size()) * mini_size, '\0');
        for (size_t i = 0; i < minis->size(); ++i) {
            // Mini sector id n sits at byte n * 64 of the container stream.
            if (!container_reader(qint64((*minis)[i]) * mini_size, bytes.data() + int(i) * mini_size, mini_size)) {
                return std::nullopt;
            }
        }
        // The last mini sector is padded, so bytes beyond the declared size are dropped; a
        // declared size larger than the chain leaves the bytes as read.
        bytes.truncate(int(std::min<quint32>(size, quint32(bytes.size()))));
        return StreamReader([bytes](qint64 offset, char* out, int n) {
            if (offset < 0 || offset + n > bytes.size()) {
                return false;
            }
            std::copy_n(bytes.constData() + offset, n, out);
            return true;
        });
    }

    QFile file_;
    int sector_size_ = 512;
    int mini_shift_ = 6;
    quint32 directory_start_ = kEndOfChain;
    quint32 mini_cutoff_ = 4096;
    quint32 mini_fat_start_ = kEndOfChain;
    std::vector<quint32> fat_;
};

/// The declared cell count of the sheet whose records begin at `offset`, 0 when it declares none.
qint64 sheet_cells(const StreamReader& stream, qint64 offset)
{
    char header[4];
    char body[14];
    // Walks the sheet's records from its BOF. It stops at the sheet's EOF, at a read failure or
    // after kMaxSheetRecords, and returns 0 when no dimension record was met.
    for (int i = 0; i < kMaxSheetRecords && stream(offset, header, 4); ++i) {
        const quint16 type = u16(header);
        const quint16 length = u16(header + 2);
        if (type == kEof) {
            break;
        }
        if (type == kDimension) {
            // A 14-byte body has 32-bit row fields: the result is the row field at 4 times the
            // column field at 10, e.g. 65,536 × 256 = 16,777,216 cells.
            if (length >= 14 && stream(offset + 4, body, 14)) {
                return qint64(u32(body + 4)) * u16(body + 10); // BIFF8: 32-bit row numbers
            }
            // A body of at least 10 bytes but under 14 uses 16-bit fields and multiplies those at
            // 2 and 6; a dimension record shorter than both yields 0.
            if (length >= 10 && stream(offset + 4, body, 10)) {
                return qint64(u16(body + 2)) * u16(body + 6);
            }
            break;
        }
        // Each record is a 4-byte header of type and body length, followed by the body.
        offset += 4 + length;
    }
    return 0;
}

} // namespace

namespace xls_probe {

std::optional<Sizes> read(const QString& path)
{
    CompoundFile file(path);
    if (!file.open()) {
        return std::nullopt;
    }
    const std::optional<StreamReader> stream = file.workbook_stream();
    char header[4];
    // The stream must open with a BOF record, or it is not taken as a workbook.
    if (!stream || !(*stream)(0, header, 4) || u16(header) != kBof) {
        return std::nullopt;
    }
    Sizes sizes;
    std::vector<qint64> sheets;
    qint64 offset = 0;
    char body[8];
    // Walks the global records from the start until their EOF, collecting the two kinds of record
    // below.
    for (int i = 0; i < kMaxGlobalRecords && (*stream)(offset, header, 4); ++i) {
        const quint16 type = u16(header);
        const quint16 length = u16(header + 2);
        if (type == kEof) {
            break;
        }
        // The first four body bytes of a BOUNDSHEET record are taken as the stream offset of that
        // sheet's BOF. The shared-string record contributes its second 32-bit field, keeping the
        // largest if several appear.
        if (type == kBoundSheet && length >= 4 && (*stream)(offset + 4, body, 4)) {
            sheets.push_back(u32(body));
        } else if (type == kSharedStrings && length >= 8 && (*stream)(offset + 4, body, 8)) {
            sizes.shared_strings = std::max<qint64>(sizes.shared_strings, u32(body + 4));
        }
        offset += 4 + length;
    }
    // Sheets are probed after the global walk, and only the largest declared cell count is kept.
    for (const qint64 sheet : sheets) {
        sizes.largest_sheet_cells = std::max(sizes.largest_sheet_cells, sheet_cells(*stream, sheet));
    }
    return sizes;
}

} // namespace xls_probe
