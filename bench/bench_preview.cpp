// Times RenameEngine::preview_rename over the files of a tree with the rules of a preset file and
// prints the elapsed seconds of the chosen pass on standard output. Listing the tree is not timed.
// Standard error gets the number of items and of changed names, so that the job can check the work.
//   bench_preview DIRECTORY RULES.json [PASS]
// PASS (default 1) is the preview pass that is timed: 2 times a second preview of the same list,
// as the window runs one after every rule change.
#include "core/rename_engine.h"
#include "core/rule_preset.h"
#include "utils/file_loader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_preview DIRECTORY RULES.json [PASS]\n");
        return 2;
    }
    const RulePresetResult preset = rule_preset::load(args.at(2));
    if (!preset.success) {
        std::fprintf(stderr, "%s\n", qPrintable(preset.message));
        return 2;
    }
    const int passes = args.size() > 3 ? args.at(3).toInt() : 1;

    FileLoader loader;
    FileItemList items = loader.load_directory(args.at(1), true, QStringLiteral("files_only"));

    RenameEngine engine;
    engine.rules = preset.rules;
    qint64 nsecs = 0;
    for (int pass = 1; pass <= passes; ++pass) {
        QElapsedTimer timer;
        timer.start();
        engine.preview_rename(items);
        nsecs = timer.nsecsElapsed();
    }

    int changed = 0;
    for (const FileItem& item : items) {
        changed += item.has_change() ? 1 : 0;
    }
    std::printf("%.6f\n", double(nsecs) / 1e9);
    std::fprintf(stderr, "%d %d\n", int(items.size()), changed);
    return 0;
}
