#include "core/history_journal.h"

#include "core/escaped_utf8.h"
#include "core/platform_fs.h"
#include "core/text_normalize.h"
#include "core/text_room.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSet>
#include <QStandardPaths>
#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <utility>

Q_LOGGING_CATEGORY(lc_history_journal, "src.core.history_journal")

namespace {

const QByteArray header_line = QByteArrayLiteral("KESTRUNE-RUN 1\n");

/// An entry as a run's file records it; the history gives it the run's time and number.
HistoryJournal::Entry read_entry(const ItemPath& old_path, const ItemPath& new_path, bool success, HistoryKind kind)
{
    HistoryJournal::Entry entry;
    entry.old_path = old_path;
    entry.new_path = new_path;
    entry.success = success;
    entry.kind = kind;
    return entry;
}

// ---- Line format: fields separated by tabs, a checksum of the fields last.

QByteArray escape(QStringView text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains('\\') || bytes.contains('\t') || bytes.contains('\n') || bytes.contains('\r')) {
        bytes.replace('\\', "\\\\").replace('\t', "\\t").replace('\n', "\\n").replace('\r', "\\r");
    }
    return bytes;
}

std::optional<QString> unescape(const QByteArray& bytes)
{
    if (!bytes.contains('\\')) {
        return QString::fromUtf8(bytes);
    }
    QByteArray out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) != '\\') {
            out.append(bytes.at(i));
            continue;
        }
        if (++i >= bytes.size()) {
            return std::nullopt;
        }
        switch (bytes.at(i)) {
        case '\\':
            out.append('\\');
            break;
        case 't':
            out.append('\t');
            break;
        case 'n':
            out.append('\n');
            break;
        case 'r':
            out.append('\r');
            break;
        default:
            return std::nullopt;
        }
    }
    return QString::fromUtf8(out);
}

/// Whether unescape takes `bytes`, found without making the text.
bool escapes_valid(const QByteArray& bytes)
{
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while ((p = static_cast<const char*>(std::memchr(p, '\\', size_t(end - p)))) != nullptr) {
        if (p + 1 == end || std::strchr("\\tnr", p[1]) == nullptr || p[1] == 0) {
            return false;
        }
        p += 2;
    }
    return true;
}

// FNV-1a, 32 bits: cheap enough for plans of a million steps, and a damaged line slips through only
// once in four billion.
quint32 line_sum(const char* data, int size)
{
    quint32 hash = 2166136261u;
    for (const char* end = data + size; data < end; ++data) {
        hash = (hash ^ static_cast<unsigned char>(*data)) * 16777619u;
    }
    return hash;
}

/// Appends `text` as escape() gives it, written straight into `out` where it can.
void append_escaped(QByteArray& out, QStringView text)
{
    if (!append_escaped_utf8(out, text, true)) {
        out += escape(text); // pairs, and halves of pairs, are left to the codec
    }
}

constexpr int sum_tail_size = 10; // what put_sum_tail writes

/// Writes the end of a line whose fields have the checksum `sum`: a tab, the sum in eight hex
/// digits and the line feed.
void put_sum_tail(char* tail, quint32 sum)
{
    static const char digits[] = "0123456789abcdef";
    tail[0] = '\t';
    for (int i = 0; i < 8; ++i) {
        tail[1 + i] = digits[(sum >> (28 - 4 * i)) & 0xf];
    }
    tail[9] = '\n';
}

/// Ends the line begun at `start` of `out` with its checksum.
void end_line(QByteArray& out, int start)
{
    char tail[sum_tail_size];
    put_sum_tail(tail, line_sum(out.constData() + start, out.size() - start));
    out.append(tail, sum_tail_size);
}

/// Appends one line of these fields to `out`, with its checksum.
void add_line(QByteArray& out, std::initializer_list<QByteArray> fields)
{
    const int start = out.size();
    for (const QByteArray& field : fields) {
        if (out.size() > start) {
            out += '\t';
        }
        out += field;
    }
    end_line(out, start);
}

/// Writes the paths of a plan's lines. Steps come folder by folder, so the folder part of a path
/// (up to its last '/') is mostly the one written before: its bytes are kept and copied, and only
/// the name is encoded for each path.
class PathWriter
{
public:
    void write(QByteArray& out, const ItemPath& path)
    {
        // A path kept as folder and name is cut where its text would be cut; the folder's text is
        // mostly the very one written before.
        if (!path.split_at_folder()) {
            write(out, path.text());
            return;
        }
        const QString& folder = path.folder_part();
        if (!folder.isSharedWith(folder_) && folder != folder_) {
            folder_ = folder;
            folder_bytes_.resize(0);
            append_escaped(folder_bytes_, folder_);
        }
        out += folder_bytes_;
        append_escaped(out, path.name_part());
    }

private:
    void write(QByteArray& out, const QString& path)
    {
        const int name_at = path.lastIndexOf(QLatin1Char('/')) + 1;
        if (name_at == 0) {
            append_escaped(out, path);
            return;
        }
        const QStringView folder = QStringView(path).left(name_at);
        if (folder != folder_) {
            // A surrogate at the cut would belong to a pair that the name completes.
            if (folder.back().isHighSurrogate()) {
                append_escaped(out, path);
                return;
            }
            folder_ = folder.toString();
            folder_bytes_.resize(0);
            append_escaped(folder_bytes_, folder_);
        }
        out += folder_bytes_;
        append_escaped(out, QStringView(path).mid(name_at));
    }

    QString folder_;
    QByteArray folder_bytes_;
};

/// Appends the line of one planned step.
void add_plan_line(QByteArray& out, const PlannedStep& step, PathWriter& paths)
{
    const int start = out.size();
    out += step.kind == HistoryKind::Copy ? "P\tC\t" : "P\tR\t";
    paths.write(out, step.old_path);
    out += '\t';
    paths.write(out, step.new_path);
    if (!step.via.isEmpty()) {
        out += '\t';
        paths.write(out, step.via);
    }
    end_line(out, start);
}

