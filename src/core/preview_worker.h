#ifndef KESTRUNE_CORE_PREVIEW_WORKER_H
#define KESTRUNE_CORE_PREVIEW_WORKER_H

#include "core/rename_session.h"

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

/// Computes preview passes on a thread of its own, with an engine of its own (whose caches live
/// across passes), so that the thread of its owner only takes snapshots and lands results.
///
/// A newer snapshot supersedes an older one: a pass still waiting is replaced, a pass under way
/// stops at its next check, and the result of a superseded pass is never delivered. Results are
/// delivered on the thread the worker lives in, from its event loop.
class PreviewWorker : public QObject
{
    Q_OBJECT

public:
    using Snapshot = RenameSession::PreviewSnapshot;
    /// Receives the computed snapshot of the newest pass, on the worker's own thread.
    using Delivery = std::function<void(Snapshot&& computed)>;

    explicit PreviewWorker(Delivery deliver, QObject* parent = nullptr);
    /// Stops a pass under way and waits for the thread.
    ~PreviewWorker() override;
    PreviewWorker(const PreviewWorker&) = delete;
    PreviewWorker& operator=(const PreviewWorker&) = delete;

    /// Starts a pass over `snapshot`, superseding every pass submitted before.
    void submit(Snapshot snapshot);
    /// Stops every pass submitted so far, none of which then delivers a result, and returns once no
    /// pass reads any list: the owner's thread may then write into a list it shares with them (they
    /// only read it) without copying it first.
    void stop_reading();
    /// Frees a list on the worker's thread: letting go of a million items takes longer than a
    /// window may keep its user waiting. The memory of a long list is given back to the system.
    void dispose(FileItemList items);
    /// The same for the outcomes of a pass (as many names as the list it went over has items), and for
    /// names let go of.
    void dispose(PassOutcomes outcomes);
    void dispose(QVector<QString> names);
    /// Gives the memory freed so far back to the system, on the worker's thread (see
    /// memory_release::release_free_memory), such as after a run whose plan has been let go.
    void release_memory();

    /// Lists of at least this many items are given back to the system when freed.
    static constexpr int kReleaseAfter = 50000;

private:
    void work();
    /// Lets go of the worker's hold of a list on the thread the worker lives in.
    void hand_back(FileItemList items);
    /// On the thread the worker lives in: lets go of a hold of a list, which is freed on the worker's
    /// thread when no one else holds it.
    void let_go(FileItemList& held);
    /// Queues `garbage` (that many items or names) in `bin` to be freed on the worker's thread.
    template <typename Kind> void throw_out(std::vector<Kind>& bin, Kind garbage, int size);

    Delivery deliver_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Snapshot> next_; // submitted, not yet started
    quint64 next_ticket_ = 0;      // the number of next_
    struct Garbage
    {
        std::vector<FileItemList> lists;
        std::vector<PassOutcomes> outcomes;
        std::vector<QVector<QString>> names;
        bool empty() const { return lists.empty() && outcomes.empty() && names.empty(); }
    };
    Garbage garbage_; // to be freed on the worker's thread
    bool stopping_ = false;
    bool reading_ = false;              // a pass reads the list of its snapshot
    std::condition_variable read_done_; // reading_ went false
    bool release_ = false;              // give freed memory back once the garbage is freed
    std::atomic<quint64> newest_{0};    // the number of the newest submission; a pass with another stops
    RenameEngine engine_;               // used on the worker's thread only
    std::thread thread_;                // started last, once everything it uses exists
};

#endif
