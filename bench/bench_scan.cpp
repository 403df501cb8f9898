// Times FileLoader::load_directory over a tree and prints the elapsed seconds on standard output
// (the number of items goes to standard error, so that the job can check the work was done).
#include "utils/file_loader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_scan DIRECTORY [files_only|folders_only|all] [EXTENSION...]\n");
        return 2;
    }
    const QString filter = args.size() > 2 ? args.at(2) : QStringLiteral("all");
    const QStringList extensions = args.mid(3);

    FileLoader loader;
    QElapsedTimer timer;
    timer.start();
    const QVector<FileItem> items = loader.load_directory(args.at(1), true, filter, extensions);
    const qint64 nsecs = timer.nsecsElapsed();

    std::printf("%.6f\n", double(nsecs) / 1e9);
    std::fprintf(stderr, "%d\n", int(items.size()));
    return 0;
}
