#include "ui/directory_load.h"

#include "core/rename_session.h"
#include "utils/file_loader.h"

#include <QElapsedTimer>
#include <QMetaObject>

#include <utility>

namespace {

/// How often the scanning thread tells the window how far it got, in milliseconds.
constexpr qint64 kProgressInterval = 100;

} // namespace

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
    ++load_;
}

void DirectoryLoad::start(const QString& directory, bool include_subdirs, const QString& filter)
{
    stop_scan();
    shared_ = std::make_shared<Shared>();
    const quint64 load = load_;
    running_ = true;
    session_.begin_load();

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
    const auto deliver = [this, load](QVector<FileItem>&& items, bool last) {
        auto batch = std::make_shared<QVector<FileItem>>(std::move(items));
        QMetaObject::invokeMethod(
            this,
            [this, load, batch, last] {
                if (load != load_) {
                    return; // a later load has begun; the list it keeps aside is the one before both
                }
                session_.append_loaded(std::move(*batch));
                if (!last) {
                    return;
                }
                const bool completed = !shared_->cancel;
                thread_.join(); // it has nothing left to do but end
                running_ = false;
                session_.end_load(completed);
                Q_EMIT finished(completed);
            },
            Qt::QueuedConnection);
    };
    loader_.set_batch_sink(
        [deliver](QVector<FileItem>& items) { deliver(std::exchange(items, QVector<FileItem>()), false); }, kBatchSize);
    thread_ = std::thread([this, deliver, directory, include_subdirs, filter] {
        deliver(loader_.load_directory(directory, include_subdirs, filter), true);
    });
}

void DirectoryLoad::cancel()
{
    if (running_ && shared_) {
        shared_->cancel = true;
        loader_.request_cancel();
    }
}
