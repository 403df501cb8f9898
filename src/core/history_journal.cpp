#include "core/history_journal.h"

#include "core/platform_fs.h"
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
#include <utility>

Q_LOGGING_CATEGORY(lc_history_journal, "src.core.history_journal")

namespace {

const QByteArray header_line = QByteArrayLiteral("KESTRUNE-RUN 1\n");

// ---- Line format: fields separated by tabs, a checksum of the fields last.

QByteArray escape(const QString& text)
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

quint32 line_sum(const QByteArray& body)
{
    return line_sum(body.constData(), body.size());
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
    const quint32 sum = line_sum(out.constData() + start, out.size() - start);
    static const char digits[] = "0123456789abcdef";
    char tail[10];
    tail[0] = '\t';
    for (int i = 0; i < 8; ++i) {
        tail[1 + i] = digits[(sum >> (28 - 4 * i)) & 0xf];
    }
    tail[9] = '\n';
    out.append(tail, sizeof tail);
}

QByteArray make_line(std::initializer_list<QByteArray> fields)
{
    QByteArray out;
    add_line(out, fields);
    return out;
}

/// The fields of a complete line (its line break removed), or nothing when its checksum fails.
std::optional<QByteArrayList> split_line(const QByteArray& line)
{
    const int tab = line.lastIndexOf('\t');
    if (tab < 0) {
        return std::nullopt;
    }
    const QByteArray body = line.left(tab);
    bool ok = false;
    const uint sum = line.mid(tab + 1).toUInt(&ok, 16);
    if (!ok || line.size() - tab - 1 != 8 || sum != line_sum(body)) {
        return std::nullopt;
    }
    return body.split('\t');
}

/// A hash of a path with every letter case-folded, so that two spellings one volume may take for the
/// same entry hash alike; the hash of each folder above it (the text before each '/') is added to
/// `folders`. Two paths may share a hash; that only costs an earlier write.
quint64 folded_path_hash(const QString& path, QVarLengthArray<quint64, 32>& folders)
{
    quint64 hash = 1469598103934665603ULL;
    const QChar* p = path.constData();
    const QChar* const end = p + path.size();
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
            code = QChar::toCaseFolded(code);
        }
        hash = (hash ^ code) * 1099511628211ULL;
    }
    return hash;
}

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
    bool begun = false;
    bool plan_done = false;
    bool ended = false;
    std::vector<PlannedStep> plan;
    std::vector<HistoryJournal::Entry> entries;
    QSet<int> recorded_steps;

    bool take(const QByteArray& line)
    {
        const std::optional<QByteArrayList> fields = split_line(line.left(line.size() - 1));
        if (!fields || fields->isEmpty()) {
            return false;
        }
        const QByteArray& type = fields->at(0);
        if (!begun) {
            bool ok_time = false, ok_pid = false, ok_count = false;
            if (type != "B" || fields->size() != 5) {
                return false;
            }
            started = QDateTime::fromMSecsSinceEpoch(fields->at(1).toLongLong(&ok_time));
            pid = fields->at(2).toLongLong(&ok_pid);
            process_start = fields->at(3);
            planned = fields->at(4).toInt(&ok_count);
            begun = ok_time && ok_pid && ok_count && planned >= 0;
            plan.reserve(size_t(std::max(planned, 0)));
            return begun;
        }
        if (!plan_done) {
            if (type == "G") {
                plan_done = fields->size() == 1 && int(plan.size()) == planned;
                return plan_done;
            }
            if (type != "P" || fields->size() != 4 || int(plan.size()) >= planned) {
                return false;
            }
            const std::optional<HistoryKind> kind = parse_kind(fields->at(1));
            const std::optional<QString> old_path = unescape(fields->at(2));
            const std::optional<QString> new_path = unescape(fields->at(3));
            if (!kind || !old_path || !new_path) {
                return false;
            }
            plan.push_back({*old_path, *new_path, *kind});
            return true;
        }
        if (type == "D" && fields->size() == 2) {
            bool ok = false;
            const int step = fields->at(1).toInt(&ok);
            if (!ok || step < 0 || step >= planned) {
                return false;
            }
            const PlannedStep& planned_step = plan[size_t(step)];
            entries.push_back({planned_step.old_path, planned_step.new_path, true, planned_step.kind, false});
            recorded_steps.insert(step);
            return true;
        }
        if (type == "X" && fields->size() == 5) {
            const std::optional<HistoryKind> kind = parse_kind(fields->at(1));
            const std::optional<QString> old_path = unescape(fields->at(3));
            const std::optional<QString> new_path = unescape(fields->at(4));
            if (!kind || !old_path || !new_path || (fields->at(2) != "1" && fields->at(2) != "0")) {
                return false;
            }
            entries.push_back({*old_path, *new_path, fields->at(2) == "1", *kind, false});
            return true;
        }
        if (type == "U" && fields->size() == 2) {
            bool ok = false;
            const int position = fields->at(1).toInt(&ok);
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
        return false;
    }

    void read(QFile& file)
    {
        const QByteArray first = file.readLine();
        if (first != header_line) {
            bad_header = true;
            bad_line = 1;
            return;
        }
        valid_end = first.size();
        int number = 1;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine();
            ++number;
            if (!line.endsWith('\n') || !take(line)) {
                bad_line = number;
                return;
            }
            valid_end += line.size();
        }
    }
};

