// Times one batch of the rename engine over every file of a folder and prints the elapsed seconds on
// standard output; the number of items done goes to standard error, so that the job can check it.
//   bench_runner rename DIR         in-place run (plan and history included), then an untimed undo
//   bench_runner undo DIR           untimed in-place run, then the timed undo of it
//   bench_runner copy DIR TARGET    copies into TARGET, which must exist
// Each file's new name is its name with the prefix "IMG_" replaced by "photo_". The undo journal
// (the folder undo_journal beside DIR) is written as the programs write it.
#include "core/rename_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstdio>

namespace {

FileItemList list_items(const QString& dir)
{
    FileItemList items;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    items.reserve(names.size());
    for (const QString& name : names) {
        FileItem item = FileItem::with_status(dir + QLatin1Char('/') + name, name, false, 0, {}, {}, {});
        if (name.startsWith(QLatin1String("IMG_"))) {
            item.new_name = QStringLiteral("photo_") + name.mid(4);
        }
        items.append(item);
    }
    return items;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("src.core.rename_engine.info=false"));
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (args.size() < 3 || (mode == QLatin1String("copy") && args.size() < 4)) {
        std::fprintf(stderr, "usage: bench_runner rename|undo DIR | bench_runner copy DIR TARGET\n");
        return 2;
    }
    FileItemList items = list_items(args.at(2));
    // As in the programs, every run is kept in the undo journal; it lies beside the folder.
    RenameHistory::set_default_journal(QFileInfo(args.at(2)).dir().filePath(QStringLiteral("undo_journal")));
    RenameEngine engine;
    QElapsedTimer timer;
    int done = 0;
    double elapsed = 0;
    if (mode == QLatin1String("copy")) {
        timer.start();
        done = engine.execute_rename_to_directory(items, args.at(3)).success;
        elapsed = seconds(timer);
    } else if (mode == QLatin1String("rename") || mode == QLatin1String("undo")) {
        timer.start();
        const RenameResult run = engine.execute_rename(items);
        elapsed = seconds(timer);
        timer.start();
        const UndoResult undo = engine.undo_last_batch();
        if (mode == QLatin1String("undo")) {
            elapsed = seconds(timer);
        }
        done = undo.error == 0 && undo.success == run.success ? run.success : -1;
    } else {
        std::fprintf(stderr, "bench_runner: unknown mode\n");
        return 2;
    }
    std::printf("%.6f\n", elapsed);
    std::fprintf(stderr, "%d\n", done);
    return 0;
}
