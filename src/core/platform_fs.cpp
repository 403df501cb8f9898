#include "core/platform_fs.h"

#include "core/text_normalize.h"
#include "platform/fs.h"

#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

namespace platform_fs {

namespace {

FsResult failure(FsStatus status, const QString& message)
{
    FsResult result;
    result.status = status;
    result.message = message;
    return result;
}

FsResult from_platform(const platform::Result& result)
{
    if (result.ok()) {
        return {};
    }
    return failure(result.status, QString::fromUtf8(result.message.data(), int(result.message.size())));
}

// A folder copy goes on past failing entries; the item then shows the first few of them.
QString summarise(const std::vector<platform::CopyProblem>& problems)
{
    const size_t shown = 5;
    QStringList texts;
    for (size_t i = 0; i < problems.size() && i < shown; ++i) {
        texts.append(from_native(problems[i].path) + QStringLiteral(": ") +
                     QString::fromUtf8(problems[i].message.data(), int(problems[i].message.size())));
    }
    QString text = texts.join(QStringLiteral("; "));
    if (problems.size() > shown) {
        text += QStringLiteral(" 等 %1 处错误").arg(problems.size());
    }
    return text;
}

int last_slash(QStringView path)
{
    return int(path.lastIndexOf(QLatin1Char('/')));
}

// Some file systems resolve a case variant of a name to the entry itself, so the new spelling is
// reached through a temporary name; each step still refuses to replace anything.
FsResult rename_via_temporary(const QString& from, const QString& to, const QString& via)
{
    const int slash = last_slash(from);
    const QString dir = slash < 0 ? QStringLiteral(".") : from.left(slash);
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The caller's name first: its journal knows it.
        const QString temporary = attempt == 0 && !via.isEmpty()
                                      ? via
                                      : dir + QStringLiteral("/.kestrune-case-%1")
                                                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const FsResult first = from_platform(platform::rename_no_replace(to_native(from), to_native(temporary)));
        if (first.status == FsStatus::Exists) {
            continue;
        }
        if (!first.ok()) {
            return first;
        }
        const FsResult second = from_platform(platform::rename_no_replace(to_native(temporary), to_native(to)));
        if (!second.ok()) {
            platform::rename_no_replace(to_native(temporary), to_native(from));
        }
        return second;
    }
    return failure(FsStatus::Failed, QStringLiteral("无法找到可用的临时名称"));
}

constexpr size_t fnv_offset = 1469598103934665603ULL;
constexpr size_t fnv_prime = 1099511628211ULL;

/// Hashes of a name, as spelt and with every code point case-folded, made without building texts.
struct NameHashes
{
    size_t spelt = fnv_offset;
    size_t folded = fnv_offset;

    void add(uint code_point)
    {
        spelt = (spelt ^ code_point) * fnv_prime;
        folded = (folded ^ folded_code_point(code_point)) * fnv_prime;
    }

    static uint folded_code_point(uint code_point)
    {
        if (code_point < 0x80) {
            return code_point >= 'A' && code_point <= 'Z' ? code_point + ('a' - 'A') : code_point;
        }
        return is_caseless_ideograph(code_point) ? code_point : QChar::toCaseFolded(code_point);
    }
};

NameHashes hashes_of(QStringView name)
{
    NameHashes h;
    for (qsizetype i = 0; i < name.size(); ++i) {
        uint c = name.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(ushort(c), name.at(++i).unicode());
        }
        h.add(c);
    }
    return h;
}

/// The same hashes for a name as the file system spells it (plain ASCII needs no decoding).
NameHashes hashes_of(platform::NativeView native)
{
    NameHashes h;
    for (const auto c : native) {
        if (static_cast<std::make_unsigned_t<platform::NativeChar>>(c) >= 0x80) {
            return hashes_of(from_native(native));
        }
    }
    for (const auto c : native) {
        h.add(static_cast<uint>(c));
    }
    return h;
}

/// A hash kept in a listing: half the room of a full one, for a few more targets looked up.
quint32 kept_hash(size_t hash)
{
    return quint32(quint64(hash) ^ (quint64(hash) >> 32));
}

bool holds(const std::vector<quint32>& sorted, size_t hash)
{
    return std::binary_search(sorted.begin(), sorted.end(), kept_hash(hash));
}

// Tells from the folder listing whether a case variant `target_name` can only be `source_name`:
// no entry is spelt exactly `target_name`, and no other entry matches it apart from case.
bool listing_confirms(const QString& dir, const QString& source_name, const QString& target_name)
{
    platform::Folder folder;
    if (!folder.open(to_native(dir))) {
        return false;
    }
    bool seen_source = false;
    while (folder.next()) {
        const QString name = from_native(folder.name());
        if (name == source_name) {
            seen_source = true;
        } else if (name.compare(target_name, Qt::CaseInsensitive) == 0) {
            return false;
        }
    }
    return seen_source && folder.error().ok();
}

} // namespace

