#ifndef KESTRUNE_CLI_CLI_OPTIONS_H
#define KESTRUNE_CLI_CLI_OPTIONS_H

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace cli {

enum class Command
{
    Help,
    Version,
    Preview,
    Run,
    Undo,
    Export,
};

/// One source of list entries, kept in argument order: a path, or a file of paths (`--from`).
struct PathSource
{
    QString text;
    bool from_file = false;
};

struct Options
{
    Command command = Command::Help;

    std::vector<PathSource> sources;
    bool nul_separated = false; // -0: --from files are separated by NUL bytes
    bool scan = false;
    bool include_subdirs = true;
    QString file_filter = QStringLiteral("all");
    std::optional<QStringList> extensions;

    QString rules_file;
    QString mapping_book;
    int source_column = 0;
    int target_column = 1;
    bool header_row = true;

    bool in_place = false;
    QString copy_to;
    bool no_undo = false; // run without writing the undo journal
    QString output;
    bool json = false;
};

struct ParseResult
{
    bool success = false;
    QString message; // one line, for standard error
    Options options;
};

/// Reads the arguments that follow the program name.
ParseResult parse_arguments(const QStringList& arguments);

QString help_text();

} // namespace cli

#endif
