#include "core/models.h"

#include "core/history_journal.h"
#include "core/local_time.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <iterator>

int extension_start(QStringView name)
{
    const QChar* const begin = name.data();
    const QChar* p = begin + name.size();
    while (p > begin && *(p - 1) != QLatin1Char('.')) {
        --p;
    }
    if (p == begin) {
        return int(name.size()); // no dot
    }
    const int dot = int(p - begin) - 1;
    // Leading dots are no split point: ".profile" and "..notes" have no extension.
    for (int i = 0; i < dot; ++i) {
        if (begin[i] != QLatin1Char('.')) {
            return dot;
        }
    }
    return int(name.size());
}

NameSplit split_extension(const QString& name)
{
    const int dot = extension_start(name);
    if (dot == name.size()) {
        return {name, {}};
    }
    return {name.left(dot), name.mid(dot)};
}

FileItem::FileItem(const QString& original_path, const QString& original_name, const QString& new_name,
                   const QString& file_type, const QString& extension, qint64 size, const QDateTime& created_time,
                   const QDateTime& modified_time, const QDateTime& accessed_time, bool selected, ItemStatus status,
                   bool is_dir, const QString& relative_path)
    : original_path(original_path), original_name(original_name), new_name(new_name), file_type(file_type),
      extension(extension), size(size), created_time(created_time), modified_time(modified_time),
      accessed_time(accessed_time), selected(selected), status(status), is_dir(is_dir), relative_path(relative_path)
{
    complete(true);
}

FileItem FileItem::with_status(const QString& original_path, const QString& original_name, bool is_dir, qint64 size,
                               const QDateTime& created_time, const QDateTime& modified_time,
                               const QDateTime& accessed_time, const QString& relative_path)
{
    FileItem item;
    item.original_path = original_path;
    item.original_name = original_name;
    item.is_dir = is_dir;
    item.size = is_dir ? 0 : size;
    item.created_time = created_time;
    item.modified_time = modified_time;
    item.accessed_time = accessed_time;
    item.relative_path = relative_path;
    item.complete(false);
    return item;
}

void FileItem::complete(bool read_status)
{
    if (new_name.isEmpty()) {
        new_name = original_name;
    }
    if (extension.isEmpty() && original_name.contains(QLatin1Char('.'))) {
        extension = split_extension(original_name).extension.toLower();
    }
    if (file_type.isEmpty()) {
        file_type = is_dir ? QStringLiteral("folder") : QStringLiteral("file");
    }
    if (!read_status) {
        return;
    }
    const QFileInfo info(original_path);
    if (!info.exists()) {
        return;
    }
    // On Windows the platform's "ctime" is the creation time; elsewhere it is the last status change.
#ifdef Q_OS_WIN
    const QDateTime ctime = info.birthTime();
#else
    const QDateTime ctime = info.metadataChangeTime();
#endif
    if (!created_time.isValid() && ctime.isValid()) {
        created_time = ctime;
    }
    if (!modified_time.isValid()) {
        modified_time = info.lastModified();
    }
    if (!accessed_time.isValid()) {
        accessed_time = info.lastRead();
    }
    if (!is_folder()) {
        size = info.size();
    }
}

QString FileItem::name_without_extension() const
{
    if (is_folder()) {
        return original_name;
    }
    return split_extension(original_name).base;
}

QString FileItem::new_name_without_extension() const
{
    if (is_folder()) {
        return new_name;
    }
    return split_extension(new_name).base;
}

QString FileItem::get_full_new_path() const
{
    // The folder as QFileInfo::path() gives it, without building a QFileInfo for every item.
    const int slash = original_path.lastIndexOf(QLatin1Char('/'));
    const QStringView dir = slash < 0    ? QStringView(u".")
                            : slash == 0 ? QStringView(original_path).left(1)
                                         : QStringView(original_path).left(slash);
    if (dir.isEmpty() || dir == QLatin1String(".")) {
        return new_name;
    }
    QString path;
    path.reserve(int(dir.size()) + 1 + new_name.size());
    path.append(dir);
    if (!dir.endsWith(QLatin1Char('/'))) {
        path.append(QLatin1Char('/'));
    }
    path.append(new_name);
    return path;
}

const QStringList& RenameRules::pipeline_order()
{
    static const QStringList order = [] {
        QStringList names = {
            QStringLiteral("replace"),      QStringLiteral("prefix_suffix"),  QStringLiteral("delete"),
            QStringLiteral("case"),         QStringLiteral("numbering"),      QStringLiteral("datetime"),
            QStringLiteral("char_clean"),   QStringLiteral("chinese_number"), QStringLiteral("exif"),
            QStringLiteral("excel_import"), QStringLiteral("new_name"),       QStringLiteral("swap")};
        // The pipeline applies the members in ascending code-point order of their names.
        std::sort(names.begin(), names.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseSensitive) < 0; });
        return names;
    }();
    return order;
}

const RenameRule* RenameRules::rule(const QString& member) const
{
    return const_cast<RenameRules*>(this)->rule(member);
}