/// Appends the line of a record that names a step by its number (a record of a planned step, or
/// of an undone one), as add_line writes it, without a text made for the number.
void add_step_line(QByteArray& out, char type, int step)
{
    if (step < 0) {
        add_line(out, {QByteArray(1, type), QByteArray::number(step)});
        return;
    }
    // Made in one piece and appended at once: a run writes one such line per step.
    char digits[12];
    int count = 0;
    for (unsigned value = unsigned(step); count == 0 || value > 0; value /= 10) {
        digits[count++] = char('0' + value % 10);
    }
    char line[2 + sizeof digits + sum_tail_size];
    int size = 0;
    line[size++] = type;
    line[size++] = '\t';
    while (count > 0) {
        line[size++] = digits[--count];
    }
    put_sum_tail(line + size, line_sum(line, size));
    out.append(line, size + sum_tail_size);
}

QByteArray make_line(std::initializer_list<QByteArray> fields)
{
    QByteArray out;
    add_line(out, fields);
    return out;
}

/// The value of eight hexadecimal digits, or nothing.
std::optional<quint32> hex_sum(const char* digits)
{
    quint32 value = 0;
    for (int i = 0; i < 8; ++i) {
        const char c = digits[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value << 4 | quint32(digit);
    }
    return value;
}

/// Reads the paths of a run's lines. The steps of a run come folder by folder, so the folder part of
/// a path (up to its last '/') is mostly the one of the path before: it is decoded once and shared,
/// and only the name is decoded for each path, which keeps the folder's text. A '/' never lies
/// inside a UTF-8 sequence, so the text is the same as decoding the whole path at once.
class PathReader
{
public:
    std::optional<ItemPath> read(const QByteArray& bytes)
    {
        const int slash = bytes.lastIndexOf('/');
        // Escapes, and the NUL at which Qt ends a text read from bytes, take the general way.
        if (slash < 0 || bytes.indexOf('\\') >= 0 ||
            std::memchr(bytes.constData(), 0, size_t(bytes.size())) != nullptr) {
            const std::optional<QString> whole = unescape(bytes);
            return whole ? std::optional<ItemPath>(*whole) : std::nullopt;
        }
        const int folder_size = slash + 1;
        if (folder_size != folder_bytes_.size() ||
            std::memcmp(bytes.constData(), folder_bytes_.constData(), size_t(folder_size)) != 0) {
            folder_bytes_ = QByteArray(bytes.constData(), folder_size);
            folder_ = QString::fromUtf8(folder_bytes_);
        }
        const char* const name = bytes.constData() + folder_size;
        const int name_size = bytes.size() - folder_size;
        bool ascii = true;
        for (int i = 0; i < name_size && ascii; ++i) {
            ascii = static_cast<unsigned char>(name[i]) < 0x80;
        }
        // Qt drops a byte-order mark that starts the text it decodes, which a name inside a path keeps.
        if (!ascii && name_size >= 3 && std::memcmp(name, "\xef\xbb\xbf", 3) == 0) {
            return ItemPath(QString::fromUtf8(bytes));
        }
        if (ascii) {
            return ItemPath(folder_, QString(QLatin1String(name, name_size)));
        }
        // An undo reads back every name of its run: each is kept at its size, not at the one unit
        // per byte that Qt makes room for.
        QString decoded = QString::fromUtf8(name, name_size);
        cut_to_size(decoded);
        return ItemPath(folder_, decoded);
    }

private:
    QByteArray folder_bytes_;
    QString folder_;
};

/// The number a field spells, as QByteArray::toInt reads it; plain digits, as the records of steps
/// have them, are read without the copy that toInt makes of a field inside a line.
int field_number(const QByteArray& field, bool& ok)
{
    if (field.isEmpty() || field.size() > 9) {
        return field.toInt(&ok);
    }
    int value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') {
            return field.toInt(&ok);
        }
        value = value * 10 + (c - '0');
    }
    ok = true;
    return value;
}

/// The fields of one complete line at a time. Each field points into the caller's line, which
/// outlives it until the next line; whatever is kept is copied. The fields are pointed anew for
/// every line, so that reading a long run allocates nothing per field.
class LineFields
{
public:
    /// Takes a line (its line break removed); false when its checksum fails.
    bool split(const char* line, int size)
    {
        count_ = 0;
        int body = size - 1;
        while (body >= 0 && line[body] != '\t') {
            --body;
        }
        if (body < 0) {
            return false;
        }
        const char* const tab = line + body;
        const std::optional<quint32> sum = size - body - 1 == 8 ? hex_sum(tab + 1) : std::nullopt;
        if (!sum || *sum != line_sum(line, body)) {
            return false;
        }
        for (int start = 0;;) {
            const char* next = static_cast<const char*>(memchr(line + start, '\t', size_t(body - start)));
            const int end = next == nullptr ? body : int(next - line);
            // More fields than any record has: the count alone tells that no record matches.
            if (count_ < max_fields) {
                fields_[count_].setRawData(line + start, uint(end - start));
            }
            ++count_;
            if (next == nullptr) {
                return true;
            }
            start = end + 1;
        }
    }

    int size() const { return count_; }
    bool isEmpty() const { return count_ == 0; }
    const QByteArray& at(int i) const { return fields_[i]; }

private:
    static constexpr int max_fields = 9; // the run's opening record has the most
    QByteArray fields_[max_fields];
    int count_ = 0;
};

/// Goes on hashing the text from `p` to `end` with every letter case-folded, from `hash`; the hash
/// reached before each '/' is added to `folders`.
quint64 folded_hash(quint64 hash, const QChar* p, const QChar* const end, QVarLengthArray<quint64, 32>& folders)
{
    while (p < end) {
        uint code = p->unicode();
        ++p;
        if (code < 0x80) {
            if (code == '/') {
                folders.append(hash);
            } else if (code >= 'A' && code <= 'Z') {
                code += 'a' - 'A';
            }
        } else {
            if (QChar::isHighSurrogate(code) && p < end && p->isLowSurrogate()) {
                code = QChar::surrogateToUcs4(ushort(code), p->unicode());
                ++p;
            }
            if (!is_caseless_ideograph(code)) {
                code = QChar::toCaseFolded(code);
            }
        }
        hash = (hash ^ code) * 1099511628211ULL;
    }
    return hash;
}

constexpr quint64 folded_hash_start = 1469598103934665603ULL;

QByteArray kind_code(HistoryKind kind)
{
    return kind == HistoryKind::Copy ? QByteArrayLiteral("C") : QByteArrayLiteral("R");
}

std::optional<HistoryKind> parse_kind(const QByteArray& code)
{
    if (code == "R") {
        return HistoryKind::Rename;
    }
    if (code == "C") {
        return HistoryKind::Copy;
    }
    return std::nullopt;
}

