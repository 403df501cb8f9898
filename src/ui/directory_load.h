#ifndef KESTRUNE_UI_DIRECTORY_LOAD_H
#define KESTRUNE_UI_DIRECTORY_LOAD_H

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <thread>

class FileLoader;
class RenameSession;
namespace platform_fs {
class FolderListings;
}

/// The window's loading of a directory: the scan runs on a thread of its own, its items reach the
/// session in large batches as they are found, and the list from before the load is kept aside, so
/// that a cancelled load leaves it as it was.
class DirectoryLoad : public QObject
{
    Q_OBJECT

public:
    /// Items handed to the session at once; each batch is one insertion of rows.
    static constexpr int kBatchSize = 50000;

    /// `session` and `loader` must outlive the load.
    DirectoryLoad(RenameSession& session, FileLoader& loader, QObject* parent = nullptr);
    /// Stops a scan under way and waits for its thread.
    ~DirectoryLoad() override;
    DirectoryLoad(const DirectoryLoad&) = delete;
    DirectoryLoad& operator=(const DirectoryLoad&) = delete;

    /// Starts loading `directory` (see FileLoader::load_directory); a load under way is cancelled
    /// first and its list from before stays the one kept aside.
    void start(const QString& directory, bool include_subdirs, const QString& filter);
    /// Asks the load under way to stop; finished(false) follows from the event loop.
    void cancel();
    /// From start until finished is emitted.
    bool running() const { return running_; }

Q_SIGNALS:
    /// The scan has listed `listed` names so far.
    void progress(qint64 listed);
    /// The load has ended: completed, or cancelled with the list from before back in place.
    void finished(bool completed);

private:
    /// What the scanning thread shares with the window's thread.
    struct Shared
    {
        std::atomic<bool> cancel{false};
    };

    class OldNames;

    /// Cancels the scan under way and waits for its thread; its pending deliveries are ignored.
    void stop_scan();
    /// Once the scanning thread has ended: gives the list lent to it back to the session.
    void take_back_old_list();

    RenameSession& session_;
    FileLoader& loader_;
    std::thread thread_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<platform_fs::FolderListings> listings_; // filled by the scan under way
    std::shared_ptr<OldNames> old_names_;                   // the list lent to the scan under way
    quint64 load_ = 0; // the number of the current load; deliveries of older ones are dropped
    bool running_ = false;
};

#endif
