#include "core/rename_engine.h"

#include "core/batch_plan.h"
#include "core/engine_log.h"
#include "core/exif_cache.h"
#include "core/name_limits.h"
#include "core/native_name.h"
#include "core/platform_fs.h"
#include "core/rule_options.h"
#include "core/text_order.h"
#include "core/text_room.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <functional>
#include <system_error>
#include <thread>

Q_LOGGING_CATEGORY(lc_rename_engine, "src.core.rename_engine")

namespace {

/// native_name::has_undecodable of the whole path, read part by part: a folder part ends with a
/// separator, so no pair of characters that the check looks at spans the two.
bool path_undecodable(const ItemPath& path)
{
    return native_name::has_undecodable(path.folder_part()) || native_name::has_undecodable(path.name_part());
}

} // namespace

RenameEngine::RenameEngine() : exif_cache_(std::make_unique<ExifCache>()) {}

RenameEngine::~RenameEngine() = default;

const QString& RenameEngine::ILLEGAL_CHARS()
{
    static const QString chars = [] {
        QString s = QStringLiteral("<>:\"|?*");
        for (ushort c = 0; c < 0x20; ++c) {
            s.append(QChar(c));
        }
        return s;
    }();
    return chars;
}

bool RenameEngine::is_illegal_char(QChar c)
{
    const ushort u = c.unicode();
    return u < 0x20 || u == '<' || u == '>' || u == ':' || u == '"' || u == '|' || u == '?' || u == '*';
}

