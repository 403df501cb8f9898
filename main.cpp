#include "core/app_log.h"
#include "core/history_journal.h"
#include "core/memory_release.h"
#include "ui/desktop_identity.h"
#include "ui/main_window.h"
#include "ui/qt_translation.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    memory_release::return_large_blocks();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a display Qt would abort; say how to start the program instead.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
        std::fputs("kestrune: no display found; start it from a desktop session or with: xvfb-run -a kestrune\n",
                   stderr);
        return 1;
    }
#endif
    // Names first, so that the log's fallback location in the per-user data directory is known.
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    app_log::setup(app_log::program_root());
    // Runs are kept in the undo journal, which the command-line program reads too.
    RenameHistory::set_default_journal(HistoryJournal::default_path());

    // Sharp rendering on high-DPI Windows laptops.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrune"));
    QApplication::setOrganizationName(QStringLiteral("Kestrune"));
    // The desktop matches the windows to the menu entry by this name, for their icon and grouping.
    QGuiApplication::setDesktopFileName(desktop_identity::application_id());
    QApplication::setWindowIcon(desktop_identity::application_icon());
    qt_translation::install(app, qt_translation::folders());

    // Files and folders to start with, as a file manager's "Open with" passes them.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("批量重命名文件和文件夹。"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("路径"),
                                 QStringLiteral("启动时加载的文件或文件夹；只给一个文件夹时列出其中的内容。"),
                                 QStringLiteral("[路径...]"));
    parser.process(app);

    MainWindow window;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        window.fit_into(screen->availableGeometry());
    }
    window.show();
    window.open_paths(parser.positionalArguments());
    return QApplication::exec();
}
