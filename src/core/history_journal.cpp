#include "core/history_journal.h"

#include "utils/platform_fs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <map>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

Q_LOGGING_CATEGORY(lc_history_journal, "src.core.history_journal")

namespace {

const QByteArray header_line = QByteArrayLiteral("KESTRUNE-JOURNAL 1\n");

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
quint32 line_sum(const QByteArray& body)
{
    quint32 hash = 2166136261u;
    for (const char c : body) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

QByteArray make_line(const QByteArrayList& fields)
{
    const QByteArray body = fields.join('\t');
    return body + '\t' + QByteArray::number(line_sum(body), 16).rightJustified(8, '0') + '\n';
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

#ifdef Q_OS_LINUX
/// The start time of a live process from /proc (in clock ticks since boot), or nothing for a process
/// that is gone or a zombie.
std::optional<QByteArray> linux_start_time(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray text = stat.readAll();
    // The command name in parentheses may hold spaces; the fields after it are plain.
    const int close = text.lastIndexOf(')');
    if (close < 0) {
        return std::nullopt;
    }
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    if (fields.size() < 20 || fields.at(0) == "Z" || fields.at(0) == "X") {
        return std::nullopt;
    }
    return fields.at(19);
}
#endif

#ifdef Q_OS_WIN
std::optional<QByteArray> windows_start_time(DWORD pid)
{
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) {
        return std::nullopt;
    }
    FILETIME created, exited, kernel, user;
    DWORD code = 0;
    std::optional<QByteArray> start;
    if (GetExitCodeProcess(process, &code) && code == STILL_ACTIVE &&
        GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        start = QByteArray::number((quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime);
    }
    CloseHandle(process);
    return start;
}
#endif

QByteArray process_start_time(qint64 pid)
{
#if defined(Q_OS_LINUX)
    return linux_start_time(pid).value_or(QByteArray("-"));
#elif defined(Q_OS_WIN)
    return windows_start_time(DWORD(pid)).value_or(QByteArray("-"));
#else
    Q_UNUSED(pid)
    return QByteArrayLiteral("-");
#endif
}

/// Whether the process that wrote a run still runs; a pid reused by another program does not count,
/// since its start time differs.
bool process_alive(qint64 pid, const QByteArray& start)
{
#if defined(Q_OS_LINUX)
    const std::optional<QByteArray> now = linux_start_time(pid);
    return now && *now == start;
#elif defined(Q_OS_WIN)
    const std::optional<QByteArray> now = windows_start_time(DWORD(pid));
    return now && *now == start;
#else
    Q_UNUSED(start)
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

bool flush_to_disk(QFile& file)
{
    if (!file.flush()) {
        return false;
    }
#ifdef Q_OS_WIN
    return FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(file.handle()))) != 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

QByteArray file_identity(const QString& path)
{
    const std::optional<platform_fs::FileIdentity> id = platform_fs::file_identity(path);
    if (!id) {
        return {};
    }
    return QByteArray::number(qulonglong(id->device)) + ':' + QByteArray::number(qulonglong(id->inode));
}

// ---- Reading.

/// What one pass over the journal learns about a run.
struct RunInfo
{
    QByteArray token;
    QDateTime started;
    qint64 pid = 0;
    QByteArray process_start;
    int planned = 0;    // steps announced
    int plan_lines = 0; // steps read
    bool plan_done = false;
    bool ended = false;
    int records = 0;  // completed or failed steps
    qint64 bytes = 0; // size of its lines
};

/// A run read in full.
struct RunDetail
{
    std::vector<PlannedStep> plan;
    std::vector<HistoryJournal::Entry> entries;
    QSet<int> recorded_steps;
};

class JournalScan
{
public:
    std::vector<RunInfo> runs; // in the order their first line appears
    QHash<QByteArray, int> index;
    qint64 valid_end = 0;
    int bad_line = 0; // 1-based number of the first damaged line; 0 when none
    bool bad_header = false;

    void scan(QFile& file)
    {
        const QByteArray first = file.readLine();
        if (first != header_line) {
            bad_header = !first.isEmpty();
            bad_line = bad_header ? 1 : 0;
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

private:
    bool take(const QByteArray& line)
    {
        const std::optional<QByteArrayList> fields = split_line(line.left(line.size() - 1));
        if (!fields || fields->size() < 2) {
            return false;
        }
        const QByteArray& type = fields->at(0);
        const QByteArray& token = fields->at(1);
        if (type == "B") {
            bool ok_time = false, ok_pid = false, ok_count = false;
            if (fields->size() != 6 || index.contains(token)) {
                return false;
            }
            RunInfo run;
            run.token = token;
            run.started = QDateTime::fromMSecsSinceEpoch(fields->at(2).toLongLong(&ok_time));
            run.pid = fields->at(3).toLongLong(&ok_pid);
            run.process_start = fields->at(4);
            run.planned = fields->at(5).toInt(&ok_count);
            if (!ok_time || !ok_pid || !ok_count || run.planned < 0) {
                return false;
            }
            run.bytes = line.size();
            index.insert(token, int(runs.size()));
            runs.push_back(run);
            return true;
        }
        const auto found = index.constFind(token);
        if (found == index.constEnd()) {
            return false;
        }
        RunInfo& run = runs[size_t(*found)];
        run.bytes += line.size();
        if (type == "P") {
            if (fields->size() != 5 || run.plan_done || run.plan_lines >= run.planned || !parse_kind(fields->at(2))) {
                return false;
            }
            ++run.plan_lines;
            return true;
        }
        if (type == "G") {
            if (fields->size() != 2 || run.plan_done || run.plan_lines != run.planned) {
                return false;
            }
            run.plan_done = true;
            return true;
        }
        if (!run.plan_done) {
            return false;
        }
        if (type == "D") {
            bool ok = false;
            const int step = fields->size() == 3 ? fields->at(2).toInt(&ok) : -1;
            if (!ok || step < 0 || step >= run.planned) {
                return false;
            }
            ++run.records;
            return true;
        }
        if (type == "X") {
            if (fields->size() != 6 || !parse_kind(fields->at(2)) || (fields->at(3) != "1" && fields->at(3) != "0")) {
                return false;
            }
            ++run.records;
            return true;
        }
        if (type == "U") {
            bool ok = false;
            const int position = fields->size() == 3 ? fields->at(2).toInt(&ok) : -1;
            return ok && position >= 0 && position < run.records;
        }
        if (type == "E") {
            run.ended = true;
            return fields->size() == 2;
        }
        return false;
    }
};

/// Reads the plan and records of the chosen runs (lines already checked by the scan).
std::map<QByteArray, RunDetail> read_details(QFile& file, qint64 end, const QSet<QByteArray>& tokens)
{
    std::map<QByteArray, RunDetail> details;
    for (const QByteArray& token : tokens) {
        details[token];
    }
    file.seek(0);
    file.readLine(); // header
    while (file.pos() < end) {
        const QByteArray line = file.readLine();
        const std::optional<QByteArrayList> fields = split_line(line.left(line.size() - 1));
        if (!fields || !tokens.contains(fields->at(1))) {
            continue;
        }
        RunDetail& run = details[fields->at(1)];
        const QByteArray& type = fields->at(0);
        if (type == "P") {
            run.plan.push_back({unescape(fields->at(3)).value_or(QString()),
                                unescape(fields->at(4)).value_or(QString()), *parse_kind(fields->at(2))});
        } else if (type == "D") {
            const int step = fields->at(2).toInt();
            if (step < int(run.plan.size())) {
                const PlannedStep& planned = run.plan[size_t(step)];
                run.entries.push_back({planned.old_path, planned.new_path, true, planned.kind, false});
                run.recorded_steps.insert(step);
            }
        } else if (type == "X") {
            run.entries.push_back({unescape(fields->at(4)).value_or(QString()),
                                   unescape(fields->at(5)).value_or(QString()), fields->at(3) == "1",
                                   *parse_kind(fields->at(2)), false});
        } else if (type == "U") {
            const int position = fields->at(2).toInt();
            if (position < int(run.entries.size())) {
                run.entries[size_t(position)].undone = true;
            }
        }
    }
    return details;
}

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

/// The step that was under way when a run was cut short and that did take place, if any.
///
/// Every step that completed or failed has its record, written right after it; so at most one step
/// can have taken place without one. The plan and the records tell which steps could have run at
/// all (their source present and their target free at that point); of those, the file system shows
/// which one took place.
std::optional<int> step_under_way(const RunDetail& run)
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
    for (int i = 0; i < int(run.plan.size()); ++i) {
        const PlannedStep& step = run.plan[size_t(i)];
        if (run.recorded_steps.contains(i) || !present.contains(step.old_path) || present.contains(step.new_path)) {
            continue;
        }
        if (happened_on_disk(step)) {
            return i;
        }
    }
    return std::nullopt;
}

QByteArray new_token()
{
    return QByteArray::number(QRandomGenerator::system()->generate64() & 0xffffffffffffULL, 16).rightJustified(12, '0');
}

} // namespace

HistoryJournal::HistoryJournal(const QString& path) : path_(path) {}

int HistoryJournal::trim_slack() const
{
    return std::max(1, max_batches / 10);
}

HistoryJournal::~HistoryJournal()
{
    end_batch();
}

QString HistoryJournal::default_path()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("undo_journal.txt"));
}

void HistoryJournal::remember_file_state()
{
    const QFileInfo info(path_);
    known_size_ = info.exists() ? info.size() : 0;
    known_identity_ = file_identity(path_);
}

bool HistoryJournal::changed_on_disk() const
{
    if (known_size_ < 0) {
        return true;
    }
    const QFileInfo info(path_);
    const qint64 size = info.exists() ? info.size() : 0;
    return size != known_size_ || file_identity(path_) != known_identity_;
}

std::optional<HistoryJournal::Batch> HistoryJournal::load()
{
    file_.close();
    QFile in(path_);
    if (!in.exists()) {
        remember_file_state();
        return std::nullopt;
    }
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lc_history_journal).noquote()
            << QStringLiteral("无法读取撤销记录 %1: %2").arg(path_, in.errorString());
        return std::nullopt;
    }
    JournalScan scan;
    scan.scan(in);
    const qint64 size = in.size();

    // Runs that a process left open and that process is gone: cut short by a crash.
    QSet<QByteArray> settle;
    for (const RunInfo& run : scan.runs) {
        if (run.plan_done && !run.ended && run.token != open_token_.toLatin1() &&
            !process_alive(run.pid, run.process_start)) {
            settle.insert(run.token);
        }
    }
    const auto newest_recorded =
        std::find_if(scan.runs.rbegin(), scan.runs.rend(), [](const RunInfo& run) { return run.records > 0; });
    QSet<QByteArray> wanted = settle;
    if (newest_recorded != scan.runs.rend()) {
        wanted.insert(newest_recorded->token);
    }
    std::map<QByteArray, RunDetail> details = read_details(in, scan.valid_end, wanted);
    in.close();

    if (scan.bad_line > 0) {
        if (scan.bad_header) {
            qCWarning(lc_history_journal).noquote()
                << QStringLiteral("撤销记录已损坏，无法使用，已重新开始: %1").arg(path_);
            scan.valid_end = 0;
        } else {
            qCWarning(lc_history_journal).noquote()
                << QStringLiteral("撤销记录已损坏，忽略从第 %1 行起的内容: %2").arg(scan.bad_line).arg(path_);
        }
        QFile cut(path_);
        if (!cut.resize(scan.valid_end)) {
            qCWarning(lc_history_journal).noquote()
                << QStringLiteral("无法修复撤销记录 %1: %2").arg(path_, cut.errorString());
        }
    } else if (size < scan.valid_end) {
        scan.valid_end = size;
    }

    // Settle the runs cut short: the step under way, if it took place, and the closing record.
    QHash<QByteArray, QByteArray> settled;
    for (const RunInfo& run : scan.runs) {
        if (!settle.contains(run.token)) {
            continue;
        }
        RunDetail& detail = details[run.token];
        if (const std::optional<int> step = step_under_way(detail)) {
            const PlannedStep& planned = detail.plan[size_t(*step)];
            detail.entries.push_back({planned.old_path, planned.new_path, true, planned.kind, false});
            settled[run.token] += make_line({"D", run.token, QByteArray::number(*step)});
        }
        settled[run.token] += make_line({"E", run.token});
        qCWarning(lc_history_journal).noquote()
            << QStringLiteral("上次运行被中断 (开始于 %1)，已按文件系统补全撤销记录")
                   .arg(run.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }

    // Trim: the newest runs are kept, at most max_batches of them and, beyond the newest, no more
    // than max_bytes.
    int keep_from = 0;
    if (int(scan.runs.size()) > max_batches || scan.valid_end > max_bytes) {
        qint64 bytes = 0;
        keep_from = int(scan.runs.size());
        while (keep_from > 0 && int(scan.runs.size()) - keep_from < max_batches) {
            const qint64 next = bytes + scan.runs[size_t(keep_from - 1)].bytes;
            if (next > max_bytes && keep_from < int(scan.runs.size())) {
                break;
            }
            bytes = next;
            --keep_from;
        }
    }
    // Rewriting costs a pass over the file, so it waits until a tenth more runs than kept piled up.
    const bool trim =
        keep_from > 0 && (int(scan.runs.size()) > max_batches + trim_slack() || scan.valid_end > max_bytes);
    runs_known_ = int(scan.runs.size()) - (trim ? keep_from : 0);
    bool rewritten = false;
    if (trim) {
        QSet<QByteArray> kept;
        for (int i = keep_from; i < int(scan.runs.size()); ++i) {
            kept.insert(scan.runs[size_t(i)].token);
        }
        QFile source(path_);
        QSaveFile target(path_);
        if (source.open(QIODevice::ReadOnly) && target.open(QIODevice::WriteOnly)) {
            target.write(header_line);
            source.readLine();
            while (source.pos() < scan.valid_end) {
                const QByteArray line = source.readLine();
                const std::optional<QByteArrayList> fields = split_line(line.left(line.size() - 1));
                if (fields && kept.contains(fields->at(1))) {
                    target.write(line);
                }
            }
            for (auto it = settled.constBegin(); it != settled.constEnd(); ++it) {
                if (kept.contains(it.key())) {
                    target.write(it.value());
                }
            }
            source.close();
            rewritten = target.commit();
            if (rewritten && trim) {
                qCInfo(lc_history_journal).noquote()
                    << QStringLiteral("撤销记录已精简，保留最近 %1 次运行").arg(kept.size());
            }
        }
        if (!rewritten) {
            qCWarning(lc_history_journal).noquote()
                << QStringLiteral("无法精简撤销记录 %1: %2").arg(path_, target.errorString());
        }
    }
    remember_file_state();
    if (!rewritten) {
        for (const QByteArray& lines : qAsConst(settled)) {
            append(lines, true);
        }
    }

    // The newest run with any record, now that cut-short runs may have gained one.
    for (auto run = scan.runs.rbegin(); run != scan.runs.rend(); ++run) {
        const auto detail = details.find(run->token);
        if (detail == details.end() || detail->second.entries.empty()) {
            continue;
        }
        Batch batch;
        batch.token = QString::fromLatin1(run->token);
        batch.started = run->started;
        batch.entries = std::move(detail->second.entries);
        return batch;
    }
    return std::nullopt;
}

