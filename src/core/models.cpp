/*
 * Implements the listed-item model and the rule set. FileItem keeps its rarely set texts in a
 * shared, copy-on-write details block. The block is made on the first write that needs it and
 * dropped once all three fields are empty, so most items hold only a null pointer. A relative path
 * equal to the name is kept as a flag. Completion fills an empty new name and, for constructed
 * items, reads times and size from the file system. All extension helpers split through
 * extension_start. RenameRules maps member names to its twelve records and lists the enabled ones
 * in pipeline_order.
 */
#include "core/models.h"

#include "core/file_stamp.h"
#include "core/local_time.h"

#include <QDir>

#include <algorithm>

// Scans back to the last dot and returns its index, or the name's length when there is no dot or
// only dots precede it. Example: "a.tar.gz" gives 5, "." gives 1 (its length), and "file." gives
// 4, so that name's extension is the lone dot.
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
    // With no extension, the whole name is the base and the extension stays empty.
    if (dot == name.size()) {
        return {name, {}};
    }
    return {name.left(dot), name.mid(dot)};
}

FileItem::FileItem(const ItemPath& original_path, const QString& original_name, const QString& new_name, qint64 size,
                   const ItemTime& created_time, const ItemTime& modified_time, const ItemTime& accessed_time,
                   bool selected, ItemStatus status, bool is_dir, const QString& relative_path)
    : original_path(original_path), original_name(original_name), new_name(new_name), size(size),
      created_time(created_time), modified_time(modified_time), accessed_time(accessed_time), status(status),
      selected(selected), is_dir(is_dir)
{
    // set_relative_path compares against original_name, which the initializer list has already
    // set.
    set_relative_path(relative_path);
    // Reads the file's stamp. An empty new_name becomes the original name.
    complete(true);
}

FileItem FileItem::with_status(const ItemPath& original_path, const QString& original_name, bool is_dir, qint64 size,
                               const ItemTime& created_time, const ItemTime& modified_time,
                               const ItemTime& accessed_time, const QString& relative_path)
{
    FileItem item;
    item.original_path = original_path;
    item.original_name = original_name;
    item.is_dir = is_dir;
    // A folder's size is kept at zero, whatever the caller passed.
    item.size = is_dir ? 0 : size;
    item.created_time = created_time;
    item.modified_time = modified_time;
    item.accessed_time = accessed_time;
    item.set_relative_path(relative_path);
    // Nothing is read from the file system, so the caller's times stay as given, even when absent.
    item.complete(false);
    return item;
}

const QString& FileItem::empty_text()
{
    // One shared empty string lets the accessors return a reference when there are no details.
    static const QString empty;
    return empty;
}

void FileItem::set_relative_path(const QString& path)
{
    relative_path_is_name_ = !path.isEmpty() && path == original_name;
    if (relative_path_is_name_ || path.isEmpty()) {
        // Reading through constData avoids detaching a block shared with copies of the item when
        // there is nothing to clear.
        const FileItemDetails* details = details_.constData();
        if (details && !details->relative_path.isEmpty()) {
            // This non-const access detaches a shared block before clearing it.
            details_->relative_path.clear();
            drop_empty_details();
        }
        return;
    }
    if (!details_) {
        details_ = new FileItemDetails;
    }
    details_->relative_path = path;
}

const QVariantMap& FileItem::exif_data() const
{
    static const QVariantMap empty;
    return details_ ? details_->exif_data : empty;
}

void FileItem::set_exif_data(QVariantMap data)
{
    if (!details_) {
        // Empty data on an item without details creates nothing.
        if (data.isEmpty()) {
            return;
        }
        details_ = new FileItemDetails;
    }
    details_->exif_data = std::move(data);
    // Storing empty data may leave every field empty, in which case the block is dropped.
    drop_empty_details();
}

void FileItem::set_problem_detail(const QString& detail)
{
    if (!details_) {
        // A first detail creates the block even when the text is empty. drop_empty_details then
        // removes it again.
        details_ = new FileItemDetails;
    } else if (details_.constData()->problem_detail == detail) {
        return; // nothing to write: the details stay shared with the copies of the item
    }
    details_->problem_detail = detail;
    drop_empty_details();
}

void FileItem::drop_empty_details()
{
    const FileItemDetails* details = details_.constData();
    if (details && details->problem_detail.isEmpty() && details->relative_path.isEmpty() &&
        details->exif_data.isEmpty()) {
        // Releases only this item's reference. Copies that share the block keep theirs.
        details_ = nullptr;
    }
}