// ---- Which process wrote a run, and whether it still runs.

QByteArray process_start_time(qint64 pid)
{
    const std::optional<std::string> start = platform::process_start_time(pid);
    return start ? QByteArray::fromStdString(*start) : QByteArrayLiteral("-");
}

/// Whether the process that wrote a run still runs; a pid reused by another program does not count,
/// since its start time differs.
bool process_alive(qint64 pid, const QByteArray& start)
{
    return platform::process_alive(pid, start.toStdString());
}

bool flush_to_disk(QFile& file)
{
    return file.flush() && platform::flush_file(file.handle());
}

/// Makes a new directory entry durable too, not only the file's content.
void flush_directory(const QString& path)
{
    platform::flush_folder(platform_fs::to_native(path));
}

// ---- Reading one run's file.

struct RunFile
{
    bool bad_header = false;
    int bad_line = 0; // 1-based number of the first damaged line; 0 when none
    qint64 valid_end = 0;
    QDateTime started;
    qint64 pid = 0;
    QByteArray process_start;
    int planned = 0;
    qint64 file_size = 0; // what a plan can hold is bounded by it, whatever its header claims
    RunInfo info;
    std::optional<RunCounts> counts;
    bool begun = false;
    bool plan_done = false;
    bool ended = false;
    std::vector<PlannedStep> plan;
    std::vector<HistoryJournal::Entry> entries;
    std::vector<bool> recorded_steps; // by planned step
    PathReader paths;
    LineFields line_fields;

    /// Read without paths (see HistoryJournal::load): the entries' paths are left unread, and
    /// `lines` tells where each entry's line, or its planned step's, starts.
    bool keep_paths = true;
    struct StepLine
    {
        qint64 line = 0;
        HistoryKind kind = HistoryKind::Rename;
        bool old_empty = false;
        bool new_empty = false;
    };
    std::vector<StepLine> plan_lines; // without paths, in place of `plan`
    std::vector<qint64> lines;        // without paths, by entry
    qint64 line_start = 0;            // where the line being taken starts

    int planned_so_far() const { return int(keep_paths ? plan.size() : plan_lines.size()); }

    /// The path a field names; without paths, only checked as reading it would check it, and left
    /// unread unless empty. Nothing when the field cannot be read.
    std::optional<ItemPath> path_field(const QByteArray& field)
    {
        if (keep_paths) {
            return paths.read(field);
        }
        if (!escapes_valid(field)) {
            return std::nullopt;
        }
        return field.isEmpty() ? ItemPath() : HistoryJournal::unread_path();
    }

    /// Takes one line, given without its line break.
    bool take(const char* line, int size)
    {
        if (!line_fields.split(line, size) || line_fields.isEmpty()) {
            return false;
        }
        const LineFields* const fields = &line_fields;
        const QByteArray& type = fields->at(0);
        if (!begun) {
            bool ok_time = false, ok_pid = false, ok_count = false;
            // Runs written before the header named the program and the mode have five fields.
            if (type != "B" || (fields->size() != 5 && fields->size() != 9)) {
                return false;
            }
            started = QDateTime::fromMSecsSinceEpoch(fields->at(1).toLongLong(&ok_time));
            pid = fields->at(2).toLongLong(&ok_pid);
            process_start = QByteArray(fields->at(3).constData(), fields->at(3).size());
            planned = fields->at(4).toInt(&ok_count);
            begun = ok_time && ok_pid && ok_count && planned >= 0;
            if (begun && fields->size() == 9) {
                const std::optional<HistoryKind> mode = parse_kind(fields->at(5));
                const std::optional<QString> target = unescape(fields->at(7));
                bool ok_items = false;
                info.items = fields->at(8).toInt(&ok_items);
                begun = mode && target && ok_items && (fields->at(6) == "W" || fields->at(6) == "L");
                if (begun) {
                    info.mode = *mode;
                    info.program = fields->at(6) == "L" ? RunProgram::CommandLine : RunProgram::Window;
                    info.target_dir = *target;
                }
            }
            // The shortest plan line takes 14 bytes: room is made for what the file can hold.
            const size_t room = size_t(std::min<qint64>(std::max(planned, 0), file_size / 14));
            if (keep_paths) {
                plan.reserve(room);
            } else {
                plan_lines.reserve(room);
            }
            return begun;
        }
        if (!plan_done) {
            if (type == "G") {
                plan_done = fields->size() == 1 && planned_so_far() == planned;
                recorded_steps.assign(plan_done ? size_t(planned) : 0, false);
                entries.reserve(size_t(planned_so_far())); // a record per planned step, as a rule
                if (!keep_paths) {
                    lines.reserve(size_t(planned_so_far()));
                }
                return plan_done;
            }
            if (type != "P" || (fields->size() != 4 && fields->size() != 5) || planned_so_far() >= planned) {
                return false;
            }
            const std::optional<HistoryKind> kind = parse_kind(fields->at(1));
            const std::optional<ItemPath> old_path = path_field(fields->at(2));
            const std::optional<ItemPath> new_path = path_field(fields->at(3));
            const std::optional<ItemPath> via = fields->size() == 5 ? path_field(fields->at(4)) : ItemPath();
            if (!kind || !old_path || !new_path || !via) {
                return false;
            }
            if (keep_paths) {
                plan.push_back({*old_path, *new_path, *kind, *via});
            } else {
                plan_lines.push_back({line_start, *kind, old_path->isEmpty(), new_path->isEmpty()});
            }
            return true;
        }
        if (type == "D" && fields->size() == 2) {
            bool ok = false;
            const int step = field_number(fields->at(1), ok);
            if (!ok || step < 0 || step >= planned) {
                return false;
            }
            if (!keep_paths) {
                const StepLine& planned_line = plan_lines[size_t(step)];
                entries.push_back(read_entry(planned_line.old_empty ? ItemPath() : HistoryJournal::unread_path(),
                                             planned_line.new_empty ? ItemPath() : HistoryJournal::unread_path(), true,
                                             planned_line.kind));
                lines.push_back(planned_line.line);
                recorded_steps[size_t(step)] = true;
                return true;
            }
            const PlannedStep& planned_step = plan[size_t(step)];
            entries.push_back(read_entry(planned_step.old_path, planned_step.new_path, true, planned_step.kind));
            recorded_steps[size_t(step)] = true;
            return true;
        }
        if (type == "X" && fields->size() == 5) {
            const std::optional<HistoryKind> kind = parse_kind(fields->at(1));
            const std::optional<ItemPath> old_path = path_field(fields->at(3));
            const std::optional<ItemPath> new_path = path_field(fields->at(4));
            if (!kind || !old_path || !new_path || (fields->at(2) != "1" && fields->at(2) != "0")) {
                return false;
            }
            entries.push_back(read_entry(*old_path, *new_path, fields->at(2) == "1", *kind));
            if (!keep_paths) {
                lines.push_back(line_start);
            }
            return true;
        }
        if (type == "U" && fields->size() == 2) {
            bool ok = false;
            const int position = field_number(fields->at(1), ok);
            if (!ok || position < 0 || position >= int(entries.size())) {
                return false;
            }
            entries[size_t(position)].undone = true;
            return true;
        }
        if (type == "E" && fields->size() == 1) {
            ended = true;
            return true;
        }
        if (type == "E" && fields->size() == 4) {
            bool ok_done = false, ok_failed = false, ok_skipped = false;
            const RunCounts read{fields->at(1).toInt(&ok_done), fields->at(2).toInt(&ok_failed),
                                 fields->at(3).toInt(&ok_skipped)};
            if (!ok_done || !ok_failed || !ok_skipped) {
                return false;
            }
            counts = read;
            ended = true;
            return true;
        }
        return false;
    }