const QStringList& RenameEngine::RESERVED_NAMES()
{
    static const QStringList names = [] {
        QStringList n = {QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"), QStringLiteral("NUL")};
        for (int i = 1; i <= 9; ++i) {
            n.append(QStringLiteral("COM%1").arg(i));
        }
        for (int i = 1; i <= 9; ++i) {
            n.append(QStringLiteral("LPT%1").arg(i));
        }
        return n;
    }();
    return names;
}

const QString& RenameEngine::DELETE_EXTENSION_MARKER()
{
    static const QString marker = QStringLiteral("__DELETE_EXTENSION__");
    return marker;
}

QString RenameEngine::apply_step(const QString& member, const RenameRule* record, QString name, const FileItem& item,
                                 int index, bool& extension_attached)
{
    // Dispatch by member name; the records are the rule set's own, so the static casts are exact.
    if (member == QLatin1String("case")) {
        return _apply_case(name, *static_cast<const CaseRule*>(record));
    }
    if (member == QLatin1String("char_clean")) {
        return _apply_char_clean(name, *static_cast<const CharCleanRule*>(record));
    }
    if (member == QLatin1String("chinese_number")) {
        return _apply_chinese_number(name, *static_cast<const ChineseNumberRule*>(record));
    }
    if (member == QLatin1String("datetime")) {
        return _apply_datetime(name, *static_cast<const DateTimeRule*>(record), item).first;
    }
    if (member == QLatin1String("delete")) {
        return _apply_delete(name, *static_cast<const DeleteRule*>(record));
    }
    if (member == QLatin1String("exif")) {
        return _apply_exif(name, *static_cast<const ExifRule*>(record), item);
    }
    if (member == QLatin1String("new_name")) {
        return _apply_new_name(name, *static_cast<const NewNameRule*>(record), item, index);
    }
    if (member == QLatin1String("numbering")) {
        return _apply_numbering(name, *static_cast<const NumberingRule*>(record), index);
    }
    if (member == QLatin1String("prefix_suffix")) {
        const auto& rule = *static_cast<const PrefixSuffixRule*>(record);
        // In after_name position the step puts the file's extension on itself.
        if (rule.position == QLatin1String(rule_options::position::after_name) && !item.is_folder()) {
            extension_attached = true;
        }
        return _apply_prefix_suffix(name, rule, item);
    }
    if (member == QLatin1String("replace")) {
        return _apply_replace(name, *static_cast<const ReplaceRule*>(record), item);
    }
    if (member == QLatin1String("swap")) {
        return _apply_swap(name, *static_cast<const SwapRule*>(record));
    }
    return name; // excel_import has no step
}

QString RenameEngine::apply_rules_to_file(const FileItem& file_item, int index)
{
    return apply_enabled_rules(file_item, index, rules.get_enabled_rules());
}

QString RenameEngine::apply_enabled_rules(const FileItem& file_item, int index,
                                          const QList<QPair<QString, const RenameRule*>>& enabled)
{
    if (enabled.isEmpty() && !(rules.char_clean.enabled && rules.char_clean.remove_illegal) && !file_item.is_folder() &&
        !file_item.original_name.contains(DELETE_EXTENSION_MARKER())) {
        // No rule: the name keeps its base and takes the item's extension (in lower case), so most
        // names come out as they are and share their text.
        const QString& original = file_item.original_name;
        if (file_item.extension_is_lower()) {
            return original;
        }
        QString name;
        name.reserve(original.size());
        name.append(original.constData(), extension_start(original));
        file_item.append_extension(name);
        return name;
    }
    QString name = file_item.name_without_extension();
    bool keep_extension = true;
    bool drop_extension = false;
    bool extension_attached = false;

    for (const auto& step : enabled) {
        name = apply_step(step.first, step.second, name, file_item, index, extension_attached);
        if (step.first == QLatin1String("delete")) {
            keep_extension = static_cast<const DeleteRule*>(step.second)->keep_extension;
        }
    }

    if (rules.char_clean.enabled && rules.char_clean.remove_illegal) {
        name = _clean_illegal_chars(name, rules.char_clean.illegal_char_replacement);
    }

    if (name.contains(DELETE_EXTENSION_MARKER())) {
        name.remove(DELETE_EXTENSION_MARKER());
        drop_extension = true;
    }

    if (!file_item.is_folder() && !drop_extension && keep_extension && !extension_attached) {
        file_item.append_extension(name);
    }
    // The steps build their texts with room to grow; a long list keeps every one of these names.
    cut_to_size(name);
    return name;
}

void RenameEngine::begin_pass()
{
    compiled_replace_ = CompiledReplace();
    pass_groups_ = ChangedNames();
    begin_datetime_pass();
}

const std::vector<int>& RenameEngine::name_order(const FileItemList& items)
{
    // The names are compared as views beside their positions: a large list's items lie far apart in
    // memory, and visiting them for every comparison would dominate the pass.
    std::vector<QStringView> names;
    names.reserve(size_t(items.size()));
    for (const FileItem& item : items) {
        names.push_back(QStringView(item.original_name));
    }
    const auto before = [&names](int a, int b) {
        const int c = compare_code_points(names[size_t(a)], names[size_t(b)]);
        return c < 0 || (c == 0 && a < b);
    };
    // The order of the last pass is a permutation of as many positions; where it still puts the names
    // in order (equal names by position), it is the very order a sort would give, and the list need
    // not be sorted again.
    if (name_order_.size() == names.size() && std::is_sorted(name_order_.cbegin(), name_order_.cend(), before)) {
        return name_order_;
    }
    struct Key
    {
        QStringView name;
        int index;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        keys.push_back({names[i], int(i)});
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Key& a, const Key& b) { return compare_code_points(a.name, b.name) < 0; });
    name_order_.resize(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        name_order_[k] = keys[k].index;
    }
    return name_order_;
}

void PassOutcomes::reset(const FileItemList& items)
{
    new_names_.clear();
    new_names_.reserve(items.size());
    statuses_.clear();
    statuses_.reserve(size_t(items.size()));
    problems_.clear();
    problems_.reserve(size_t(items.size()));
    details_.clear();
    for (int i = 0; i < items.size(); ++i) {
        const FileItem& item = items.at(i);
        new_names_.append(item.new_name);
        statuses_.push_back(item.status);
        problems_.push_back(item.problem);
        if (!item.problem_detail().isEmpty()) {
            details_.insert(i, item.problem_detail());
        }
    }
    guard_->any = !details_.isEmpty();
}