bool FolderListing::target_is_free(QStringView source_name, QStringView target_name) const
{
    if (!listed_ || target_name.contains(QLatin1Char('/')) || target_name == QLatin1String(".") ||
        target_name == QLatin1String("..")) {
        return false;
    }
    const NameHashes target = hashes_of(target_name);
    if (holds(names_, target.spelt)) {
        return false;
    }
    const auto variants = std::equal_range(folded_.begin(), folded_.end(), kept_hash(target.folded));
    if (variants.first == variants.second) {
        return true;
    }
    // The only case variant is the source itself: the target is free where case matters, and is the
    // source itself where it does not; either way no other entry is met.
    return variants.second - variants.first == 1 && holds(names_, hashes_of(source_name).spelt) &&
           source_name.compare(target_name, Qt::CaseInsensitive) == 0;
}

std::vector<bool> surely_free_targets(const std::vector<NameQuery>& queries, size_t min_per_folder,
                                      FolderListings* listings)
{
    std::vector<bool> result(queries.size(), false);
    for (size_t begin = 0; begin < queries.size();) {
        const QStringView folder = queries[begin].folder;
        size_t end = begin + 1;
        while (end < queries.size() && queries[end].folder == folder) {
            ++end;
        }
        if (!folder.isEmpty()) {
            const bool many = end - begin >= min_per_folder;
            std::shared_ptr<const FolderListing> listing;
            if (listings != nullptr) {
                const QString dir = folder.toString();
                listing = many ? listings->listing(dir) : listings->kept(dir);
            } else if (many) {
                listing = std::make_shared<const FolderListing>(folder.toString());
            }
            for (size_t i = begin; listing && i < end; ++i) {
                result[i] = listing->target_is_free(queries[i].source_name, queries[i].target_name);
            }
        }
        begin = end;
    }
    return result;
}

std::shared_ptr<const FolderListing> FolderListings::listing(const QString& dir)
{
    if (auto known = kept(dir)) {
        return known;
    }
    // Listed outside the lock: another thread may list another folder meanwhile.
    auto made = std::make_shared<const FolderListing>(dir);
    const std::lock_guard<std::mutex> lock(mutex_);
    unread_.remove(dir);
    return *by_folder_.insert(dir, by_folder_.value(dir, made));
}

std::shared_ptr<const FolderListing> FolderListings::kept(const QString& dir)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto known = by_folder_.constFind(dir);
    if (known != by_folder_.cend()) {
        return *known;
    }
    const auto unread = unread_.find(dir);
    if (unread == unread_.end()) {
        return nullptr;
    }
    // Read under the lock: a folder's names take little time, and each is read once.
    const QStringList names = std::move(*unread);
    unread_.erase(unread);
    auto listing = std::make_shared<const FolderListing>(std::vector<QStringView>(names.cbegin(), names.cend()));
    by_folder_.insert(dir, listing);
    return listing;
}

void FolderListings::keep(const QString& dir, QStringList names)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!by_folder_.contains(dir) && !unread_.contains(dir)) {
        unread_.insert(dir, std::move(names));
    }
}

bool entry_exists(const QString& path)
{
    return platform::entry_exists(to_native(path));
}

std::optional<FileIdentity> file_identity(const QString& path)
{
    const auto status = platform::status_of(to_native(path), false);
    return status ? std::optional<FileIdentity>(status->identity) : std::nullopt;
}

bool same_entry(const QString& a, const QString& b)
{
    if (a == b) {
        return true;
    }
    const auto ia = file_identity(a);
    const auto ib = file_identity(b);
    return ia && ib && *ia == *ib;
}

bool names_own_entry(const QString& source, const QString& target)
{
    if (source == target) {
        return true;
    }
    const int s_slash = last_slash(source);
    const int t_slash = last_slash(target);
    if (s_slash != t_slash || QStringView(source).left(s_slash) != QStringView(target).left(t_slash)) {
        return false;
    }
    const QString source_name = source.mid(s_slash + 1);
    const QString target_name = target.mid(t_slash + 1);
    if (source_name.compare(target_name, Qt::CaseInsensitive) != 0) {
        return false;
    }
    const auto s = platform::status_of(to_native(source), false);
    const auto t = platform::status_of(to_native(target), false);
    if (!s || !t || s->identity.device != t->identity.device) {
        return false;
    }
    const QString dir = s_slash < 0 ? QStringLiteral(".") : s_slash == 0 ? QStringLiteral("/") : source.left(s_slash);
    if (s->identity.inode == t->identity.inode) {
        // One identity, but a file with several hard links may be reached through another name.
        return s->kind == platform::Kind::Folder || s->links <= 1 || listing_confirms(dir, source_name, target_name);
    }
    // FUSE file systems may hand out a fresh inode number for every spelling of one name.
    if (s->kind == t->kind && s->mode == t->mode && s->size == t->size && s->modified == t->modified) {
        return listing_confirms(dir, source_name, target_name);
    }
    return false;
}