    void read(QFile& file)
    {
        file_size = file.size();
        // Read in large pieces and split here: a line at a time would cost a read and a growing
        // buffer per record.
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        int filled = 0;
        int number = 0;
        bool at_end = false;
        while (!at_end) {
            if (filled == buffer.size()) {
                buffer.resize(buffer.size() * 2); // a line longer than the buffer
            }
            const qint64 got = file.read(buffer.data() + filled, buffer.size() - filled);
            at_end = got <= 0;
            filled += int(std::max<qint64>(got, 0));
            int start = 0;
            for (;;) {
                const char* const data = buffer.constData();
                const char* const end = static_cast<const char*>(memchr(data + start, '\n', size_t(filled - start)));
                if (end == nullptr) {
                    break;
                }
                const int size = int(end - data) - start;
                ++number;
                line_start = valid_end;
                const bool good = number == 1 ? QByteArray::fromRawData(data + start, size + 1) == header_line
                                              : take(data + start, size);
                if (!good) {
                    bad_header = number == 1;
                    bad_line = number;
                    return;
                }
                valid_end += size + 1;
                start += size + 1;
            }
            if (at_end && start < filled) {
                // A last line without its line break was torn off while being written.
                bad_header = number == 0;
                bad_line = number + 1;
                return;
            }
            std::memmove(buffer.data(), buffer.constData() + start, size_t(filled - start));
            filled -= start;
        }
        if (number == 0) {
            bad_header = true;
            bad_line = 1;
        }
    }
};

/// The names that the folders of a run list, each folder listed once. A run cut short is settled
/// by names, which hold on every file system, where the identity of an entry does not: FUSE exFAT
/// gives each spelling of a name an inode of its own, so that both spellings of a case-only rename
/// seem to be there.
class ListedNames
{
public:
    /// True when the folder holding `path` lists an entry spelled exactly like its name.
    bool listed(const QString& path)
    {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        const QString folder = slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
        auto names = folders_.find(folder);
        if (names == folders_.end()) {
            const QStringList listing = QDir(folder).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
            names = folders_.insert(folder, QSet<QString>(listing.cbegin(), listing.cend()));
        }
        return names->contains(path.mid(slash + 1));
    }

private:
    QHash<QString, QSet<QString>> folders_;
};

bool happened_on_disk(const PlannedStep& step, ListedNames& names)
{
    if (step.kind == HistoryKind::Copy) {
        return platform_fs::entry_exists(step.new_path);
    }
    return !names.listed(step.old_path) && names.listed(step.new_path);
}

/// A planned step that took place before a run was cut short but has no record.
struct UnrecordedStep
{
    int step = 0;
    bool half = false; // only as far as its temporary name (`via`)
};

/// The planned steps that took place before a run was cut short but have no record, in plan order.
///
/// Records are written right after their steps or a few hundred steps later; the steps whose records
/// were still unwritten (and the one under way) never share a path, so each of them shows on its own
/// in the file system whether it took place. The plan and the records tell which steps could have
/// run at all (their source present and their target free at that point); of those, the names the
/// folders list show which ones took place, and a step through a temporary name whether it stopped
/// half-way.
std::vector<UnrecordedStep> unrecorded_steps_done(const RunFile& run)
{
    // A path exists at the start of the run when the plan first names it as a source; targets and
    // temporary names first appear as targets.
    QSet<QString> present;
    QSet<QString> seen;
    for (const PlannedStep& step : run.plan) {
        if (!seen.contains(step.old_path)) {
            present.insert(step.old_path);
            seen.insert(step.old_path);
        }
        seen.insert(step.new_path);
    }
    for (const HistoryJournal::Entry& entry : run.entries) {
        if (!entry.success) {
            continue;
        }
        if (entry.kind == HistoryKind::Rename) {
            present.remove(entry.old_path);
        }
        present.insert(entry.new_path);
    }
    ListedNames names;
    std::vector<UnrecordedStep> done;
    for (int i = 0; i < int(run.plan.size()); ++i) {
        const PlannedStep& step = run.plan[size_t(i)];
        const bool recorded = size_t(i) < run.recorded_steps.size() && run.recorded_steps[size_t(i)];
        if (recorded || !present.contains(step.old_path) || present.contains(step.new_path)) {
            continue;
        }
        const bool half = !step.via.isEmpty() && names.listed(step.via);
        if (half || happened_on_disk(step, names)) {
            done.push_back({i, half});
            if (step.kind == HistoryKind::Rename) {
                present.remove(step.old_path);
            }
            present.insert(half ? step.via : step.new_path);
        }
    }
    return done;
}

QByteArray new_token_suffix()
{
    return QByteArray::number(QRandomGenerator::system()->generate64() & 0xffffffffffffULL, 16).rightJustified(12, '0');
}

const QString run_suffix = QStringLiteral(".run");
const QString plan_suffix = QStringLiteral(".tmp"); // a run's file while its plan is being written

/// The runs that journal objects of this process hold open, by file name.
QSet<QString>& runs_open_here()
{
    static QSet<QString> names;
    return names;
}

