#include "core/app_log.h"
#include "core/history_journal.h"
#include "ui/desktop_identity.h"
#include "ui/main_window.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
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

    MainWindow window;
    window.show();
    return QApplication::exec();
}
