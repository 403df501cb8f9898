#ifndef KESTRUNE_CLI_COMMANDS_H
#define KESTRUNE_CLI_COMMANDS_H

#include "cli/cli_options.h"

namespace cli {

/// Exit codes: everything done; a run or undo with at least one failed item; bad usage or input.
enum ExitCode
{
    exit_done = 0,
    exit_failed = 1,
    exit_usage = 2,
};

/// Carries out one parsed command line and returns the exit code.
int execute(const Options& options);

/// Prints "kestrune-cli: {message}" as one line on standard error.
void print_error(const QString& message);

} // namespace cli

#endif