qint64 stamp_of(const QString& file_name)
{
    return file_name.section(QLatin1Char('-'), 0, 0).toLongLong();
}

} // namespace

void HistoryJournal::HashSet::reserve(size_t count)
{
    size_t capacity = 16;
    while (capacity < 2 * count) {
        capacity *= 2;
    }
    if (capacity > slots_.size()) {
        std::vector<quint64> old = std::move(slots_);
        slots_.assign(capacity, 0);
        used_ = 0;
        for (const quint64 hash : old) {
            if (hash != 0) {
                insert(hash);
            }
        }
    }
}

void HistoryJournal::HashSet::insert(quint64 hash)
{
    // A hash of 0 stands for the free slot's mark; taken for another hash, it only costs an earlier
    // write, as any two paths sharing a hash do.
    hash = hash == 0 ? 1 : hash;
    if (2 * (used_ + 1) > slots_.size()) {
        reserve(used_ + 1);
    }
    const size_t mask = slots_.size() - 1;
    for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == hash) {
            return;
        }
        if (slots_[slot] == 0) {
            slots_[slot] = hash;
            ++used_;
            return;
        }
    }
}

size_t HistoryJournal::HashSet::count(quint64 hash) const
{
    if (used_ == 0) {
        return 0;
    }
    hash = hash == 0 ? 1 : hash;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
        if (slots_[slot] == hash) {
            return 1;
        }
        if (slots_[slot] == 0) {
            return 0;
        }
    }
}

void HistoryJournal::HashSet::clear()
{
    if (used_ > 0) {
        std::fill(slots_.begin(), slots_.end(), 0);
        used_ = 0;
    }
}

HistoryJournal::HistoryJournal(const QString& path) : path_(path) {}

HistoryJournal::~HistoryJournal()
{
    end_batch();
    write_gathered();
}

QString HistoryJournal::default_path()
{
    // The local, not the roaming, per-user folder on Windows: the journal names this machine's paths.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("undo_journal"));
}

QString HistoryJournal::file_path(const QString& file_name) const
{
    return QDir(path_).filePath(file_name);
}

QStringList HistoryJournal::run_files() const
{
    // Names start with the run's start stamp, so name order is the order the runs began in.
    return QDir(path_).entryList({QLatin1Char('*') + run_suffix}, QDir::Files | QDir::Hidden, QDir::Name);
}

HistoryJournal::FileState HistoryJournal::newest_on_disk() const
{
    const QStringList files = run_files();
    if (files.isEmpty()) {
        return {};
    }
    return {files.last(), QFileInfo(file_path(files.last())).size()};
}

bool HistoryJournal::changed_on_disk() const
{
    if (!loaded_) {
        return true;
    }
    if (!(newest_on_disk() == known_newest_)) {
        return true;
    }
    return !known_batch_.name.isEmpty() && QFileInfo(file_path(known_batch_.name)).size() != known_batch_.size;
}

void HistoryJournal::note_write(const QString& file_name, qint64 bytes)
{
    for (FileState* state : {&known_newest_, &known_batch_}) {
        if (state->name == file_name && state->size >= 0) {
            state->size += bytes;
        }
    }
}

