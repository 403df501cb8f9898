#include "core/batch_plan.h"

#include "core/hash_sort.h"
#include "core/native_name.h"
#include "core/platform_fs.h"
#include "core/text_normalize.h"

#include <QHash>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <memory>
#include <queue>
#include <system_error>
#include <thread>

namespace {

using Verdict = BatchPlan::Verdict;

QString join_path(const QString& dir, const QString& name)
{
    return dir.endsWith(QLatin1Char('/')) ? dir + name : dir + QLatin1Char('/') + name;
}

QString folder_of(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

/// `name` in the folder of `path`, spelled as join_path(folder_of(path), name) spells it; where that
/// is the path's kept folder part, its text is shared.
ItemPath sibling(const ItemPath& path, const QString& name)
{
    const QString& folder = path.folder_part();
    const int size = folder.size();
    if (size == 1 || (size > 1 && folder.at(size - 2) != QLatin1Char('/'))) {
        return ItemPath(folder, name);
    }
    return ItemPath(join_path(folder_of(path.text()), name));
}

/// The item's path under its new name, spelled as FileItem::get_full_new_path() spells it; where
/// that is the kept folder part and the new name, both texts are shared with the item.
ItemPath new_path_of(const FileItem& item)
{
    const QString& folder = item.original_path.folder_part();
    const int size = folder.size();
    const bool plain =
        (size == 1 || (size > 1 && folder.at(size - 2) != QLatin1Char('/') && folder != QLatin1String("./"))) &&
        !holds_separator(item.new_name);
    ItemPath path = plain ? ItemPath(folder, item.new_name) : ItemPath(item.get_full_new_path());
    Q_ASSERT(path == item.get_full_new_path());
    return path;
}

uint hash_text(uint hash, const QString& text)
{
    for (const QChar c : text) {
        hash = (hash ^ c.unicode()) * 16777619u;
    }
    return hash;
}

/// A hash of a path's text, the same however the path is kept.
uint path_hash(const ItemPath& path)
{
    return hash_text(hash_text(2166136261u, path.folder_part()), path.name_part());
}

/// path_hash() for paths that come folder by folder: the hash of a kept folder part is reused while
/// the next path shares its text.
class PathHasher
{
public:
    uint operator()(const ItemPath& path)
    {
        const QString& folder = path.folder_part();
        if (folder.isEmpty()) {
            return path_hash(path);
        }
        if (!folder.isSharedWith(folder_)) {
            folder_ = folder;
            folder_hash_ = hash_text(2166136261u, folder_);
        }
        return hash_text(folder_hash_, path.name_part());
    }

private:
    QString folder_;
    uint folder_hash_ = 0;
};

/// Finds the candidate whose current entry is the one at `target`.
class HolderIndex
{
public:
    explicit HolderIndex(const std::vector<BatchPlan::Candidate>& candidates) : candidates_(candidates) {}

    int find(int taker, const QString& target)
    {
        if (by_source_.isEmpty()) {
            by_source_.reserve(int(candidates_.size()));
            for (int j = 0; j < int(candidates_.size()); ++j) {
                const QString source = candidates_[j].source.text();
                if (!by_source_.contains(source)) {
                    by_source_.insert(source, j);
                }
            }
        }
        const auto exact = by_source_.constFind(target);
        if (exact != by_source_.cend() && *exact != taker) {
            return *exact;
        }
        // On a file system that ignores letter case the target may be another spelling of a name.
        if (by_folded_source_.isEmpty()) {
            for (int j = 0; j < int(candidates_.size()); ++j) {
                by_folded_source_[candidates_[j].source.text().toCaseFolded()].append(j);
            }
        }
        const QVector<int> spellings = by_folded_source_.value(target.toCaseFolded());
        for (const int j : spellings) {
            if (j != taker && platform_fs::names_own_entry(candidates_[j].source.text(), target)) {
                return j;
            }
        }
        return -1;
    }

private:
    const std::vector<BatchPlan::Candidate>& candidates_;
    QHash<QString, int> by_source_;
    QHash<QString, QVector<int>> by_folded_source_;
};

/// A candidate whose target is held by another one goes with it: it moves when the holder moves,
/// and is skipped when the holder stays. Returns the members of every cycle of names, each cycle
/// starting with its smallest candidate.
std::vector<int> resolve_chains(std::vector<BatchPlan::Candidate>& candidates)
{
    const int n = int(candidates.size());
    std::vector<char> state(size_t(n), 0); // 0 unseen, 1 on the current walk, 2 resolved
    std::vector<int> path;
    std::vector<int> breakers;
    for (int c = 0; c < n; ++c) {
        if (state[size_t(c)]) {
            continue;
        }
        path.clear();
        Verdict outcome = Verdict::Go;
        int cycle_start = -1;
        for (int x = c;;) {
            state[size_t(x)] = 1;
            path.push_back(x);
            const BatchPlan::Candidate& k = candidates[size_t(x)];
            if (k.verdict != Verdict::Go) {
                outcome = Verdict::Clash;
                break;
            }
            if (k.holder < 0) {
                break;
            }
            const int h = k.holder;
            if (state[size_t(h)] == 2) {
                outcome = candidates[size_t(h)].verdict == Verdict::Go ? Verdict::Go : Verdict::Clash;
                break;
            }
            if (state[size_t(h)] == 1) {
                cycle_start = h;
                break;
            }
            x = h;
        }
        for (const int node : path) {
            state[size_t(node)] = 2;
            if (candidates[size_t(node)].verdict == Verdict::Go) {
                candidates[size_t(node)].verdict = outcome;
            }
        }
        if (cycle_start >= 0) {
            // Every name of a cycle is taken; one member steps aside to a temporary name first.
            int breaker = cycle_start;
            for (auto it = std::find(path.begin(), path.end(), cycle_start); it != path.end(); ++it) {
                breaker = std::min(breaker, *it);
            }
            breakers.push_back(breaker);
        }
    }
    return breakers;
}

/// True when `target` differs from `source` in letter case only.
bool case_only(const QString& source, const QString& target)
{
    return source.size() == target.size() && source != target && source.compare(target, Qt::CaseInsensitive) == 0;
}

bool case_only(const ItemPath& source, const ItemPath& target)
{
    if (!source.folder_part().isEmpty() && source.folder_part() == target.folder_part()) {
        return case_only(source.name_part(), target.name_part());
    }
    return case_only(source.text(), target.text());
}

/// The targets of the candidates that may go, found by path: hashes sorted beside their
/// candidates, equal hashes told apart by the paths themselves.
class TargetIndex
{
public:
    explicit TargetIndex(const std::vector<BatchPlan::Candidate>& candidates)
        : candidates_(candidates), repeated_(candidates.size(), false)
    {
        keys_.reserve(candidates.size());
        PathHasher hash;
        for (int c = 0; c < int(candidates.size()); ++c) {
            if (candidates[size_t(c)].verdict == Verdict::Go) {
                keys_.push_back({hash(candidates[size_t(c)].target), c});
            }
        }
        hash_sort::sort_by_hash(keys_, [](const Key& k) { return k.candidate; });
        // Within a run of equal hashes the candidates are in list order: each one is compared
        // with those before it.
        for (size_t begin = 0; begin < keys_.size();) {
            size_t end = begin + 1;
            for (; end < keys_.size() && keys_[end].hash == keys_[begin].hash; ++end) {
                const ItemPath& target = candidates[size_t(keys_[end].candidate)].target;
                for (size_t earlier = begin; earlier < end; ++earlier) {
                    if (candidates[size_t(keys_[earlier].candidate)].target == target) {
                        repeated_[size_t(keys_[end].candidate)] = true;
                        break;
                    }
                }
            }
            begin = end;
        }
    }

    /// True when an earlier candidate that may go has the same target as candidate `c`.
    bool repeats_earlier(int c) const { return repeated_[size_t(c)]; }

    /// The first candidate in list order whose target is `path`, or -1.
    int first_with(const ItemPath& path) const
    {
        const uint hash = path_hash(path);
        auto it = std::lower_bound(keys_.cbegin(), keys_.cend(), hash, [](const Key& k, uint h) { return k.hash < h; });
        for (; it != keys_.cend() && it->hash == hash; ++it) {
            if (candidates_[size_t(it->candidate)].target == path) {
                return it->candidate;
            }
        }
        return -1;
    }

private:
    struct Key
    {
        uint hash;
        int candidate;
    };
    const std::vector<BatchPlan::Candidate>& candidates_;
    std::vector<Key> keys_;
    std::vector<bool> repeated_; // by candidate
};

ItemPath temporary_name(const ItemPath& source, const TargetIndex& targets)
{
    for (;;) {
        const ItemPath candidate = sibling(
            source,
            QStringLiteral(".kestrune-%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
        if (targets.first_with(candidate) < 0 && !platform_fs::entry_exists(candidate.text())) {
            return candidate;
        }
    }
}

/// Orders the steps so that every name is free before it is taken and a folder's entries move
/// before the folder, keeping to list order wherever nothing else is required.
std::vector<BatchPlan::Step> order_steps(const std::vector<BatchPlan::Candidate>& candidates)
{
    const int n = int(candidates.size());
    // Node 2c parks candidate c, node 2c+1 moves (or skips) it.
    std::vector<int> indegree(size_t(2 * n), 0);
    std::vector<int> out_a(size_t(2 * n), -1);
    std::vector<int> out_b(size_t(2 * n), -1);
    bool ordered = true; // no step waits for another: list order as it is
    auto add_edge = [&](int from, int to) {
        (out_a[size_t(from)] < 0 ? out_a : out_b)[size_t(from)] = to;
        ++indegree[size_t(to)];
        ordered = false;
    };
    auto first_node = [&](int c) { return candidates[size_t(c)].temporary().isEmpty() ? 2 * c + 1 : 2 * c; };

    QHash<QString, int> folders;
    for (int c = 0; c < n; ++c) {
        const BatchPlan::Candidate& k = candidates[size_t(c)];
        if (k.verdict != Verdict::Go) {
            continue;
        }
        if (!k.temporary().isEmpty()) {
            add_edge(2 * c, 2 * c + 1);
        }
        if (k.holder >= 0) {
            add_edge(first_node(k.holder), 2 * c + 1);
        }
        if (k.folder) {
            folders.insert(k.source.text(), c);
        }
    }
    if (!folders.isEmpty()) {
        for (int c = 0; c < n; ++c) {
            if (candidates[size_t(c)].verdict != Verdict::Go) {
                continue;
            }
            const QString source = candidates[size_t(c)].source.text();
            for (int end = source.lastIndexOf(QLatin1Char('/')); end > 0;
                 end = source.lastIndexOf(QLatin1Char('/'), end - 1)) {
                const auto folder = folders.constFind(source.left(end));
                if (folder != folders.cend()) {
                    add_edge(2 * c + 1, first_node(*folder));
                    break;
                }
            }
        }
    }

    std::vector<BatchPlan::Step> steps;
    if (ordered) {
        steps.reserve(size_t(n));
        for (int c = 0; c < n; ++c) {
            const bool go = candidates[size_t(c)].verdict == Verdict::Go;
            steps.push_back({go ? BatchPlan::StepKind::Move : BatchPlan::StepKind::Skip, c});
        }
        return steps;
    }
    std::priority_queue<int, std::vector<int>, std::greater<int>> ready;
    int nodes = 0;
    for (int c = 0; c < n; ++c) {
        const bool parks = !candidates[size_t(c)].temporary().isEmpty();
        nodes += parks ? 2 : 1;
        for (int node = parks ? 2 * c : 2 * c + 1; node <= 2 * c + 1; ++node) {
            if (indegree[size_t(node)] == 0) {
                ready.push(node);
            }
        }
    }
    steps.reserve(size_t(nodes));
    while (!ready.empty()) {
        const int node = ready.top();
        ready.pop();
        const int c = node / 2;
        if (node % 2 == 0) {
            steps.push_back({BatchPlan::StepKind::Park, c});
        } else {
            const bool go = candidates[size_t(c)].verdict == Verdict::Go;
            steps.push_back({go ? BatchPlan::StepKind::Move : BatchPlan::StepKind::Skip, c});
        }
        for (const int next : {out_a[size_t(node)], out_b[size_t(node)]}) {
            if (next >= 0 && --indegree[size_t(next)] == 0) {
                ready.push(next);
            }
        }
    }
    Q_ASSERT(int(steps.size()) == nodes);
    return steps;
}

} // namespace

const ItemPath& BatchPlan::Candidate::no_path()
{
    static const ItemPath none;
    return none;
}

bool BatchPlan::is_candidate(const FileItem& item)
{
    return item.selected && item.has_change() && item.status != ItemStatus::Error;
}

namespace {

/// The folder part of an item's path.
QStringView folder_view(const FileItem& item)
{
    // The name is the path's last part, so the folder is found without reading the path.
    return item.original_path.folder_before(item.original_name.size());
}

/// Numbers the folders of the items it is shown one after another. A folder's items mostly lie
/// together, so a folder is looked up once per run of its items, and a name's key need not hash its
/// folder's whole path.
class FolderNumbers
{
public:
    int of(const FileItem& item)
    {
        const QStringView folder = folder_view(item);
        if (last_number_ < 0 || folder != last_folder_) {
            last_folder_ = folder;
            last_number_ = *numbers_.insert(folder, numbers_.value(folder, numbers_.size()));
        }
        return last_number_;
    }

private:
    QHash<QStringView, int> numbers_;
    QStringView last_folder_;
    int last_number_ = -1;
};

/// A hash of `name.toLower()` mixed with a folder's number, made without building the lower-cased
/// text where the name is plain: ASCII letters are lowered here, and other characters that have no
/// case stay as they are. A name with any other character is hashed by its lower-cased text.
quint64 lowered_name_hash(const QString& name, int folder)
{
    const auto hash_units = [folder](const QChar* p, const QChar* end, bool lower_ascii) {
        quint64 h = 14695981039346656037ULL ^ quint64(uint(folder)) * 0x9e3779b97f4a7c15ULL;
        for (; p < end; ++p) {
            ushort u = p->unicode();
            if (lower_ascii && u >= 'A' && u <= 'Z') {
                u = ushort(u + ('a' - 'A'));
            }
            h = (h ^ u) * 1099511628211ULL;
        }
        return h;
    };
    const QChar* const begin = name.constData();
    const QChar* const end = begin + name.size();
    for (const QChar* p = begin; p < end; ++p) {
        const ushort u = p->unicode();
        if (u < 0x80 || is_caseless_ideograph(u)) {
            continue;
        }
        // Letters of upper or title case may lower to more than one character, which QChar does
        // not say; surrogates are left to the full mapping as well.
        const QChar::Category category = p->category();
        if (p->isSurrogate() || category == QChar::Letter_Uppercase || category == QChar::Letter_Titlecase ||
            p->toLower() != *p) {
            const QString lowered = name.toLower();
            return hash_units(lowered.constData(), lowered.constData() + lowered.size(), false);
        }
    }
    return hash_units(begin, end, true);
}

/// Marks the candidates that may not move at all: those whose new name another candidate shares in
/// the same folder, and those whose listed name cannot be spelled back exactly.
void refuse_unsafe(const QVector<FileItem>& items, std::vector<BatchPlan::Candidate>& candidates, bool copies)
{
    std::vector<int> indices;
    indices.reserve(candidates.size());
    for (const BatchPlan::Candidate& c : candidates) {
        indices.push_back(c.item);
    }
    const std::vector<bool> shared = BatchPlan::shared_new_names(items.constData(), indices, copies);
    // Paths of one folder share its text, which is read once for all of them.
    QString folder;
    bool folder_undecodable = false;
    for (size_t k = 0; k < candidates.size(); ++k) {
        BatchPlan::Candidate& c = candidates[k];
        // A folder part ends with '/', so no surrogate pair is cut between the two parts.
        const auto undecodable = [&folder, &folder_undecodable](const ItemPath& path) {
            if (!path.folder_part().isSharedWith(folder)) {
                folder = path.folder_part();
                folder_undecodable = native_name::has_undecodable(folder);
            }
            return folder_undecodable || native_name::has_undecodable(path.name_part());
        };
        if (undecodable(c.source) || undecodable(c.target)) {
            c.verdict = Verdict::BadName;
        } else if (shared[k]) {
            c.verdict = Verdict::Duplicate;
        }
    }
}

} // namespace

BatchPlan::NameGroups BatchPlan::group_new_names(NamedItems items, const std::vector<int>& indices, bool copies)
{
    NameGroups groups;
    groups.group_of.reserve(indices.size());
    // An open-addressed table of groups by the hash of their key; equal hashes are told apart by
    // the names themselves, so that only equal names ever share a group.
    size_t capacity = 16;
    while (capacity < 2 * indices.size()) {
        capacity *= 2;
    }
    const size_t mask = capacity - 1;
    std::vector<int> slot_group(capacity, -1);
    std::vector<quint64> slot_hash(capacity, 0);
    std::vector<int> group_folder;
    FolderNumbers folders;
    for (const int index : indices) {
        const QString& name = items.new_name(index);
        const int folder = copies ? 0 : folders.of(items.item(index));
        const quint64 hash = lowered_name_hash(name, folder);
        int found = -1;
        size_t slot = size_t(hash) & mask;
        for (; slot_group[slot] >= 0; slot = (slot + 1) & mask) {
            const int g = slot_group[slot];
            if (slot_hash[slot] == hash && group_folder[size_t(g)] == folder &&
                items.new_name(groups.first_item[size_t(g)]).toLower() == name.toLower()) {
                found = g;
                break;
            }
        }
        if (found >= 0) {
            groups.group_of.push_back(found);
            ++groups.sizes[size_t(found)];
            continue;
        }
        const int group = int(groups.sizes.size());
        slot_group[slot] = group;
        slot_hash[slot] = hash;
        groups.group_of.push_back(group);
        groups.sizes.push_back(1);
        groups.first_item.push_back(index);
        group_folder.push_back(folder);
    }
    return groups;
}

std::vector<bool> BatchPlan::shared_new_names(NamedItems items, const std::vector<int>& indices, bool copies)
{
    // Sorted by key, equal names lie together; eight bytes per name, where a table of groups takes
    // about six times as much. The folder is mixed into the hash, and told apart again (with the
    // name) only where hashes meet.
    struct Key
    {
        quint32 hash;
        int position; // in `indices`
    };
    std::vector<Key> keys;
    keys.reserve(indices.size());
    FolderNumbers folders;
    for (size_t k = 0; k < indices.size(); ++k) {
        const int index = indices[k];
        const quint64 hash = lowered_name_hash(items.new_name(index), copies ? 0 : folders.of(items.item(index)));
        keys.push_back({quint32(hash ^ (hash >> 32)), int(k)});
    }
    hash_sort::sort_by_hash(keys, [](const Key& k) { return k.position; });
    std::vector<bool> shared(indices.size(), false);
    // The names of one run of equal keys with their folders, each with the first position that has
    // it: equal hashes are told apart by the folders and names themselves, so that only equal names
    // in one folder count as shared.
    struct Seen
    {
        int folder;
        QString lowered;
        int position;
    };
    std::vector<Seen> seen;
    for (size_t begin = 0; begin < keys.size();) {
        size_t end = begin + 1;
        while (end < keys.size() && keys[end].hash == keys[begin].hash) {
            ++end;
        }
        seen.clear();
        for (size_t i = begin; end - begin > 1 && i < end; ++i) {
            const int position = keys[i].position;
            const int index = indices[size_t(position)];
            const int folder = copies ? 0 : folders.of(items.item(index));
            QString lowered = items.new_name(index).toLower();
            const auto same = std::find_if(seen.begin(), seen.end(),
                                           [&](const Seen& n) { return n.folder == folder && n.lowered == lowered; });
            if (same == seen.end()) {
                seen.push_back({folder, std::move(lowered), position});
            } else {
                shared[size_t(same->position)] = true;
                shared[size_t(position)] = true;
            }
        }
        begin = end;
    }
    return shared;
}

BatchPlan::SharedNames BatchPlan::group_shared_new_names(NamedItems items, const std::vector<int>& indices, bool copies)
{
    SharedNames shared;
    {
        const std::vector<bool> is_shared = shared_new_names(items, indices, copies);
        for (size_t k = 0; k < indices.size(); ++k) {
            if (is_shared[k]) {
                shared.items.push_back(indices[k]);
            }
        }
    }
    shared.groups = group_new_names(items, shared.items, copies);
    return shared;
}

namespace {

/// platform_fs::surely_free_targets over `count` queries, `query_of(i)` making the i-th, a piece at
/// a time: the queries of a million items would take 48 MB at once. A folder whose queries fall into
/// two pieces is listed once, through the listings kept (the caller's, else the call's own).
template <typename QueryOf>
std::vector<bool> surely_free_in_pieces(size_t count, const QueryOf& query_of, platform_fs::FolderListings* listings)
{
    constexpr size_t piece = size_t(1) << 16;
    platform_fs::FolderListings own;
    platform_fs::FolderListings* const kept = listings != nullptr ? listings : &own;
    std::vector<bool> cleared(count, false);
    std::vector<platform_fs::NameQuery> queries;
    queries.reserve(std::min(count, piece));
    for (size_t begin = 0; begin < count; begin += queries.size()) {
        queries.clear();
        for (size_t i = begin; i < count && queries.size() < piece; ++i) {
            queries.push_back(query_of(i));
        }
        const std::vector<bool> part = platform_fs::surely_free_targets(queries, 8, kept);
        std::copy(part.begin(), part.end(), cleared.begin() + std::ptrdiff_t(begin));
    }
    return cleared;
}

std::vector<bool> cleared_range(const FileItem* items, const int* first, const int* last,
                                platform_fs::FolderListings* listings)
{
    return surely_free_in_pieces(
        size_t(last - first),
        [&](size_t i) {
            const FileItem& item = items[first[i]];
            return platform_fs::NameQuery{folder_view(item), item.original_name, item.new_name};
        },
        listings);
}

} // namespace

std::vector<bool> BatchPlan::cleared_targets(const FileItem* items, const std::vector<int>& indices,
                                             platform_fs::FolderListings* listings)
{
    return cleared_range(items, indices.data(), indices.data() + indices.size(), listings);
}

std::vector<bool> BatchPlan::cleared_targets(const QVector<FileItem>& items, const std::vector<int>& indices,
                                             platform_fs::FolderListings* listings)
{
    std::vector<bool> cleared(indices.size(), false);
    const auto answer = [&](size_t first, size_t last, std::vector<bool>& out) {
        out = cleared_range(items.constData(), indices.data() + first, indices.data() + last, listings);
    };
    // A long list is shared out between two threads at a folder's end: listing folders is mostly
    // the system's work, and the other processor is otherwise idle meanwhile.
    size_t split = indices.size();
    if (indices.size() >= 4096) {
        split = indices.size() / 2;
        const QStringView folder = folder_view(items[indices[split - 1]]);
        while (split < indices.size() && folder_view(items[indices[split]]) == folder) {
            ++split;
        }
    }
    std::vector<bool> first_part;
    std::vector<bool> second_part;
    std::thread helper;
    if (split < indices.size()) {
        try {
            helper = std::thread(answer, split, indices.size(), std::ref(second_part));
        } catch (const std::system_error&) {
            split = indices.size(); // no thread to be had: one does it all
        }
    }
    answer(0, split, first_part);
    if (helper.joinable()) {
        helper.join();
    }
    std::copy(first_part.begin(), first_part.end(), cleared.begin());
    std::copy(second_part.begin(), second_part.end(), cleared.begin() + std::ptrdiff_t(split));
    return cleared;
}

BatchPlan BatchPlan::in_place(const QVector<FileItem>& items, TargetCheck check, platform_fs::FolderListings* listings)
{
    BatchPlan plan;
    plan.candidates.reserve(size_t(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        const FileItem& item = items[i];
        if (is_candidate(item)) {
            Candidate c;
            c.item = i;
            c.source = item.original_path;
            c.target = new_path_of(item);
            c.folder = item.is_folder();
            plan.candidates.push_back(std::move(c));
        }
    }
    refuse_unsafe(items, plan.candidates, false);
    const int n = int(plan.candidates.size());
    // Of the candidates that may go, the first in list order takes a target; later ones with the
    // same target are refused.
    const TargetIndex by_target(plan.candidates);
    std::vector<int> taker(size_t(n), -1);
    HolderIndex holders(plan.candidates);
    // Targets that one listing of their folder clears need no status read of their own.
    std::vector<bool> cleared(size_t(n), false);
    if (check == TargetCheck::FileSystem) {
        std::vector<int> indices;
        indices.reserve(size_t(n));
        for (const Candidate& k : plan.candidates) {
            indices.push_back(k.item);
        }
        cleared = cleared_targets(items, indices, listings);
    }
    for (int c = 0; c < n; ++c) {
        Candidate& k = plan.candidates[size_t(c)];
        if (k.verdict != Verdict::Go) {
            continue;
        }
        if (by_target.repeats_earlier(c)) {
            k.verdict = Verdict::Duplicate;
            continue;
        }
        const FileItem& item = items[k.item];
        if (cleared[size_t(c)]) {
            continue;
        }
        const QString target = k.target.text();
        const bool exists = check == TargetCheck::FileSystem ? platform_fs::entry_exists(target)
                                                             : item.problem == ItemProblem::TargetExists;
        if (!exists || platform_fs::names_own_entry(k.source.text(), target)) {
            continue;
        }
        const int h = holders.find(c, target);
        if (h < 0) {
            k.verdict = Verdict::Clash;
        } else if (taker[size_t(h)] >= 0) {
            k.verdict = Verdict::Duplicate; // another spelling of a name already claimed
        } else {
            taker[size_t(h)] = c;
            k.holder = h;
        }
    }
    for (const int breaker : resolve_chains(plan.candidates)) {
        plan.candidates[size_t(breaker)].set_temporary(
            temporary_name(plan.candidates[size_t(breaker)].source, by_target));
    }
    for (Candidate& k : plan.candidates) {
        if (k.verdict == Verdict::Go && k.temporary().isEmpty() && case_only(k.source, k.target)) {
            // Named in the plan before the step, so that a run cut short between its two halves is
            // found on that name; 64 random bits need no look-up.
            k.set_via(sibling(k.source, QStringLiteral(".kestrune-case-%1")
                                            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'))));
        }
    }
    plan.steps = order_steps(plan.candidates);
    return plan;
}

BatchPlan BatchPlan::to_directory(const QVector<FileItem>& items, const QString& target_dir)
{
    BatchPlan plan;
    // Every target shares the folder's text, as join_path() spells it.
    const QString folder = join_path(target_dir, QString());
    for (int i = 0; i < items.size(); ++i) {
        const FileItem& item = items[i];
        if (!is_candidate(item)) {
            continue;
        }
        Candidate c;
        c.item = i;
        c.source = item.original_path;
        c.target = holds_separator(item.new_name) ? ItemPath(folder + item.new_name) : ItemPath(folder, item.new_name);
        c.folder = item.is_folder();
        plan.candidates.push_back(std::move(c));
    }
    refuse_unsafe(items, plan.candidates, true);
    // Targets that one listing of the target folder clears need no status read of their own.
    const std::vector<bool> cleared = surely_free_in_pieces(
        plan.candidates.size(),
        [&](size_t k) {
            return platform_fs::NameQuery{target_dir, QStringView(), items[plan.candidates[k].item].new_name};
        },
        nullptr);
    QHash<QString, int> by_target;
    for (int k = 0; k < int(plan.candidates.size()); ++k) {
        Candidate& c = plan.candidates[size_t(k)];
        // The targets share one folder: their names tell them apart (a name holding a '/' is kept
        // as a whole path, which no plain name equals).
        const QString& key = c.target.name_part();
        // A copy leaves its source in place, so any entry at the target stays: a clash.
        if (c.verdict != Verdict::Go) {
            // refused as a whole
        } else if (by_target.contains(key)) {
            c.verdict = Verdict::Duplicate;
        } else {
            by_target.insert(key, k);
            if (!cleared[size_t(k)] && platform_fs::entry_exists(c.target.text())) {
                c.verdict = Verdict::Clash;
            }
        }
        plan.steps.push_back({c.verdict == Verdict::Go ? StepKind::Move : StepKind::Skip, k});
    }
    return plan;
}

namespace {

// What a step that touches the file system (a Park or a Move) is to the journal.
PlannedStep planned_step_of(const BatchPlan::Step& step, const BatchPlan::Candidate& c, HistoryKind kind)
{
    if (step.kind == BatchPlan::StepKind::Park) {
        return {c.source, c.temporary(), HistoryKind::Rename, {}};
    }
    return {c.temporary().isEmpty() ? c.source : c.temporary(), c.target, kind, c.via()};
}

} // namespace

std::vector<PlannedStep> BatchPlan::planned_steps(HistoryKind kind) const
{
    std::vector<PlannedStep> planned;
    planned.reserve(steps.size());
    for (const Step& step : steps) {
        if (step.kind != StepKind::Skip) {
            planned.push_back(planned_step_of(step, candidates[size_t(step.candidate)], kind));
        }
    }
    return planned;
}

PlannedSteps BatchPlan::planned_step_reader(HistoryKind kind) const
{
    // The place in `steps` of each planned step: 4 bytes a step where a copy takes 56.
    auto places = std::make_shared<std::vector<int>>();
    places->reserve(steps.size());
    for (int s = 0; s < int(steps.size()); ++s) {
        if (steps[size_t(s)].kind != StepKind::Skip) {
            places->push_back(s);
        }
    }
    const int size = int(places->size());
    return PlannedSteps(size, [this, kind, places](int index) {
        const Step& step = steps[size_t((*places)[size_t(index)])];
        return planned_step_of(step, candidates[size_t(step.candidate)], kind);
    });
}