void PassOutcomes::take(int index, const FileItem& named)
{
    // Written through data(): the vector was detached by reset, so two threads write only their items.
    new_names_.data()[index] = named.new_name;
    set_status(index, named.status, named.problem, named.problem_detail());
}

void PassOutcomes::set_status(int index, ItemStatus status, ItemProblem problem, const QString& detail)
{
    statuses_[size_t(index)] = status;
    problems_[size_t(index)] = problem;
    // Nearly every item has no detail, before or after, and then takes no lock. An item's detail is
    // kept by reset or by this item's own thread, which both set `any` before this thread reads it.
    if (detail.isEmpty() && !guard_->any) {
        return;
    }
    std::lock_guard<std::mutex> lock(guard_->mutex);
    if (detail.isEmpty()) {
        details_.remove(index);
    } else {
        details_.insert(index, detail);
        guard_->any = true;
    }
}

QString PassOutcomes::detail(int index) const
{
    return details_.isEmpty() ? QString() : details_.value(index);
}

FileItem PassOutcomes::outcome_of(const FileItemList& items, int index) const
{
    FileItem item = items.at(index);
    item.new_name = new_names_.at(index);
    item.set_status(statuses_[size_t(index)], problems_[size_t(index)], detail(index));
    return item;
}

void PassOutcomes::apply(FileItemList& items)
{
    FileItem* const data = items.data();
    QString* const names = new_names_.data();
    for (int i = 0; i < items.size(); ++i) {
        FileItem& item = data[i];
        std::swap(item.new_name, names[i]);
        item.set_status(statuses_[size_t(i)], problems_[size_t(i)]);
    }
    for (auto d = details_.cbegin(); d != details_.cend(); ++d) {
        FileItem& item = data[d.key()];
        item.set_status(item.status, item.problem, d.value());
    }
}

FileItemList& RenameEngine::preview_rename(FileItemList& file_items)
{
    preview_rename_until(file_items, {});
    return file_items;
}

bool RenameEngine::preview_rename_until(FileItemList& file_items, const std::function<bool()>& stop)
{
    PassOutcomes outcomes;
    if (!preview_outcomes(file_items, outcomes, stop)) {
        return false;
    }
    outcomes.apply(file_items);
    return true;
}

bool RenameEngine::preview_outcomes(const FileItemList& file_items, PassOutcomes& outcomes,
                                    const std::function<bool()>& stop)
{
    begin_pass();
    const auto stopped = [&stop] { return stop && stop(); };
    outcomes.reset(file_items);

    const auto enabled = rules.get_enabled_rules();
    // Targets are looked up after the names are made, folder by folder (see check_targets).
    int taken = 0;
    if (!rules.datetime.enabled && !rules.exif.enabled && file_items.size() >= 8192) {
        taken = names_in_pieces(file_items, outcomes, enabled, stop);
        if (taken < 0) {
            return false;
        }
    } else {
        std::vector<int> to_check;
        int made = 0;
        const auto take = [&](int index) {
            // Each item is named in a copy of its own, which the outcomes then take.
            FileItem item = file_items.at(index);
            if (make_name(item, index, enabled)) {
                to_check.push_back(index);
            }
            outcomes.take(index, item);
            // A question per item would cost more than a short name; every few thousand is soon enough.
            return (++made & 4095) != 0 || !stopped();
        };
        if (enabled.isEmpty()) {
            // Without rules each name is made on its own, and list order serves.
            for (int index = 0; index < file_items.size(); ++index) {
                if (!take(index)) {
                    return false;
                }
            }
        } else {
            // By code points of the names, equal names in list order.
            for (const int index : name_order(file_items)) {
                if (!take(index)) {
                    return false;
                }
            }
        }
        if (stopped()) {
            return false;
        }
        taken = check_targets(file_items, outcomes, std::move(to_check));
    }
    if (stopped()) {
        return false;
    }
    mark_clashes(file_items, outcomes);
    if (taken > 0) {
        clear_targets_moved_away(file_items, outcomes);
    }
    return true;
}