RenameRule* RenameRules::rule(const QString& member)
{
    if (member == QLatin1String("replace"))
        return &replace;
    if (member == QLatin1String("prefix_suffix"))
        return &prefix_suffix;
    if (member == QLatin1String("delete"))
        return &delete_;
    if (member == QLatin1String("case"))
        return &case_;
    if (member == QLatin1String("numbering"))
        return &numbering;
    if (member == QLatin1String("datetime"))
        return &datetime;
    if (member == QLatin1String("char_clean"))
        return &char_clean;
    if (member == QLatin1String("chinese_number"))
        return &chinese_number;
    if (member == QLatin1String("exif"))
        return &exif;
    if (member == QLatin1String("excel_import"))
        return &excel_import;
    if (member == QLatin1String("new_name"))
        return &new_name;
    if (member == QLatin1String("swap"))
        return &swap;
    return nullptr;
}

QList<QPair<QString, const RenameRule*>> RenameRules::get_enabled_rules() const
{
    QList<QPair<QString, const RenameRule*>> enabled;
    for (const QString& member : pipeline_order()) {
        const RenameRule* record = rule(member);
        if (record->enabled) {
            enabled.append({member, record});
        }
    }
    return enabled;
}

void RenameRules::reset()
{
    *this = RenameRules();
}

namespace {

QString& default_journal_path()
{
    static QString path;
    return path;
}

// A run records one entry per step; a full time-zone conversion for each would cost more than the
// rename itself.
LocalTimeConverter& entry_clock()
{
    static LocalTimeConverter clock;
    return clock;
}

} // namespace

RenameHistory::RenameHistory()
{
    use_journal(default_journal_path());
}

RenameHistory::~RenameHistory() = default;

void RenameHistory::set_default_journal(const QString& path)
{
    default_journal_path() = path;
}

void RenameHistory::use_journal(const QString& path)
{
    journal_.reset(path.isEmpty() ? nullptr : new HistoryJournal(path));
    journal_tokens_.clear();
}

qint64 RenameHistory::begin_batch(const std::vector<PlannedStep>& plan)
{
    entry_clock() = LocalTimeConverter(); // a change of time zone since the last run counts
    current_batch_ = next_batch_++;
    operations.reserve(operations.size() + plan.size());
    if (journal_) {
        journal_->max_batches = max_history;
        journal_tokens_.insert(current_batch_, journal_->begin_batch(plan));
    }
    return current_batch_;
}

void RenameHistory::end_batch()
{
    if (journal_) {
        journal_->end_batch();
    }
    current_batch_ = 0;
}

void RenameHistory::about_to_change(const QString& old_path, const QString& new_path, int planned_index)
{
    if (journal_ && current_batch_ != 0) {
        journal_->about_to_change(old_path, new_path, planned_index);
    }
}

void RenameHistory::add_operation(const QString& old_path, const QString& new_path, bool success, HistoryKind kind)
{
    if (current_batch_ == 0) {
        begin_batch();
    }
    // Only a run that appears for the first time can push the oldest one out.
    const bool new_run = operations.empty() || operations.back().batch != current_batch_;
    operations.push_back({old_path, new_path, success, entry_clock().from_msecs(QDateTime::currentMSecsSinceEpoch()),
                          current_batch_, kind});
    if (journal_) {
        journal_->add_operation(old_path, new_path, success, kind);
    }
    if (new_run) {
        trim();
    }
}

void RenameHistory::trim()
{
    // Keep the newest max_history runs; entries are in recording order, so runs are contiguous.
    int runs = 0;
    qint64 last = -1;
    for (auto it = operations.rbegin(); it != operations.rend(); ++it) {
        if (it->batch != last) {
            last = it->batch;
            if (++runs > max_history) {
                operations.erase(operations.begin(), it.base());
                return;
            }
        }
    }
}

void RenameHistory::read_journal()
{
    journal_->max_batches = max_history;
    std::optional<HistoryJournal::Batch> newest = journal_->load();
    if (!newest) {
        return; // nothing on disk: the runs of this session, if any, stay as they are
    }
    // The journal holds every run of this session too, so the newest run on disk replaces memory.
    operations.clear();
    journal_tokens_.clear();
    const qint64 batch = next_batch_++;
    journal_tokens_.insert(batch, newest->token);
    for (HistoryJournal::Entry& e : newest->entries) {
        operations.push_back(
            {std::move(e.old_path), std::move(e.new_path), e.success, newest->started, batch, e.kind, e.undone});
    }
}

QList<HistoryPair> RenameHistory::get_last_batch()
{
    if (journal_ && journal_->writable() && journal_->changed_on_disk()) {
        read_journal();
    }
    QList<HistoryPair> pairs;
    if (operations.empty()) {
        return pairs;
    }
    const qint64 batch = operations.back().batch;
    auto first = operations.end();
    while (first != operations.begin() && std::prev(first)->batch == batch) {
        --first;
    }
    for (auto it = first; it != operations.end(); ++it) {
        pairs.append({it->old_path, it->new_path, it->success, it->kind, it->undone});
    }
    return pairs;
}

void RenameHistory::mark_undone(int position)
{
    if (operations.empty() || position < 0) {
        return;
    }
    // Run numbers only grow along the list, so the newest run starts where they reach its number.
    const auto first = std::lower_bound(operations.begin(), operations.end(), operations.back().batch,
                                        [](const HistoryEntry& e, qint64 batch) { return e.batch < batch; });
    if (position < std::distance(first, operations.end())) {
        (first + position)->undone = true;
        if (journal_ && journal_tokens_.contains(first->batch)) {
            journal_->mark_undone(journal_tokens_.value(first->batch), position);
        }
    }
}

void RenameHistory::clear()
{
    operations.clear();
    current_batch_ = 0;
}
