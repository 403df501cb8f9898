#include "ui/directory_load.h"

#include "core/platform_fs.h"
#include "core/rename_session.h"
#include "utils/file_loader.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

/// How often the scanning thread tells the window how far it got, in milliseconds.
constexpr qint64 kProgressInterval = 100;

/// What the scanning thread knows of the room the session's list has while a load appends to it.
struct RoomPlan
{
    int delivered = 0;
    int capacity = 0;
    int expected = 0; // the length of the list the load replaces: a reload finds about as many items
};

/// Room for the list and `batch` when the list will have none left (else an empty list without
/// room): made on the scanning thread, every page of it already touched, so that the window's
/// thread neither copies the list nor waits for fresh memory as it fills (see
/// RenameSession::append_loaded): a page first touched there costs it far more than the move.
QVector<FileItem> room_for(RoomPlan& plan, const QVector<FileItem>& batch)
{
    QVector<FileItem> room;
    const int needed = plan.delivered + batch.size();
    if (plan.delivered == 0 && plan.capacity < batch.size()) {
        plan.capacity = batch.capacity(); // the list takes the first batch as it is
    } else if (needed > plan.capacity) {
        // A reload is given room for the list it replaces and a little more. A first load doubles:
        // each growth moves the whole list on the window's thread, and the fewer they are, the
        // shorter the longest of them (at a million items, 500,000 moved rather than 850,000 when
        // growing by half, in about as much memory).
        const qint64 doubled = std::min<qint64>(qint64(needed) * 2, std::numeric_limits<int>::max() / 2);
        const int wanted = plan.expected >= needed ? plan.expected + plan.expected / 16 : int(doubled);
        room.reserve(wanted);
        room.resize(wanted);
        room.resize(0);
        plan.capacity = room.capacity();
    }
    plan.delivered = needed;
    return room;
}

} // namespace

/// The list a reload replaces, lent to the scan (see FileLoader::set_name_sharing). Its items let
/// go of the new names a pass computed for them (a cancelled load gets the list back, and a pass
/// names it again), and a name the scan finds again in its folder, as it was or as the name a run
/// gave it, takes the text the old list holds: the old list and the new one then do not hold every
/// name twice while both are alive. Used by the scanning thread alone while it runs; the list goes
/// back to the session once the thread has ended.
class DirectoryLoad::OldNames
{
public:
    explicit OldNames(FileItemList old) : old_(std::move(old)) {}

    /// Lets go of the computed new names (see RenameSession::drop_computed_name).
    void drop_computed_names()
    {
        // Only a list held here alone is changed: while another hold remains (a pass that has not
        // let go of it yet), a change would copy it whole.
        if (old_.isEmpty() || !old_.isDetached()) {
            return;
        }
        for (FileItem& item : old_) {
            RenameSession::drop_computed_name(item);
        }
    }

    void share(const QString& folder, const std::vector<QString*>& names)
    {
        if (old_.isEmpty()) {
            return;
        }
        if (ranges_.isEmpty()) {
            index_folders();
        }
        const auto ranges = ranges_.constFind(folder);
        if (ranges == ranges_.cend()) {
            return;
        }
        QSet<QString> known;
        for (const auto& [first, end] : *ranges) {
            for (int row = first; row < end; ++row) {
                const FileItem& item = old_.at(row);
                known.insert(item.original_name);
                known.insert(item.new_name);
            }
        }
        for (QString* name : names) {
            const auto found = known.constFind(*name);
            if (found != known.cend()) {
                *name = *found;
            }
        }
    }

    /// The list, back from the scan.
    FileItemList take()
    {
        ranges_.clear();
        return std::exchange(old_, FileItemList());
    }

private:
    /// The rows of each folder, as runs of rows in a row (a scanned folder's items are one run), by
    /// the folder's path now: a folder that a run renamed holds its items under its new path. A
    /// scan lists a folder's own item before the items in it.
    void index_folders()
    {
        QHash<QString, QString> moved; // a renamed folder's old path -> its new one (separators at the end)
        const FileItem* items = old_.constData();
        QString folder;
        QString now; // where the items of `folder` are now
        int first = 0;
        for (int row = 0; row < old_.size(); ++row) {
            const FileItem& item = items[row];
            if (item.original_path.folder_part() != folder) {
                if (row > first && !folder.isEmpty()) {
                    ranges_[now].append({first, row});
                }
                first = row;
                folder = item.original_path.folder_part();
                now = moved.value(folder, folder);
            }
            if (item.is_dir && item.status == ItemStatus::Success && item.has_change() && !folder.isEmpty()) {
                moved.insert(folder + item.original_name + QLatin1Char('/'), now + item.new_name + QLatin1Char('/'));
            }
        }
        if (old_.size() > first && !folder.isEmpty()) {
            ranges_[now].append({first, old_.size()});
        }
    }