void RenameEngine::clear_targets_moved_away(const FileItemList& file_items, PassOutcomes& outcomes) const
{
    bool blocked = false;
    for (int i = 0; i < file_items.size() && !blocked; ++i) {
        blocked = outcomes.problem(i) == ItemProblem::TargetExists && outcomes.is_candidate(file_items, i);
    }
    if (!blocked) {
        return;
    }
    // The plan reads the whole list as the pass leaves it, which this rarer case pays a copy for.
    FileItemList named;
    named.reserve(file_items.size());
    for (int i = 0; i < file_items.size(); ++i) {
        named.append(outcomes.outcome_of(file_items, i));
    }
    const BatchPlan plan = BatchPlan::in_place(named, BatchPlan::TargetCheck::ItemStatus);
    for (const BatchPlan::Candidate& c : plan.candidates) {
        if (c.holder >= 0 && c.verdict == BatchPlan::Verdict::Go) {
            FileItem& item = named[c.item];
            validate_name(item);
            outcomes.set_status(c.item, item.status, item.problem, item.problem_detail());
        }
    }
}

void RenameEngine::mark_clashes(const FileItemList& file_items, PassOutcomes& outcomes)
{
    // Only the changed items that share a new name are grouped; that grouping serves both the
    // candidates here and the duplicate check of the pass's report (see take_pass_name_groups).
    ChangedNames& changed = pass_groups_;
    {
        std::vector<int> changed_items;
        for (int i = 0; i < file_items.size(); ++i) {
            if (outcomes.has_change(file_items, i)) {
                changed_items.push_back(i);
            }
        }
        BatchPlan::SharedNames shared = BatchPlan::group_shared_new_names(
            BatchPlan::NamedItems(file_items.constData(), outcomes.new_names()), changed_items, destination.copies);
        changed.items = std::move(shared.items);
        changed.groups = std::move(shared.groups);
    }
    changed.list_size = file_items.size();
    std::vector<char> candidate;
    candidate.reserve(changed.items.size());
    for (const int index : changed.items) {
        candidate.push_back(outcomes.is_candidate(file_items, index) ? 1 : 0);
    }
    std::vector<int> candidates_in(changed.groups.sizes.size(), 0);
    for (size_t k = 0; k < changed.items.size(); ++k) {
        candidates_in[size_t(changed.groups.group_of[k])] += candidate[k];
    }
    for (size_t k = 0; k < changed.items.size(); ++k) {
        if (candidate[k] != 0 && candidates_in[size_t(changed.groups.group_of[k])] > 1) {
            outcomes.set_status(changed.items[k], ItemStatus::Error, ItemProblem::DuplicateNewName);
        }
    }
}

std::optional<RenameEngine::ChangedNames> RenameEngine::take_pass_name_groups(const FileItemList& items)
{
    if (pass_groups_.list_size != items.size()) {
        return std::nullopt;
    }
    return std::exchange(pass_groups_, ChangedNames());
}

FileItemList RenameEngine::named_alone(const FileItemList& items, int first, int last)
{
    FileItemList named;
    first = std::max(first, 0);
    last = std::min(last, int(items.size()) - 1);
    if (first > last) {
        return named;
    }
    const auto enabled = rules.get_enabled_rules();
    named.reserve(last - first + 1);
    for (int index = first; index <= last; ++index) {
        named.append(items.at(index));
        make_name(named.last(), index, enabled);
    }
    return named;
}