/// True when the directory holding `path` lists an entry spelled exactly like its name.
bool listed_exactly(const QString& path)
{
    const QFileInfo info(path);
    return info.dir()
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .contains(info.fileName(), Qt::CaseSensitive);
}

bool happened_on_disk(const PlannedStep& step)
{
    if (step.kind == HistoryKind::Copy) {
        return platform_fs::entry_exists(step.new_path);
    }
    if (platform_fs::same_entry(step.old_path, step.new_path)) {
        return listed_exactly(step.new_path); // a case-only rename on a volume that ignores case
    }
    return !platform_fs::entry_exists(step.old_path) && platform_fs::entry_exists(step.new_path);
}

/// The planned steps that took place before a run was cut short but have no record, in plan order.
///
/// Records are written right after their steps or a few hundred steps later; the steps whose records
/// were still unwritten (and the one under way) never share a path, so each of them shows on its own
/// in the file system whether it took place. The plan and the records tell which steps could have
/// run at all (their source present and their target free at that point); of those, the file system
/// shows which ones took place.
std::vector<int> unrecorded_steps_done(const RunFile& run)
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
    std::vector<int> done;
    for (int i = 0; i < int(run.plan.size()); ++i) {
        const PlannedStep& step = run.plan[size_t(i)];
        if (run.recorded_steps.contains(i) || !present.contains(step.old_path) || present.contains(step.new_path)) {
            continue;
        }
        if (happened_on_disk(step)) {
            done.push_back(i);
            if (step.kind == HistoryKind::Rename) {
                present.remove(step.old_path);
            }
            present.insert(step.new_path);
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

qint64 stamp_of(const QString& file_name)
{
    return file_name.section(QLatin1Char('-'), 0, 0).toLongLong();
}

} // namespace

HistoryJournal::HistoryJournal(const QString& path) : path_(path) {}

HistoryJournal::~HistoryJournal()
{
    end_batch();
}

QString HistoryJournal::default_path()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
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

std::optional<HistoryJournal::Batch> HistoryJournal::load()
{
    write_gathered();
    loaded_ = true;
    known_batch_ = {};
    other_file_.close();
    std::optional<Batch> newest;
    QHash<QString, qint64> sizes_read; // as they were before reading: growth since is a change
    const QStringList files = run_files();
    for (auto name = files.crbegin(); name != files.crend() && !newest; ++name) {
        const QString path = file_path(*name);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            if (file.exists()) {
                qCWarning(lc_history_journal).noquote()
                    << QStringLiteral("无法读取撤销记录 %1: %2").arg(path, file.errorString());
            }
            continue; // else dropped by another process since the listing
        }
        const qint64 size = file.size();
        RunFile run;
        run.read(file);
        file.close();
        const bool ours = *name == open_token_;

        if (!run.begun) {
            // A run's file appears only once its plan is whole, so nothing of this one can be used.
            qCWarning(lc_history_journal).noquote() << QStringLiteral("撤销记录已损坏，已删除: %1").arg(path);
            if (!ours) {
                QFile::remove(path);
            }
            continue;
        }
        sizes_read.insert(*name, size);
        if (run.bad_line > 0) {
            qCWarning(lc_history_journal).noquote()
                << QStringLiteral("撤销记录已损坏，忽略从第 %1 行起的内容: %2").arg(run.bad_line).arg(path);
            if (!ours) {
                QFile cut(path);
                if (cut.resize(run.valid_end)) {
                    sizes_read.insert(*name, run.valid_end);
                } else {
                    qCWarning(lc_history_journal).noquote()
                        << QStringLiteral("无法修复撤销记录 %1: %2").arg(path, cut.errorString());
                }
            }
        }
        const bool alive = ours || process_alive(run.pid, run.process_start);
        if (!run.plan_done) {
            if (!alive) {
                QFile::remove(path); // the plan is damaged, and without it no record can be read
                sizes_read.remove(*name);
            }
            continue;
        }
        if (!run.ended && !alive) {
            // Cut short by a crash: the steps that took place without a record, and the closing record.
            QByteArray settled;
            for (const int step : unrecorded_steps_done(run)) {
                const PlannedStep& planned = run.plan[size_t(step)];
                run.entries.push_back({planned.old_path, planned.new_path, true, planned.kind, false});
                settled += make_line({"D", QByteArray::number(step)});
            }
            settled += make_line({"E"});
            if (append(*name, settled, true)) {
                sizes_read[*name] += settled.size();
            }
            qCWarning(lc_history_journal).noquote()
                << QStringLiteral("上次运行被中断 (开始于 %1)，已按文件系统补全撤销记录")
                       .arg(run.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        }
        if (run.entries.empty()) {
            continue;
        }
        newest = Batch{*name, run.started, std::move(run.entries)};
        known_batch_ = {*name, sizes_read.value(*name)};
    }
    const QStringList now = run_files();
    known_newest_ = {};
    if (!now.isEmpty()) {
        known_newest_.name = now.last();
        known_newest_.size = sizes_read.value(now.last(), QFileInfo(file_path(now.last())).size());
    }
    return newest;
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

bool HistoryJournal::write_plan(const QString& file_name, const QByteArray& lines)
{
    // Written under another name and renamed when whole: a reader never meets half a plan, so a
    // run file that cannot be read is damaged, never one being written.
    const QString final_path = file_path(file_name);
    QString temporary = final_path;
    temporary.replace(temporary.size() - run_suffix.size(), run_suffix.size(), plan_suffix);
    QFile file(temporary);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) &&
              file.write(lines) == lines.size() && flush_to_disk(file);
    QString error = file.errorString();
    file.close();
    if (ok && !QFile::rename(temporary, final_path)) {
        ok = false;
        error = QStringLiteral("cannot rename %1").arg(temporary);
    }
    if (!ok) {
        qCWarning(lc_history_journal).noquote()
            << QStringLiteral("无法写入撤销记录 %1: %2；本次运行的撤销只在内存中保留").arg(final_path, error);
        write_failed_ = true;
        QFile::remove(temporary);
        return false;
    }
    flush_directory(path_);
    return true;
}

QString HistoryJournal::begin_batch(const std::vector<PlannedStep>& plan)
{
    end_batch();
    other_file_.close();
    if (write_failed_) {
        return {};
    }
    const qint64 pid = QCoreApplication::applicationPid();
    qint64 estimate = 256; // plain paths take about a byte a character
    for (const PlannedStep& step : plan) {
        estimate += step.old_path.size() + step.new_path.size() + 16;
    }
    QByteArray lines;
    lines.reserve(int(std::min<qint64>(estimate, 1 << 30)));
    lines += header_line;
    lines += make_line({"B", QByteArray::number(QDateTime::currentMSecsSinceEpoch()), QByteArray::number(pid),
                        process_start_time(pid), QByteArray::number(qulonglong(plan.size()))});
    for (int i = 0; i < int(plan.size()); ++i) {
        const PlannedStep& step = plan[size_t(i)];
        add_line(lines, {QByteArrayLiteral("P"), kind_code(step.kind), escape(step.old_path), escape(step.new_path)});
    }
    lines += make_line({"G"});

    // Dropping old runs is deleting their files: nothing old is read.
    QDir().mkpath(path_);
    trim(max_batches - 1, max_bytes - lines.size());

    // Later runs must sort after earlier ones even when the clock was set back meanwhile.
    const FileState newest = newest_on_disk();
    const qint64 stamp = std::max({QDateTime::currentMSecsSinceEpoch(), last_stamp_ms_ + 1,
                                   newest.name.isEmpty() ? 0 : stamp_of(newest.name) + 1});
    last_stamp_ms_ = stamp;
    const QString token =
        QStringLiteral("%1-%2").arg(stamp, 13, 10, QLatin1Char('0')).arg(QLatin1String(new_token_suffix())) +
        run_suffix;

    // The plan is on disk before the first step is taken, so a crash at any later point finds it.
    if (!write_plan(token, lines)) {
        return {};
    }
    open_token_ = token;
    open_plan_ = plan;
    open_plan_targets_.clear();
    gathered_.reserve(max_unwritten_steps * 24);
    gathered_paths_.reserve(size_t(2 * max_unwritten_steps + 2));
    gathered_folders_.reserve(64);
    if (loaded_ && newest == known_newest_) {
        known_newest_ = {token, lines.size()}; // only this object's own run appeared
    }
    return token;
}

void HistoryJournal::write_gathered()
{
    if (!gathered_.isEmpty()) {
        append(open_token_, gathered_, false);
        gathered_.resize(0); // keeps its room for the next ones
    }
    gathered_steps_ = 0;
    gathered_paths_.clear();
    gathered_folders_.clear();
    gathered_parent_ = 0;
}

int HistoryJournal::planned_index(const QString& old_path, const QString& new_path)
{
    const auto same = [&](int i) {
        return i >= 0 && i < int(open_plan_.size()) && open_plan_[size_t(i)].new_path == new_path &&
               open_plan_[size_t(i)].old_path == old_path;
    };
    if (same(announced_index_)) {
        return announced_index_;
    }
    if (open_plan_targets_.isEmpty() && !open_plan_.empty()) {
        open_plan_targets_.reserve(int(open_plan_.size()));
        for (int i = 0; i < int(open_plan_.size()); ++i) {
            open_plan_targets_.insert(open_plan_[size_t(i)].new_path, i);
        }
    }
    // A step that is not found (or whose target another step shares) is written out in full.
    const int found = open_plan_targets_.value(new_path, -1);
    return same(found) ? found : -1;
}

void HistoryJournal::about_to_change(const QString& old_path, const QString& new_path, int planned_index)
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
    announced_ = true;
    announced_index_ = planned_index;
}