    FileItemList old_;
    QHash<QString, QVector<std::pair<int, int>>> ranges_;
};

DirectoryLoad::DirectoryLoad(RenameSession& session, FileLoader& loader, QObject* parent)
    : QObject(parent), session_(session), loader_(loader)
{
}

DirectoryLoad::~DirectoryLoad()
{
    stop_scan();
}

void DirectoryLoad::stop_scan()
{
    if (shared_) {
        shared_->cancel = true;
        loader_.request_cancel();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    loader_.set_scan_progress({});
    loader_.set_batch_sink({}, 1);
    loader_.set_folder_listings(nullptr);
    loader_.set_name_sharing({});
    take_back_old_list();
    listings_.reset();
    ++load_;
}

void DirectoryLoad::start(const QString& directory, bool include_subdirs, const QString& filter)
{
    stop_scan();
    shared_ = std::make_shared<Shared>();
    const quint64 load = load_;
    running_ = true;
    auto room_plan = std::make_shared<RoomPlan>(RoomPlan{0, 0, session_.size()});
    session_.begin_load();
    // The scan lists every folder anyway; the previews of the new list read those listings.
    listings_ = std::make_shared<platform_fs::FolderListings>();
    loader_.set_folder_listings(listings_.get());

    const std::shared_ptr<Shared> shared = shared_;
    auto since_progress = std::make_shared<QElapsedTimer>();
    since_progress->start();
    // Both callbacks run on the scanning thread and reach the window through its event loop.
    loader_.set_scan_progress(
        [this, shared, since_progress, load](qint64 listed) {
            // A cancel asked for before the scan began was cleared by it; it is passed on here.
            if (shared->cancel) {
                loader_.request_cancel();
            }
            if (since_progress->elapsed() < kProgressInterval) {
                return;
            }
            since_progress->restart();
            QMetaObject::invokeMethod(
                this,
                [this, load, listed] {
                    if (load == load_) {
                        Q_EMIT progress(listed);
                    }
                },
                Qt::QueuedConnection);
        },
        1024);
    room_plan->capacity = session_.capacity();
    const auto deliver = [this, load, room_plan](QVector<FileItem>&& items, bool last) {
        auto batch = std::make_shared<QVector<FileItem>>(std::move(items));
        auto room = std::make_shared<QVector<FileItem>>(room_for(*room_plan, *batch));
        QMetaObject::invokeMethod(
            this,
            [this, load, batch, room, last] {
                if (load != load_) {
                    return; // a later load has begun; the list it keeps aside is the one before both
                }
                session_.append_loaded(std::move(*batch), std::move(*room));
                if (!last) {
                    return;
                }
                const bool completed = !shared_->cancel;
                thread_.join(); // it has nothing left to do but end
                take_back_old_list();
                running_ = false;
                loader_.set_folder_listings(nullptr);
                if (completed) {
                    session_.keep_preview_listings(std::move(listings_));
                }
                listings_.reset();
                session_.end_load(completed);
                Q_EMIT finished(completed);
            },
            Qt::QueuedConnection);
    };
    loader_.set_batch_sink(
        [deliver](QVector<FileItem>& items) { deliver(std::exchange(items, QVector<FileItem>()), false); }, kBatchSize);
    old_names_ = std::make_shared<OldNames>(session_.lend_kept_aside());
    loader_.set_name_sharing([old_names = old_names_](const QString& folder, const std::vector<QString*>& names) {
        old_names->share(folder, names);
    });
    thread_ = std::thread([this, deliver, old_names = old_names_, directory, include_subdirs, filter] {
        old_names->drop_computed_names();
        deliver(loader_.load_directory(directory, include_subdirs, filter), true);
    });
}

void DirectoryLoad::take_back_old_list()
{
    if (old_names_) {
        session_.take_back_kept_aside(old_names_->take());
        old_names_.reset();
    }
}

void DirectoryLoad::cancel()
{
    if (running_ && shared_) {
        shared_->cancel = true;
        loader_.request_cancel();
    }
}
