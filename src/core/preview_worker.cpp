#include "core/preview_worker.h"

#include "core/memory_release.h"

#include <QMetaObject>

#include <utility>

PreviewWorker::PreviewWorker(Delivery deliver, QObject* parent)
    : QObject(parent), deliver_(std::move(deliver)), thread_([this] { work(); })
{
}

PreviewWorker::~PreviewWorker()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        next_.reset();
    }
    ++newest_; // a pass under way sees itself superseded and stops
    wake_.notify_one();
    thread_.join();
}

void PreviewWorker::submit(Snapshot snapshot)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        next_ticket_ = ++newest_;
        // A snapshot that never started is let go here; it still shares its items with the live list.
        next_ = std::move(snapshot);
    }
    wake_.notify_one();
}

void PreviewWorker::stop_reading()
{
    std::unique_lock<std::mutex> lock(mutex_);
    next_.reset(); // it shares the list too, and would read it once started
    ++newest_;     // a pass under way sees itself superseded and stops at its next check
    read_done_.wait(lock, [this] { return !reading_; });
}

template <typename Kind> void PreviewWorker::throw_out(std::vector<Kind>& bin, Kind garbage, int size)
{
    if (size == 0) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Freeing a long list leaves its memory with the allocator until it is given back.
        release_ = release_ || size >= kReleaseAfter;
        bin.push_back(std::move(garbage));
    }
    wake_.notify_one();
}

void PreviewWorker::dispose(FileItemList items)
{
    const int size = items.size();
    throw_out(garbage_.lists, std::move(items), size);
}

void PreviewWorker::dispose(PassOutcomes outcomes)
{
    const int size = outcomes.size();
    throw_out(garbage_.outcomes, std::move(outcomes), size);
}

void PreviewWorker::dispose(QVector<QString> names)
{
    const int size = names.size();
    throw_out(garbage_.names, std::move(names), size);
}

void PreviewWorker::release_memory()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        release_ = true;
    }
    wake_.notify_one();
}

void PreviewWorker::let_go(FileItemList& held)
{
    // A list left to this hold alone is freed on the worker's thread; letting go of one the window
    // still holds costs nothing.
    if (held.isDetached()) {
        dispose(std::move(held));
    }
    held = FileItemList();
}

void PreviewWorker::hand_back(FileItemList items)
{
    auto held = std::make_shared<FileItemList>(std::move(items));
    QMetaObject::invokeMethod(
        this, [this, held] { let_go(*held); }, Qt::QueuedConnection);
}

void PreviewWorker::work()
{
    for (;;) {
        std::optional<Snapshot> job;
        quint64 ticket = 0;
        Garbage garbage;
        bool release = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || next_ || !garbage_.empty() || release_; });
            std::swap(garbage, garbage_);
            if (stopping_) {
                return;
            }
            job.swap(next_);
            ticket = next_ticket_;
            reading_ = job.has_value();
            std::swap(release, release_);
        }
        garbage = Garbage();
        if (release && job) {
            // A pass waits: the memory is given back once the worker has nothing else to do.
            std::lock_guard<std::mutex> lock(mutex_);
            release_ = true;
        } else if (release) {
            memory_release::release_free_memory();
        }
        if (!job) {
            continue;
        }
        // The pass only reads the list it was given, which may still be the window's, and keeps its
        // findings beside it. Whether a list is shared is certain only to the thread that holds it,
        // so this thread hands its hold back to the window's thread through the event loop, which
        // orders this thread's reads before whatever that thread writes next.
        const auto superseded = [this, ticket] { return newest_ != ticket; };
        // The list is not read after this (see stop_reading); the hold of it goes back all the same.
        const auto done_reading = [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            reading_ = false;
            read_done_.notify_all();
        };
        if (!RenameSession::compute_preview(engine_, *job, superseded) || superseded()) {
            done_reading();
            hand_back(std::move(job->items));
            continue; // the part-done outcomes go with the job, here
        }
        RenameSession::report_preview(*job, &engine_);
        done_reading();
        // Shared, so that the queued call can be copied; whoever lets go of it last frees the items.
        auto computed = std::make_shared<Snapshot>(std::move(*job));
        QMetaObject::invokeMethod(
            this,
            [this, computed, ticket] {
                if (ticket == newest_) {
                    deliver_(std::move(*computed));
                } else {
                    let_go(computed->items);
                    dispose(std::move(computed->outcomes));
                }
            },
            Qt::QueuedConnection);
    }
}