void FileItem::complete(bool read_status)
{
    if (new_name.isEmpty()) {
        new_name = original_name;
    }
    if (!read_status) {
        return;
    }
    // With no stamp, the times and size keep what the constructor received.
    const std::optional<FileStamp> stamp = read_file_stamp(original_path);
    if (!stamp) {
        return;
    }
    // The system's local-time function converts every time, 1970-01-01 00:00 UTC (a common time
    // in archives) included; QFileInfo takes that one for "no time".
    const auto local = [](const FileTime& time) {
        const std::optional<qint64> msecs = time.msecs();
        // Uses the uncached offset at that very instant. An absent time gives a default ItemTime.
        return msecs ? ItemTime::at_offset(*msecs, LocalTimeConverter::offset_at_msecs(*msecs)) : ItemTime();
    };
    // Only the times the caller left invalid are filled in.
    if (!created_time.isValid()) {
        created_time = local(stamp->created);
    }
    if (!modified_time.isValid()) {
        modified_time = local(stamp->modified);
    }
    if (!accessed_time.isValid()) {
        accessed_time = local(stamp->accessed);
    }
    // A folder keeps the size it was given.
    if (!is_folder()) {
        size = stamp->size;
    }
}

namespace {

bool is_ascii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

bool is_ascii_upper(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}

} // namespace

QString FileItem::extension() const
{
    const int dot = extension_start(original_name);
    return dot == original_name.size() ? QString() : original_name.mid(dot).toLower();
}

bool FileItem::extension_is_lower() const
{
    // The tail starts at the extension's dot, or is empty when there is none. An empty tail counts
    // as lower case.
    const QStringView tail = QStringView(original_name).mid(extension_start(original_name));
    // An ASCII tail is checked without building a lowered copy.
    if (is_ascii(tail)) {
        return std::none_of(tail.begin(), tail.end(), is_ascii_upper);
    }
    // Other text is compared with its full lowering.
    return tail == tail.toString().toLower();
}

void FileItem::append_extension(QString& name) const
{
    const QStringView tail = QStringView(original_name).mid(extension_start(original_name));
    if (tail.isEmpty()) {
        return;
    }
    if (!is_ascii(tail)) {
        // Outside ASCII the text's own lowering decides; a few letters lower to two code units.
        name.append(tail.toString().toLower());
        return;
    }
    // Example: tail ".JPG" appended to "x" gives "x.jpg", with letters lowered in place after the
    // copy.
    const int at = name.size();
    name.append(tail.data(), int(tail.size()));
    // Pointers are taken after the append, because the append may reallocate the buffer.
    for (QChar *c = name.data() + at, *end = name.data() + name.size(); c != end; ++c) {
        if (is_ascii_upper(*c)) {
            *c = QChar(c->unicode() + ('a' - 'A'));
        }
    }
}

QString FileItem::name_without_extension() const
{
    // A folder's name is returned whole, although extension() splits folder names too.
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
    const QString& kept = original_path.folder_text();
    const int slash = kept.lastIndexOf(QLatin1Char('/'));
    // Example: kept "/a/b.txt" gives "/a", "/b.txt" gives "/", and "b.txt" gives ".", which makes
    // the result the new name alone.
    const QStringView dir = slash < 0    ? QStringView(u".")
                            : slash == 0 ? QStringView(kept).left(1)
                                         : QStringView(kept).left(slash);
    if (dir.isEmpty() || dir == QLatin1String(".")) {
        return new_name;
    }
    QString path;
    path.reserve(int(dir.size()) + 1 + new_name.size());
    path.append(dir);
    // A root "/" already ends in a slash, so none is added.
    if (!dir.endsWith(QLatin1Char('/'))) {
        path.append(QLatin1Char('/'));
    }
    path.append(new_name);
    return path;
}

const QStringList& RenameRules::pipeline_order()
{
    // Built once, on the first call, as a function-local static. After sorting, "case" comes first
    // and "swap" last.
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
    // Reuses the non-const lookup, which only returns an address and changes nothing.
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
    // Every name in pipeline_order is matched above, so get_enabled_rules gets a record for each
    // one.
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

// Assigning a new object restores each record's constructor defaults, including enabled being
// false.
void RenameRules::reset()
{
    *this = RenameRules();
}