bool HistoryJournal::open_for_append()
{
    if (file_.isOpen()) {
        return true;
    }
    QDir().mkpath(QFileInfo(path_).path());
    file_.setFileName(path_);
    // Unbuffered: each record reaches the operating system at once and survives the process.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        return false;
    }
    if (known_size_ >= 0 && file_.size() == known_size_) {
        known_identity_ = file_identity(path_); // the file may have been created just now
    }
    if (file_.size() == 0) {
        if (file_.write(header_line) != header_line.size()) {
            file_.close();
            return false;
        }
        if (known_size_ >= 0) {
            known_size_ += header_line.size();
        }
    }
    return true;
}

bool HistoryJournal::append(const QByteArray& lines, bool sync_to_disk)
{
    if (write_failed_) {
        return false;
    }
    const bool ok = open_for_append() && file_.write(lines) == lines.size() && (!sync_to_disk || flush_to_disk(file_));
    if (!ok) {
        // Records missing in the middle of a run would mislead a later undo more than no records.
        qCWarning(lc_history_journal).noquote()
            << QStringLiteral("无法写入撤销记录 %1: %2；本次运行的撤销只在内存中保留").arg(path_, file_.errorString());
        write_failed_ = true;
        file_.close();
        known_size_ = -1;
        return false;
    }
    if (known_size_ >= 0) {
        known_size_ += lines.size();
    }
    return true;
}

