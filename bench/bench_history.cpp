// What a session keeps of a long run, in-process: the session scans DIRECTORY, names its files
// with the rules of RULES (a saved rule set), runs them in place with the undo journal beside
// DIRECTORY, lets go of its list, and then undoes the run.
//   bench_history DIRECTORY RULES
// Prints one line: the heap in use (MB) after the run once the list is gone, the seconds that
// next_undo() takes on the calling thread then, the seconds of the undo, and the heap in use (MB)
// after the undo. The number of items run goes to standard error, so that a job can check it.
#include "core/rename_history.h"
#include "core/rename_session.h"
#include "core/rule_preset.h"
#include "utils/file_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cstdio>

#include <malloc.h>

namespace {

double heap_megabytes()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / 1e6;
}

double seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: bench_history DIRECTORY RULES\n");
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.info=false"));
    const QString dir = QDir::cleanPath(QFileInfo(args.at(1)).absoluteFilePath());
    const RulePresetResult preset = rule_preset::load(args.at(2));
    if (!preset.success) {
        std::fprintf(stderr, "bench_history: %s\n", qPrintable(preset.message));
        return 2;
    }
    RenameHistory::set_default_journal(dir + QStringLiteral("_undo_journal"));

    RenameSession session;
    session.load_items(FileLoader().load_directory(dir, true, QStringLiteral("files_only")));
    session.set_rules(preset.rules);
    session.preview();
    // The window looks at the journal when it opens, before any run.
    session.history().next_undo();
    const RenameResult result = session.run(session.requested_rows(), QString());
    session.load_items({});
    const double after_run = heap_megabytes();

    QElapsedTimer timer;
    timer.start();
    const bool can_undo = session.history().next_undo().has_value();
    const double next_undo = seconds(timer);

    timer.start();
    UndoResult undone = session.undo();
    const double undo = seconds(timer);
    const int undone_count = undone.success;
    undone = UndoResult(); // what the caller holds is not the session's
    const double after_undo = heap_megabytes();

    std::printf("%.1f %.6f %.6f %.1f\n", after_run, next_undo, undo, after_undo);
    std::fprintf(stderr, "%d %d %d\n", result.success, can_undo ? 1 : 0, undone_count);
    QDir(dir + QStringLiteral("_undo_journal")).removeRecursively();
    return 0;
}