std::optional<HistoryJournal::Batch> HistoryJournal::read_run(const QString& name, qint64& size, bool paths)
{
    const QString path = file_path(name);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists()) {
            qCWarning(lc_history_journal).noquote()
                << QStringLiteral("无法读取撤销记录 %1: %2").arg(path, file.errorString());
        }
        return std::nullopt; // else dropped by another process since the listing
    }
    size = file.size();
    RunFile run;
    run.keep_paths = paths;
    run.read(file);
    if (!paths && run.plan_done && !(run.ended && run.counts)) {
        // A run cut short is settled, and a run without its counts counted, from the paths.
        run = RunFile();
        if (file.seek(0)) {
            run.read(file);
        }
    }
    file.close();
    const bool ours = name == open_token_;

    if (!run.begun) {
        // A run's file appears only once its plan is whole, so nothing of this one can be used.
        qCWarning(lc_history_journal).noquote() << QStringLiteral("撤销记录已损坏，已删除: %1").arg(path);
        if (!ours) {
            QFile::remove(path);
        }
        size = -1;
        return std::nullopt;
    }
    if (run.bad_line > 0) {
        qCWarning(lc_history_journal).noquote()
            << QStringLiteral("撤销记录已损坏，忽略从第 %1 行起的内容: %2").arg(run.bad_line).arg(path);
        if (!ours) {
            QFile cut(path);
            if (cut.resize(run.valid_end)) {
                size = run.valid_end;
            } else {
                qCWarning(lc_history_journal).noquote()
                    << QStringLiteral("无法修复撤销记录 %1: %2").arg(path, cut.errorString());
            }
        }
    }
    // A run of this process that no journal object holds open any more (its closing record could not
    // be written) is not under way.
    const bool this_process = run.pid == QCoreApplication::applicationPid();
    const bool alive = this_process ? runs_open_here().contains(name) : process_alive(run.pid, run.process_start);
    if (!run.plan_done) {
        if (!alive) {
            QFile::remove(path); // the plan is damaged, and without it no record can be read
            size = -1;
        }
        return std::nullopt;
    }
    if (!run.ended && !alive) {
        // Cut short by a crash: the steps that took place without a record, and the closing record.
        QByteArray settled;
        for (const UnrecordedStep& done : unrecorded_steps_done(run)) {
            const PlannedStep& planned = run.plan[size_t(done.step)];
            if (done.half) {
                // Stopped on its temporary name: undo brings it back from there.
                run.entries.push_back(read_entry(planned.old_path, planned.via, true, HistoryKind::Rename));
                settled += make_line({"X", kind_code(HistoryKind::Rename), QByteArrayLiteral("1"),
                                      escape(planned.old_path.text()), escape(planned.via.text())});
            } else {
                run.entries.push_back(read_entry(planned.old_path, planned.new_path, true, planned.kind));
                settled += make_line({"D", QByteArray::number(done.step)});
            }
        }
        settled += make_line({"E"});
        if (append(name, settled, true)) {
            size += settled.size();
        }
        qCWarning(lc_history_journal).noquote()
            << QStringLiteral("上次运行被中断 (开始于 %1)，已按文件系统补全撤销记录")
                   .arg(run.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    Batch batch{name,
                run.started,
                run.info,
                run.counts,
                !run.ended && alive && !ours,
                std::move(run.entries),
                std::move(run.lines)};
    known_runs_.insert(name, {size, summarise(batch)});
    return batch;
}

std::optional<HistoryJournal::Batch> HistoryJournal::load(bool paths)
{
    write_gathered();
    loaded_ = true;
    known_batch_ = {};
    other_file_.close();
    std::optional<Batch> newest;
    const QStringList files = run_files();
    QHash<QString, qint64> sizes_read; // as they were before reading: growth since is a change
    for (auto name = files.crbegin(); name != files.crend() && !newest; ++name) {
        // A run known to hold nothing for undo is not read again while its file stays as it was.
        const auto known = known_runs_.constFind(*name);
        if (known != known_runs_.cend() && !known->summary.can_undo && !known->summary.running &&
            QFileInfo(file_path(*name)).size() == known->size) {
            sizes_read.insert(*name, known->size);
            continue;
        }
        qint64 size = -1;
        std::optional<Batch> run = read_run(*name, size, paths);
        if (size >= 0) {
            sizes_read.insert(*name, size);
        }
        if (!run) {
            continue;
        }
        const RunSummary summary = summarise(*run);
        if (summary.can_undo || summary.running) {
            newest = std::move(run);
            known_batch_ = {*name, size};
        }
    }
    const QStringList now = run_files();
    known_newest_ = {};
    if (!now.isEmpty()) {
        known_newest_.name = now.last();
        known_newest_.size = sizes_read.value(now.last(), QFileInfo(file_path(now.last())).size());
    }
    return newest;
}

std::optional<HistoryJournal::Batch> HistoryJournal::read(const QString& token, bool paths)
{
    write_gathered(); // records of the run not yet written belong in what is read
    qint64 size = -1;
    return read_run(token, size, paths);
}

const ItemPath& HistoryJournal::unread_path()
{
    // A NUL, which no file system takes in a name: a path left unread can never name an entry.
    static const ItemPath unread(QString(1, QChar(0)));
    return unread;
}

std::optional<std::vector<HistoryJournal::EntryPaths>>
HistoryJournal::read_paths(const QString& token, const qint64* first, const qint64* last) const
{
    std::vector<EntryPaths> read(size_t(last - first));
    if (read.empty()) {
        return read;
    }
    QFile file(file_path(token));
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // In the order of the file: the lines of neighbouring entries mostly lie together, and one
    // read of a window takes many of them.
    std::vector<size_t> order(read.size());
    for (size_t k = 0; k < order.size(); ++k) {
        order[k] = k;
    }
    std::sort(order.begin(), order.end(), [first](size_t a, size_t b) { return first[a] < first[b]; });
    constexpr qint64 window_size = 1 << 20;
    QByteArray window;
    qint64 window_start = -1;
    PathReader paths;
    LineFields fields;
    for (const size_t k : order) {
        const qint64 at = first[k];
        qint64 from = at - window_start;
        const char* end = nullptr;
        if (window_start >= 0 && at >= window_start && from < window.size()) {
            end = static_cast<const char*>(std::memchr(window.constData() + from, '\n', size_t(window.size() - from)));
        }
        if (end == nullptr) {
            // The window starts at this line, and grows until it holds the whole line.
            if (at < 0 || !file.seek(at)) {
                return std::nullopt;
            }
            window = file.read(window_size);
            window_start = at;
            from = 0;
            for (;;) {
                end = static_cast<const char*>(std::memchr(window.constData(), '\n', size_t(window.size())));
                if (end != nullptr) {
                    break;
                }
                const QByteArray more = file.read(window_size);
                if (more.isEmpty()) {
                    return std::nullopt; // a line that never ends is no record
                }
                window += more;
            }
        }
        const char* const line = window.constData() + from;
        if (!fields.split(line, int(end - line)) || fields.isEmpty()) {
            return std::nullopt;
        }
        int old_field = 0;
        if (fields.at(0) == "P" && (fields.size() == 4 || fields.size() == 5)) {
            old_field = 2;
        } else if (fields.at(0) == "X" && fields.size() == 5) {
            old_field = 3;
        } else {
            return std::nullopt;
        }
        std::optional<ItemPath> old_path = paths.read(fields.at(old_field));
        std::optional<ItemPath> new_path = paths.read(fields.at(old_field + 1));
        if (!old_path || !new_path) {
            return std::nullopt;
        }
        read[k] = {std::move(*old_path), std::move(*new_path)};
    }
    return read;
}

std::vector<RunSummary> HistoryJournal::list_runs()
{
    write_gathered();
    other_file_.close();
    std::vector<RunSummary> runs;
    const QStringList files = run_files();
    for (auto name = files.crbegin(); name != files.crend(); ++name) {
        const auto known = known_runs_.constFind(*name);
        if (known != known_runs_.cend() && !known->summary.running &&
            QFileInfo(file_path(*name)).size() == known->size) {
            runs.push_back(known->summary);
            continue;
        }
        qint64 size = -1;
        // A summary needs no paths.
        if (const std::optional<Batch> run = read_run(*name, size, false)) {
            runs.push_back(summarise(*run));
        }
    }
    // Runs dropped since are forgotten.
    for (auto it = known_runs_.begin(); it != known_runs_.end();) {
        it = files.contains(it.key()) ? std::next(it) : known_runs_.erase(it);
    }
    return runs;
}

RunSummary HistoryJournal::summarise(const Batch& batch)
{
    return summarise(batch, batch.entries.cbegin(), batch.entries.cend());
}

bool HistoryJournal::check_writable()
{
    write_failed_ = false;
    if (!QDir().mkpath(path_)) {
        return false;
    }
    QFile probe(file_path(QStringLiteral(".probe-%1").arg(QLatin1String(new_token_suffix()))));
    const bool ok = probe.open(QIODevice::WriteOnly | QIODevice::NewOnly) && probe.write("1", 1) == 1 && probe.flush();
    probe.close();
    probe.remove();
    return ok;
}

void HistoryJournal::trim(int keep, qint64 budget)
{
    const QStringList files = run_files();
    qint64 bytes = 0;
    int kept = 0;
    QString oldest_kept;
    for (auto name = files.crbegin(); name != files.crend(); ++name) {
        const qint64 size = QFileInfo(file_path(*name)).size();
        if (kept < keep && bytes + size <= budget) {
            bytes += size;
            ++kept;
            oldest_kept = *name;
            continue;
        }
        QFile::remove(file_path(*name));
    }
    if (oldest_kept.isEmpty()) {
        return;
    }
    // A plan still unfinished when that many later runs had begun belongs to a process that died.
    const QStringList unfinished =
        QDir(path_).entryList({QLatin1Char('*') + plan_suffix}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& name : unfinished) {
        if (name < oldest_kept) {
            QFile::remove(file_path(name));
        }
    }
}

bool HistoryJournal::append(const QString& file_name, const QByteArray& lines, bool sync_to_disk)
{
    if (write_failed_ || file_name.isEmpty()) {
        return false;
    }
    const bool own = file_name == open_token_;
    QFile& file = own ? open_file_ : other_file_;
    QString& opened_for = own ? open_file_run_ : other_file_run_;
    if (file.isOpen() && opened_for != file_name) {
        file.close();
    }
    if (!file.isOpen()) {
        file.setFileName(file_path(file_name));
        opened_for = file_name;
        // Unbuffered: each record reaches the operating system at once and survives the process.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered |
                       (own ? QIODevice::NotOpen : QIODevice::ExistingOnly)) &&
            !own && !file.exists()) {
            return false; // another process dropped that run meanwhile
        }
    }
    const bool ok = file.isOpen() && file.write(lines) == lines.size() && (!sync_to_disk || flush_to_disk(file));
    if (!ok) {
        // Records missing in the middle of a run would mislead a later undo more than no records.
        qCWarning(lc_history_journal).noquote()
            << QStringLiteral("无法写入撤销记录 %1: %2；本次运行的撤销只在内存中保留")
                   .arg(file.fileName(), file.errorString());
        write_failed_ = true;
        file.close();
        return false;
    }
    note_write(file_name, lines.size());
    return true;
}