void HistoryJournal::add_operation(const QString& old_path, const QString& new_path, bool success, HistoryKind kind)
{
    if (open_token_.isEmpty()) {
        begin_batch({});
    }
    const bool announced = std::exchange(announced_, false);
    const int planned = success ? planned_index(old_path, new_path) : -1;
    announced_index_ = -1;
    if (planned >= 0) {
        if (announced && !write_failed_) {
            add_line(gathered_, {QByteArrayLiteral("D"), QByteArray::number(planned)});
            if (++gathered_steps_ >= max_unwritten_steps) {
                write_gathered();
            }
            return;
        }
        write_gathered();
        append(open_token_, make_line({"D", QByteArray::number(planned)}), false);
    } else {
        // The file system cannot tell about such a step: it is written at once, after all before it.
        write_gathered();
        append(open_token_,
               make_line({"X", kind_code(kind), success ? QByteArrayLiteral("1") : QByteArrayLiteral("0"),
                          escape(old_path), escape(new_path)}),
               false);
    }
}

void HistoryJournal::mark_undone(const QString& token, int position)
{
    write_gathered();
    append(token, make_line({"U", QByteArray::number(position)}), false);
}

void HistoryJournal::end_batch()
{
    if (open_token_.isEmpty()) {
        return;
    }
    write_gathered();
    append(open_token_, make_line({"E"}), false);
    open_file_.close();
    open_token_.clear();
    open_plan_.clear();
    open_plan_targets_.clear();
}