int RenameEngine::names_in_pieces(const FileItemList& file_items, PassOutcomes& outcomes,
                                  const QList<QPair<QString, const RenameRule*>>& enabled,
                                  const std::function<bool()>& stop)
{
    // Without the date/time and EXIF rules (whose caches belong to one thread) every item's name
    // depends on that item and its index alone: two threads take the list in pieces, each naming a
    // copy of its piece, validating the names and looking their targets up, and handing the outcomes
    // over. The replace pattern is compiled before, so that both only read it.
    if (rules.replace.enabled && rules.replace.use_regex) {
        compiled_replace_for(rules.replace);
    }
    const FileItem* const items = file_items.constData();
    const int count = file_items.size();
    const int piece = 4096;
    const int pieces = (count + piece - 1) / piece;
    std::atomic<int> next{0};
    std::atomic<int> taken{0};
    std::atomic<bool> given_up{false};
    const auto work = [&] {
        std::vector<int> to_check;
        std::vector<FileItem> named;
        named.reserve(size_t(piece));
        for (int p = next++; p < pieces; p = next++) {
            if (stop && stop()) {
                next = pieces;
                given_up = true;
                return;
            }
            to_check.clear();
            const int first = p * piece;
            const int end = std::min(count, first + piece);
            named.assign(items + first, items + end);
            for (int i = first; i < end; ++i) {
                if (make_name(named[size_t(i - first)], i, enabled)) {
                    to_check.push_back(i - first);
                }
            }
            taken += check_uncleared(named.data(), to_check,
                                     BatchPlan::cleared_targets(named.data(), to_check, folder_listings.get()));
            for (int i = first; i < end; ++i) {
                outcomes.take(i, named[size_t(i - first)]);
            }
        }
    };
    std::thread helper;
    try {
        helper = std::thread(work);
    } catch (const std::system_error&) {
        // no thread to be had: this one does it all
    }
    work();
    if (helper.joinable()) {
        helper.join();
    }
    return given_up ? -1 : taken.load();
}

void RenameEngine::_validate_item(FileItem& item, bool allow_overwrite) const
{
    if (!validate_name(item) || !item.has_change()) {
        return; // an unchanged name's target is the item itself
    }
    // Nothing is ever overwritten by a run, so allow_overwrite has nothing left to let through.
    Q_UNUSED(allow_overwrite)
    check_target(item);
}

bool RenameEngine::check_target(FileItem& item)
{
    const QString target = item.get_full_new_path();
    if (platform_fs::entry_exists(target) && !platform_fs::names_own_entry(item.original_path, target)) {
        item.set_status(ItemStatus::Warning, ItemProblem::TargetExists);
        return false;
    }
    return true;
}

int RenameEngine::check_targets(const FileItemList& items, PassOutcomes& outcomes, std::vector<int> indices) const
{
    // Many targets in one folder are cleared by one listing of it, which costs less than a status
    // read per target; a target the listing cannot clear is looked up on its own. In list order a
    // folder's items lie together. The items are named as the pass named them, a piece at a time.
    std::sort(indices.begin(), indices.end());
    const size_t piece = 65536;
    FileItemList named;
    std::vector<int> local;
    int taken = 0;
    for (size_t first = 0; first < indices.size(); first += piece) {
        const size_t end = std::min(indices.size(), first + piece);
        named.clear();
        local.clear();
        for (size_t k = first; k < end; ++k) {
            named.append(outcomes.outcome_of(items, indices[k]));
            local.push_back(int(k - first));
        }
        taken += check_uncleared(named.data(), local, BatchPlan::cleared_targets(named, local, folder_listings.get()));
        for (size_t k = 0; k < local.size(); ++k) {
            outcomes.take(indices[first + k], named.at(int(k)));
        }
    }
    return taken;
}

int RenameEngine::check_uncleared(FileItem* items, const std::vector<int>& indices, const std::vector<bool>& cleared)
{
    int taken = 0;
    for (size_t k = 0; k < indices.size(); ++k) {
        if (!cleared[k] && !check_target(items[indices[k]])) {
            ++taken;
        }
    }
    return taken;
}

