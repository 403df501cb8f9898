#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/heap.h"
#include "core/app_log.h"
#include "core/history_journal.h"
#include "core/platform_fs.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    cli::heap::use_large_pages(argc, argv);
    cli::console::setup();
    // The same names as the window, so that both find the same per-user data (the undo journal).
    QCoreApplication::setOrganizationName(QStringLiteral("Kestrune"));
    QCoreApplication::setApplicationName(QStringLiteral("Kestrune"));
    QCoreApplication app(argc, argv);

    // Standard error carries the program's own messages, so the log goes to its file only.
    app_log::setup(app_log::program_root(), false);
    RenameHistory::set_default_journal(HistoryJournal::default_path());
    RenameHistory::set_program(RunProgram::CommandLine);

    const cli::ParseResult parsed = cli::parse_arguments(platform_fs::program_arguments(argc, argv).mid(1));
    if (!parsed.success) {
        cli::print_error(parsed.message + QStringLiteral(" (用法见 kestrune-cli --help)"));
        return cli::exit_usage;
    }
    const int code = cli::execute(parsed.options);
    app_log::shutdown();
    // Everything is written by now (the undo journal's records go out unbuffered, and its runs are
    // closed); what the commands left in memory goes back with the process.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}