FolderListing::FolderListing(const QString& dir)
{
    platform::Folder folder;
    if (!folder.open(to_native(dir))) {
        return;
    }
    while (folder.next()) {
        const NameHashes h = hashes_of(folder.name());
        names_.push_back(kept_hash(h.spelt));
        folded_.push_back(kept_hash(h.folded));
    }
    listed_ = folder.error().ok(); // a listing cut short by an error proves nothing
    std::sort(names_.begin(), names_.end());
    std::sort(folded_.begin(), folded_.end());
}

FolderListing::FolderListing(const std::vector<QStringView>& names)
{
    names_.reserve(names.size());
    folded_.reserve(names.size());
    for (const QStringView name : names) {
        const NameHashes h = hashes_of(name);
        names_.push_back(kept_hash(h.spelt));
        folded_.push_back(kept_hash(h.folded));
    }
    listed_ = true;
    std::sort(names_.begin(), names_.end());
    std::sort(folded_.begin(), folded_.end());
}

FsResult rename_no_replace(const QString& from, const QString& to, const QString& via)
{
    FsResult result = from_platform(platform::rename_no_replace(to_native(from), to_native(to)));
    if (result.status == FsStatus::Exists && from != to && names_own_entry(from, to)) {
        return rename_via_temporary(from, to, via);
    }
    return result;
}

void BatchRenamer::forget()
{
    handle_.close();
    folder_.clear();
}

void BatchRenamer::forget_if_moved(const QString& from)
{
    if (!folder_.isEmpty() && folder_.startsWith(from) &&
        (folder_.size() == from.size() || folder_.at(from.size()) == QLatin1Char('/'))) {
        forget();
    }
}

std::optional<platform::Result> BatchRenamer::rename_in_folder(QStringView folder, QStringView from_name,
                                                               QStringView to_name)
{
    if (!handle_.is_open() || QStringView(folder_) != folder) {
        forget();
        folder_ = folder.toString();
        if (!handle_.open(to_native(folder_))) {
            folder_.clear();
        }
    }
    if (!handle_.is_open()) {
        return std::nullopt;
    }
    to_native(from_name, from_name_);
    to_native(to_name, to_name_);
    const platform::Result done = handle_.rename(from_name_, to_name_);
    // A taken name may be the entry's own in another letter case, which the full routine knows how
    // to handle; a file system without the no-replace flag is renamed by path.
    if (done.status != platform::Status::Exists && !handle_.usable()) {
        return std::nullopt;
    }
    return done;
}

FsResult BatchRenamer::rename(const ItemPath& from, const ItemPath& to, const ItemPath& via)
{
    const QString& folder = from.folder_part();
    if (handle_.usable() && folder.size() > 1 && folder == to.folder_part() && !holds_separator(from.name_part()) &&
        !holds_separator(to.name_part())) {
        const std::optional<platform::Result> done =
            rename_in_folder(QStringView(folder).chopped(1), from.name_part(), to.name_part());
        // An entry inside the open folder is not the folder or one above it: the handle stays.
        if (done && (done->status != platform::Status::Exists || !names_own_entry(from.text(), to.text()))) {
            return from_platform(*done);
        }
    }
    return rename(from.text(), to.text(), via.text());
}

FsResult BatchRenamer::rename(const QString& from, const QString& to, const QString& via)
{
    const int slash = last_slash(from);
    if (handle_.usable() && slash > 0 && last_slash(to) == slash &&
        QStringView(from).left(slash) == QStringView(to).left(slash)) {
        const std::optional<platform::Result> done = rename_in_folder(
            QStringView(from).left(slash), QStringView(from).mid(slash + 1), QStringView(to).mid(slash + 1));
        if (done && done->status != platform::Status::Exists) {
            if (done->ok()) {
                forget_if_moved(from);
            }
            return from_platform(*done);
        }
        if (done && !names_own_entry(from, to)) {
            return from_platform(*done);
        }
    }
    const FsResult result = rename_no_replace(from, to, via);
    if (result.ok()) {
        forget_if_moved(from);
    }
    return result;
}

FsResult copy_file(const QString& from, const QString& to)
{
    return from_platform(platform::copy_file(to_native(from), to_native(to)));
}

FsResult copy_folder(const QString& from, const QString& to)
{
    const platform::FolderCopyResult copied = platform::copy_folder(to_native(from), to_native(to));
    if (!copied.problems.empty()) {
        return failure(FsStatus::Failed, summarise(copied.problems));
    }
    return from_platform(copied.result);
}

FsResult move_to_trash(const QString& path)
{
    const platform::Result result = platform::move_to_trash(to_native(path));
    if (result.status == FsStatus::NoTrash) {
        return failure(FsStatus::Failed, QStringLiteral("没有可用的回收站"));
    }
    return from_platform(result);
}

} // namespace platform_fs