bool RenameEngine::make_name(FileItem& item, int index, const QList<QPair<QString, const RenameRule*>>& enabled)
{
    if (!item.excel_mapped && !item.name_edited) {
        const ExifRule& exif = rules.exif;
        // A listed name that is not valid UTF-8 is never read: the read would reach another entry.
        if (exif.enabled && exif.supported_extensions.contains(item.extension()) &&
            !path_undecodable(item.original_path)) {
            if (exif.date_source == QLatin1String("exif")) {
                std::optional<QVariantMap> data = _read_exif(item.original_path);
                if (data && !data->isEmpty()) {
                    item.set_exif_data(std::move(*data));
                }
            } else {
                item.set_exif_data({});
            }
        }
        QString name = apply_enabled_rules(item, index, enabled);
        // A name made as it was keeps the text it has (shared with the list the pass reads), and
        // an unchanged name shares the original's: a long list then holds no second copy of them.
        if (name != item.new_name) {
            item.new_name = name == item.original_name ? item.original_name : std::move(name);
        }
    }
    return validate_name(item) && item.has_change();
}

bool RenameEngine::new_path_fits(const FileItem& item) const
{
    if (destination.copies) {
        return destination.target_dir.isEmpty() || name_limits::path_fits(destination.target_dir, item.new_name);
    }
    const ItemPath& path = item.original_path;
    const QString& kept = path.folder_text();
    const int name_at = path.size() - item.original_name.size();
    const QStringView folder = QStringView(kept).left(std::min(std::max(name_at - 1, 0), int(kept.size())));
    return name_limits::path_fits(folder, item.new_name);
}

bool RenameEngine::validate_name(FileItem& item) const
{
    item.set_status(ItemStatus::Pending);
    const QString& name = item.new_name;

    if (path_undecodable(item.original_path)) {
        item.set_status(ItemStatus::Error, ItemProblem::InvalidEncoding);
        return false;
    }
    if (name.trimmed().isEmpty()) {
        item.set_status(ItemStatus::Error, ItemProblem::EmptyName);
        return false;
    }
    if (!item.is_folder() && !item.has_extension()) {
        item.set_status(ItemStatus::Warning, ItemProblem::NoExtension);
    }
    if (std::any_of(name.cbegin(), name.cend(), is_illegal_char)) {
        item.set_status(ItemStatus::Error, ItemProblem::IllegalCharacter);
        return false;
    }
    // A new name is a name in the item's own folder, never a path to somewhere else.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        item.set_status(ItemStatus::Error, ItemProblem::PathSeparator);
        return false;
    }
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == QLatin1Char('.'); })) {
        item.set_status(ItemStatus::Error, ItemProblem::DotsOnly);
        return false;
    }
    if (!name_limits::name_fits(name)) {
        item.set_status(ItemStatus::Error, ItemProblem::NameTooLong);
        return false;
    }
    if (!new_path_fits(item)) {
        item.set_status(ItemStatus::Error, ItemProblem::PathTooLong);
        return false;
    }
    const int dot = name.indexOf(QLatin1Char('.'));
    const int part_length = dot < 0 ? name.size() : dot;
    if (part_length < 3 || part_length > 4) {
        return true; // every reserved name has three or four letters
    }
    QString name_part = name.left(part_length);
    for (QChar& c : name_part) {
        if (c.unicode() >= 'a' && c.unicode() <= 'z') {
            c = QChar(c.unicode() - 'a' + 'A');
        }
    }
    if (RESERVED_NAMES().contains(name_part)) {
        item.set_status(ItemStatus::Error, ItemProblem::ReservedName, name_part);
        return false;
    }
    return true;
}

QString preview_summary(const FileItemList& items, const PassOutcomes* outcomes)
{
    int changed = 0;
    int problems = 0;
    for (int i = 0; i < items.size(); ++i) {
        const FileItem& item = items.at(i);
        if (outcomes ? outcomes->has_change(items, i) : item.has_change()) {
            ++changed;
        }
        const ItemStatus status = outcomes ? outcomes->status(i) : item.status;
        if (status == ItemStatus::Error || status == ItemStatus::Warning) {
            ++problems;
        }
    }
    return QStringLiteral("总计: %1 | 将重命名: %2 | 有问题: %3").arg(items.size()).arg(changed).arg(problems);
}