QString HistoryJournal::begin_batch(const std::vector<PlannedStep>& plan)
{
    end_batch();
    // Reading repairs a damaged tail before anything is appended to it, and trims old runs.
    if (changed_on_disk() || runs_known_ > max_batches + trim_slack() || known_size_ > max_bytes) {
        load();
    }
    ++runs_known_;
    const QByteArray token = new_token();
    const qint64 pid = QCoreApplication::applicationPid();
    QByteArray lines =
        make_line({"B", token, QByteArray::number(QDateTime::currentMSecsSinceEpoch()), QByteArray::number(pid),
                   process_start_time(pid), QByteArray::number(qulonglong(plan.size()))});
    open_plan_.clear();
    open_plan_.reserve(int(plan.size()));
    for (int i = 0; i < int(plan.size()); ++i) {
        const PlannedStep& step = plan[size_t(i)];
        lines += make_line({"P", token, kind_code(step.kind), escape(step.old_path), escape(step.new_path)});
        open_plan_.insert({step.old_path, step.new_path}, i);
    }
    lines += make_line({"G", token});
    // The plan is on disk before the first step is taken, so a crash at any later point finds it.
    append(lines, true);
    open_token_ = QString::fromLatin1(token);
    return open_token_;
}

void HistoryJournal::add_operation(const QString& old_path, const QString& new_path, bool success, HistoryKind kind)
{
    if (open_token_.isEmpty()) {
        begin_batch({});
    }
    const QByteArray token = open_token_.toLatin1();
    const auto planned = open_plan_.constFind({old_path, new_path});
    if (success && planned != open_plan_.constEnd()) {
        append(make_line({"D", token, QByteArray::number(*planned)}), false);
    } else {
        append(make_line({"X", token, kind_code(kind), success ? QByteArrayLiteral("1") : QByteArrayLiteral("0"),
                          escape(old_path), escape(new_path)}),
               false);
    }
}

void HistoryJournal::mark_undone(const QString& token, int position)
{
    append(make_line({"U", token.toLatin1(), QByteArray::number(position)}), false);
}

void HistoryJournal::end_batch()
{
    if (open_token_.isEmpty()) {
        return;
    }
    append(make_line({"E", open_token_.toLatin1()}), false);
    open_token_.clear();
    open_plan_.clear();
}