QString HistoryJournal::begin_batch(PlannedSteps plan, const RunInfo& info)
{
    end_batch();
    other_file_.close();
    write_failed_ = false; // a failure of an earlier run (a full disk) may have passed
    const qint64 pid = QCoreApplication::applicationPid();
    QDir().mkpath(path_);

    // Later runs must sort after earlier ones even when the clock was set back meanwhile.
    const FileState newest = newest_on_disk();
    const qint64 stamp = std::max({QDateTime::currentMSecsSinceEpoch(), last_stamp_ms_ + 1,
                                   newest.name.isEmpty() ? 0 : stamp_of(newest.name) + 1});
    last_stamp_ms_ = stamp;
    const QString token =
        QStringLiteral("%1-%2").arg(stamp, 13, 10, QLatin1Char('0')).arg(QLatin1String(new_token_suffix())) +
        run_suffix;

    // The plan is on disk before the first step is taken, so a crash at any later point finds it. It
    // is written under another name and renamed when whole: a reader never meets half a plan, so a
    // run file that cannot be read is damaged, never one being written. It goes out a piece at a
    // time: the plan of a million steps takes a hundred megabytes and more as text.
    const QString final_path = file_path(token);
    QString temporary = final_path;
    temporary.replace(temporary.size() - run_suffix.size(), run_suffix.size(), plan_suffix);
    QFile file(temporary);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    constexpr int piece = 1 << 20;
    QByteArray lines;
    lines.reserve(piece + 4096);
    qint64 written = 0;
    const auto put = [&] {
        ok = ok && file.write(lines) == lines.size();
        written += lines.size();
        lines.resize(0);
    };
    lines += header_line;
    lines += make_line({"B", QByteArray::number(QDateTime::currentMSecsSinceEpoch()), QByteArray::number(pid),
                        process_start_time(pid), QByteArray::number(qulonglong(plan.size())), kind_code(info.mode),
                        info.program == RunProgram::CommandLine ? QByteArrayLiteral("L") : QByteArrayLiteral("W"),
                        escape(info.target_dir), QByteArray::number(info.items)});
    PathWriter paths;
    for (int i = 0; i < plan.size(); ++i) {
        add_plan_line(lines, plan[i], paths);
        if (lines.size() >= piece) {
            put();
            if (!ok) {
                break;
            }
        }
    }
    lines += make_line({"G"});
    put();
    ok = ok && flush_to_disk(file);
    QString error = file.errorString();
    file.close();
    if (ok) {
        // Dropping old runs is deleting their files: nothing old is read. The new run's file is not
        // among them yet.
        trim(max_batches - 1, max_bytes - written);
        if (!QFile::rename(temporary, final_path)) {
            ok = false;
            error = QStringLiteral("cannot rename %1").arg(temporary);
        }
    }
    if (!ok) {
        qCWarning(lc_history_journal).noquote()
            << QStringLiteral("无法写入撤销记录 %1: %2；本次运行的撤销只在内存中保留").arg(final_path, error);
        write_failed_ = true;
        QFile::remove(temporary);
        return {};
    }
    flush_directory(path_);

    open_token_ = token;
    runs_open_here().insert(token);
    open_plan_ = std::move(plan);
    open_plan_targets_.clear();
    gathered_.reserve(max_unwritten_steps * 24);
    gathered_paths_.reserve(size_t(2 * max_unwritten_steps + 2));
    gathered_folders_.reserve(64);
    if (loaded_ && newest == known_newest_) {
        known_newest_ = {token, written}; // only this object's own run appeared
    }
    return token;
}

void HistoryJournal::write_gathered()
{
    if (!gathered_.isEmpty()) {
        append(gathered_run_, gathered_, false);
        gathered_.resize(0); // keeps its room for the next ones
    }
    gathered_run_.clear();
    gathered_steps_ = 0;
    gathered_paths_.clear();
    gathered_folders_.clear();
    gathered_parent_ = 0;
}

int HistoryJournal::planned_index(const ItemPath& old_path, const ItemPath& new_path)
{
    const auto same = [&](int i) {
        if (i < 0 || i >= open_plan_.size()) {
            return false;
        }
        const PlannedStep step = open_plan_[i];
        return step.new_path == new_path && step.old_path == old_path;
    };
    if (same(announced_index_)) {
        return announced_index_;
    }
    if (open_plan_targets_.isEmpty() && !open_plan_.empty()) {
        open_plan_targets_.reserve(open_plan_.size());
        for (int i = 0; i < open_plan_.size(); ++i) {
            open_plan_targets_.insert(open_plan_[i].new_path.text(), i);
        }
    }
    // A step that is not found (or whose target another step shares) is written out in full.
    const int found = open_plan_targets_.value(new_path.text(), -1);
    return same(found) ? found : -1;
}

quint64 HistoryJournal::folded_path_hash(const ItemPath& kept, QVarLengthArray<quint64, 32>& folders)
{
    // A hash of the path with every letter case-folded, so that two spellings one volume may take
    // for the same entry hash alike; the hash of each folder above it (the text before each '/') is
    // added to `folders`. Two paths may share a hash; that only costs an earlier write. Steps come
    // folder by folder, so the folder part of the last path is hashed once for all its names.
    const bool split = kept.split_at_folder();
    const QString whole = split ? QString() : kept.text();
    const QString& path = split ? kept.name_part() : whole;
    const int name_at = split ? 0 : path.lastIndexOf(QLatin1Char('/')) + 1;
    if (split) {
        if (!kept.folder_part().isSharedWith(hashed_folder_) && kept.folder_part() != hashed_folder_) {
            hashed_folder_ = kept.folder_part();
            hashed_folder_folders_.clear();
            hashed_folder_hash_ =
                folded_hash(folded_hash_start, hashed_folder_.constData(),
                            hashed_folder_.constData() + hashed_folder_.size(), hashed_folder_folders_);
        }
    } else if (name_at == 0) {
        return folded_hash(folded_hash_start, path.constData(), path.constData() + path.size(), folders);
    } else if (name_at != hashed_folder_.size() || QStringView(path).left(name_at) != hashed_folder_) {
        hashed_folder_ = path.left(name_at);
        hashed_folder_folders_.clear();
        hashed_folder_hash_ = folded_hash(folded_hash_start, hashed_folder_.constData(),
                                          hashed_folder_.constData() + name_at, hashed_folder_folders_);
    }
    folders.append(hashed_folder_folders_.constData(), hashed_folder_folders_.size());
    return folded_hash(hashed_folder_hash_, path.constData() + name_at, path.constData() + path.size(), folders);
}

void HistoryJournal::gather_paths(const ItemPath& old_path, const ItemPath& new_path)
{
    // The file system tells about each unwritten step on its own only while no other step touched
    // its paths: neither the same path, nor a folder above one of them (moving a folder moves what
    // is in it), nor a path inside a folder that an unwritten step moved.
    QVarLengthArray<quint64, 32> folders;
    const quint64 old_hash = folded_path_hash(old_path, folders);
    const int old_folders = folders.size();
    const quint64 new_hash = folded_path_hash(new_path, folders);
    const quint64 parent = old_folders > 0 ? folders[old_folders - 1] : 0;
    // A step in the folder of the one before meets the folders above it already looked at.
    const bool same_folders =
        parent != 0 && parent == gathered_parent_ && folders.size() > old_folders && folders.last() == parent;
    bool touched = gathered_paths_.count(old_hash) || gathered_paths_.count(new_hash) ||
                   gathered_folders_.count(old_hash) || gathered_folders_.count(new_hash);
    if (!same_folders) {
        for (const quint64 folder : folders) {
            touched = touched || gathered_paths_.count(folder) > 0;
        }
    }
    if (touched) {
        write_gathered();
    }
    gathered_paths_.insert(old_hash);
    gathered_paths_.insert(new_hash);
    if (!same_folders || touched) {
        gathered_folders_.insert(folders.cbegin(), folders.cend());
        gathered_parent_ = parent;
    }
}

void HistoryJournal::about_to_change(const ItemPath& old_path, const ItemPath& new_path, int planned_index)
{
    if (!gathered_run_.isEmpty() && gathered_run_ != open_token_) {
        write_gathered();
    }
    gather_paths(old_path, new_path);
    announced_ = true;
    announced_index_ = planned_index;
}

void HistoryJournal::about_to_undo(const QString& token, const ItemPath& from, const ItemPath& to)
{
    if (!gathered_run_.isEmpty() && gathered_run_ != token) {
        write_gathered();
    }
    gather_paths(from, to);
    undo_announced_ = true;
}

int HistoryJournal::add_operation(const ItemPath& old_path, const ItemPath& new_path, bool success, HistoryKind kind)
{
    if (open_token_.isEmpty()) {
        begin_batch({});
    }
    const bool announced = std::exchange(announced_, false);
    const int planned = success ? planned_index(old_path, new_path) : -1;
    announced_index_ = -1;
    if (planned >= 0) {
        if (announced && !write_failed_) {
            gathered_run_ = open_token_;
            add_step_line(gathered_, 'D', planned);
            if (++gathered_steps_ >= max_unwritten_steps) {
                write_gathered();
            }
            return planned;
        }
        write_gathered();
        append(open_token_, make_line({"D", QByteArray::number(planned)}), false);
        return planned;
    }
    // The file system cannot tell about such a step: it is written at once, after all before it.
    write_gathered();
    append(open_token_,
           make_line({"X", kind_code(kind), success ? QByteArrayLiteral("1") : QByteArrayLiteral("0"),
                      escape(old_path.text()), escape(new_path.text())}),
           false);
    return -1;
}

void HistoryJournal::mark_undone(const QString& token, int position)
{
    const bool announced = std::exchange(undo_announced_, false);
    if (announced && !write_failed_ && (gathered_run_.isEmpty() || gathered_run_ == token)) {
        gathered_run_ = token;
        add_step_line(gathered_, 'U', position);
        if (++gathered_steps_ >= max_unwritten_steps) {
            write_gathered();
        }
        return;
    }
    write_gathered();
    append(token, make_line({"U", QByteArray::number(position)}), false);
}

void HistoryJournal::flush()
{
    write_gathered();
}

void HistoryJournal::end_batch(const std::optional<RunCounts>& counts)
{
    if (open_token_.isEmpty()) {
        return;
    }
    write_gathered();
    append(open_token_,
           counts ? make_line({"E", QByteArray::number(counts->done), QByteArray::number(counts->failed),
                               QByteArray::number(counts->skipped)})
                  : make_line({"E"}),
           false);
    open_file_.close();
    runs_open_here().remove(open_token_);
    open_token_.clear();
    open_plan_targets_.clear();
}

void HistoryJournal::drop_plan()
{
    if (open_token_.isEmpty()) {
        // The room of a long run's plan is given back, not kept for the next.
        open_plan_ = PlannedSteps(); // also lets go of a planner it reads from
    }
}
