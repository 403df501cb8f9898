/*
 * Turns the arguments after the program name into a ParseResult for one command, and supplies the
 * help text. A first pass lets -h or --help anywhere before a bare "--" win at once. The first
 * argument then picks the command, and each later argument is either a path source or an option,
 * checked against the name sets below and the per-command list from allowed_options. Once every
 * argument is read, checks across options run: which options need which others, the run
 * destination, and the presence of paths. Every failure returns a result with success false and a
 * one-line message, stopping at the first problem.
 */
#include "cli/cli_options.h"

#include "utils/file_loader.h"

#include <QSet>

namespace cli {

namespace {

// Options that build the item list, accepted by preview, run and export alike.
const QStringList& list_options()
{
    static const QStringList names = {QStringLiteral("--scan"),   QStringLiteral("--no-subdirs"),
                                      QStringLiteral("--filter"), QStringLiteral("--ext"),
                                      QStringLiteral("--from"),   QStringLiteral("-0")};
    return names;
}

// Options that choose the renaming rules or the mapping workbook and its columns.
const QStringList& rule_options()
{
    static const QStringList names = {QStringLiteral("--rules"), QStringLiteral("--mapping"),
                                      QStringLiteral("--source-column"), QStringLiteral("--target-column"),
                                      QStringLiteral("--no-header")};
    return names;
}

// Names that need a value, written either as "--name=value" or as the next argument.
bool takes_value(const QString& name)
{
    static const QSet<QString> names = {
        QStringLiteral("--filter"),        QStringLiteral("--ext"),     QStringLiteral("--from"),
        QStringLiteral("--rules"),         QStringLiteral("--mapping"), QStringLiteral("--source-column"),
        QStringLiteral("--target-column"), QStringLiteral("--copy-to"), QStringLiteral("--output")};
    return names.contains(name);
}

// Names that take no value; a name in neither this set nor takes_value's set is reported as
// unknown.
bool is_flag(const QString& name)
{
    static const QSet<QString> names = {QStringLiteral("--scan"),      QStringLiteral("--no-subdirs"),
                                        QStringLiteral("--no-header"), QStringLiteral("--in-place"),
                                        QStringLiteral("--json"),      QStringLiteral("-0"),
                                        QStringLiteral("--no-undo")};
    return names.contains(name);
}

// Help, Version and Undo get an empty list, so any known option after "undo" fails as not
// accepted; Help and Version return before the list is ever asked for. Only preview and run take
// --in-place and --copy-to, only run takes --no-undo, and only export takes --output.
QStringList allowed_options(Command command)
{
    switch (command) {
    case Command::Preview:
        return list_options() + rule_options() +
               QStringList{QStringLiteral("--json"), QStringLiteral("--in-place"), QStringLiteral("--copy-to")};
    case Command::Run:
        return list_options() + rule_options() +
               QStringList{QStringLiteral("--json"), QStringLiteral("--in-place"), QStringLiteral("--copy-to"),
                           QStringLiteral("--no-undo")};
    case Command::Export:
        return list_options() + rule_options() + QStringList{QStringLiteral("--output")};
    case Command::Help:
    case Command::Version:
    case Command::Undo:
        break;
    }
    return {};
}

// Gives a zero-based index, ignoring case: "c" becomes 'C', which is 2, and "J" is 9; "K", "AA" or
// an empty string give nullopt.
std::optional<int> column_index(const QString& letter)
{
    // Mapping workbooks hold their names in the columns A to J.
    if (letter.size() != 1) {
        return std::nullopt;
    }
    const QChar c = letter.at(0).toUpper();
    if (c < QLatin1Char('A') || c > QLatin1Char('J')) {
        return std::nullopt;
    }
    return c.unicode() - 'A';
}

// Leaves success false and the options at their defaults, so callers only need to read the
// message.
ParseResult failure(const QString& message)
{
    ParseResult result;
    result.message = message;
    return result;
}

} // namespace

ParseResult parse_arguments(const QStringList& arguments)
{
    // This pass also covers the command word and anything before an invalid option, so "run
    // --bogus -h" prints help instead of failing; after "--" a "-h" is a path.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--")) {
            break;
        }
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            ParseResult result;
            result.success = true;
            result.options.command = Command::Help;
            return result;
        }
    }
    // Checked only after the help pass, so an empty list fails while "-h" alone succeeds.
    if (arguments.isEmpty()) {
        return failure(QStringLiteral("缺少命令 (preview、run、undo 或 export)"));
    }

    ParseResult result;
    Options& options = result.options;
    const QString& command = arguments.first();
    // --version only counts as the first argument, and only alone; "--version x" fails, while "x
    // --version" fails as an unknown command.
    if (command == QLatin1String("--version")) {
        options.command = Command::Version;
        result.success = arguments.size() == 1;
        if (!result.success) {
            result.message = QStringLiteral("--version 不接受其他参数");
        }
        return result;
    }
    if (command == QLatin1String("preview")) {
        options.command = Command::Preview;
    } else if (command == QLatin1String("run")) {
        options.command = Command::Run;
    } else if (command == QLatin1String("undo")) {
        options.command = Command::Undo;
    } else if (command == QLatin1String("export")) {
        options.command = Command::Export;
    } else if (command == QLatin1String("help")) {
        options.command = Command::Help;
        result.success = true;
        return result;
    } else {
        return failure(QStringLiteral("未知的命令: %1").arg(command));
    }

    // given collects every option name seen, both to reject repeats and for the checks after the
    // loop.
    const QStringList allowed = allowed_options(options.command);
    QSet<QString> given;
    bool only_paths = false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // After "--", anything not starting with '-', and a lone "-" all become path sources in
        // argument order.
        if (only_paths || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            options.sources.push_back({argument, false});
            continue;
        }
        if (argument == QLatin1String("--")) {
            only_paths = true;
            continue;
        }
        QString name = argument;
        std::optional<QString> value;
        // Only long options split at the first '=': "--ext=.jpg" gives name "--ext" and value
        // ".jpg", while "-0=x" stays whole and fails as unknown.
        const int equals = argument.indexOf(QLatin1Char('='));
        if (argument.startsWith(QLatin1String("--")) && equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        }
        // Unknown names are rejected before the per-command check, so a real option given to the
        // wrong command gets a different message.
        if (!takes_value(name) && !is_flag(name)) {
            return failure(QStringLiteral("未知的选项: %1").arg(name));
        }
        if (!allowed.contains(name)) {
            return failure(QStringLiteral("命令 %1 不接受选项 %2").arg(command, name));
        }
        if (is_flag(name)) {
            if (value) {
                return failure(QStringLiteral("选项 %1 不带值").arg(name));
            }
        } else if (!value) {
            // The next argument is taken as the value even if it starts with '-': "--rules --json"
            // reads "--json" as the rules file.
            if (i + 1 >= arguments.size()) {
                return failure(QStringLiteral("选项 %1 需要一个值").arg(name));
            }
            value = arguments.at(++i);
        }
        // Only --from may repeat; each use adds a from-file source in its place among the paths.
        if (given.contains(name) && name != QLatin1String("--from")) {
            return failure(QStringLiteral("选项 %1 只能给出一次").arg(name));
        }
        given.insert(name);

        if (name == QLatin1String("--scan")) {
            options.scan = true;
        } else if (name == QLatin1String("--no-subdirs")) {
            options.include_subdirs = false;
        } else if (name == QLatin1String("--filter")) {
            // The value must match one of the filter choice keys exactly, case included.
            if (!rule_options::keys(file_filter::choices()).contains(*value)) {
                return failure(QStringLiteral("--filter 的值应为 all、files_only 或 folders_only: %1").arg(*value));
            }
            options.file_filter = *value;
        } else if (name == QLatin1String("--ext")) {
            QStringList extensions;
            // Splits on commas, trims, skips empty pieces and adds a missing dot without changing
            // case: " jpg, .PNG,," becomes [".jpg", ".PNG"].
            for (QString extension : value->split(QLatin1Char(','))) {
                extension = extension.trimmed();
                if (extension.isEmpty()) {
                    continue;
                }
                if (!extension.startsWith(QLatin1Char('.'))) {
                    extension.prepend(QLatin1Char('.'));
                }
                extensions.append(extension);
            }
            // A value made only of commas or spaces, such as ",", leaves no extension.
            if (extensions.isEmpty()) {
                return failure(QStringLiteral("--ext 需要至少一个扩展名，如 .jpg,.png"));
            }
            options.extensions = extensions;
        } else if (name == QLatin1String("--from")) {
            options.sources.push_back({*value, true});
        } else if (name == QLatin1String("-0")) {
            options.nul_separated = true;
        } else if (name == QLatin1String("--rules")) {
            options.rules_file = *value;
        } else if (name == QLatin1String("--mapping")) {
            options.mapping_book = *value;
        } else if (name == QLatin1String("--source-column") || name == QLatin1String("--target-column")) {
            // On success the column lands in source_column or target_column, chosen by the
            // option's name.
            const std::optional<int> column = column_index(*value);
            if (!column) {
                return failure(QStringLiteral("%1 的值应为 A 到 J 之间的列: %2").arg(name, *value));
            }
            (name == QLatin1String("--source-column") ? options.source_column : options.target_column) = *column;
        } else if (name == QLatin1String("--no-header")) {
            options.header_row = false;
        } else if (name == QLatin1String("--in-place")) {
            options.in_place = true;
        } else if (name == QLatin1String("--copy-to")) {
            options.copy_to = *value;
        } else if (name == QLatin1String("--output")) {
            options.output = *value;
        } else if (name == QLatin1String("--json")) {
            options.json = true;
        } else if (name == QLatin1String("--no-undo")) {
            options.no_undo = true;
        }
    }

    // Undo accepts no options, so only stray paths can be wrong, and the checks below do not apply
    // to it.
    if (options.command == Command::Undo) {
        if (!options.sources.empty()) {
            return failure(QStringLiteral("undo 不接受路径"));
        }
        result.success = true;
        return result;
    }
    // These rest on given, not on the stored values, so "--filter all" without --scan fails even
    // though "all" is the default.
    for (const char* scan_only : {"--no-subdirs", "--filter", "--ext"}) {
        if (given.contains(QLatin1String(scan_only)) && !options.scan) {
            return failure(QStringLiteral("选项 %1 只能与 --scan 一起使用").arg(QLatin1String(scan_only)));
        }
    }
    for (const char* mapping_only : {"--source-column", "--target-column", "--no-header"}) {
        if (given.contains(QLatin1String(mapping_only)) && options.mapping_book.isEmpty()) {
            return failure(QStringLiteral("选项 %1 只能与 --mapping 一起使用").arg(QLatin1String(mapping_only)));
        }
    }
    // Without any --from there is no path file for NUL separation to apply to.
    if (options.nul_separated && !given.contains(QStringLiteral("--from"))) {
        return failure(QStringLiteral("-0 只能与 --from 一起使用"));
    }
    // For run, in_place and a non-empty copy_to must differ: both absent, or both given, fail here
    // with the "one of the two" message.
    if (options.command == Command::Run && options.in_place == !options.copy_to.isEmpty()) {
        return failure(QStringLiteral("run 需要 --in-place 或 --copy-to DIR 二者之一"));
    }
    // Since run is caught above, this only rejects preview given both --in-place and --copy-to.
    if (options.in_place && !options.copy_to.isEmpty()) {
        return failure(QStringLiteral("--in-place 与 --copy-to 只能给出其一"));
    }
    if (options.command == Command::Export && options.output.isEmpty()) {
        return failure(QStringLiteral("export 需要 --output FILE.xlsx"));
    }
    // A --from option counts as a source, so "preview --from list.txt" passes this check.
    if (options.sources.empty()) {
        return failure(QStringLiteral("缺少路径: 请给出文件或文件夹，或用 --from 读取路径列表"));
    }
    result.success = true;
    return result;
}

// Fixed usage text, returned unchanged whatever the options.
QString help_text()
{
    return QStringLiteral(
        "用法:\n"
        "  kestrune-cli preview [列表选项] [--rules FILE] [--mapping BOOK] [--json]\n"
        "                       [--in-place | --copy-to DIR] PATH...\n"
        "  kestrune-cli run     [列表选项] [--rules FILE] [--mapping BOOK] [--json]\n"
        "                       (--in-place | --copy-to DIR) [--no-undo] PATH...\n"
        "  kestrune-cli undo\n"
        "  kestrune-cli export  [列表选项] [--rules FILE] [--mapping BOOK] --output FILE.xlsx PATH...\n"
        "  kestrune-cli --help | --version\n"
        "\n"
        "命令:\n"
        "  preview   计算每一项的新文件名并检查，不改动任何文件。按 --in-place (默认) 或\n"
        "            --copy-to DIR 判断新名称是否与其他项目重复: 就地重命名时只比较同一文件夹中的项目，\n"
        "            复制时所有项目都落在 DIR 中。\n"
        "  run       先预览，再处理所有有变化且没有错误的项目: --in-place 就地重命名，\n"
        "            --copy-to DIR 以新名称复制到目录 DIR (DIR 须已存在)。\n"
        "            运行前先写撤销记录；无法写入时拒绝运行 (退出码 2)，除非给出 --no-undo\n"
        "            (不记录，本次运行无法撤销)。运行中写入失败时在下一步之前停止，其余项目跳过。\n"
        "  undo      撤销最近一次仍有可撤销内容的运行 (与图形界面共用同一份撤销记录，重启或崩溃后\n"
        "            仍可撤销)；再次 undo 依次撤销更早的运行。\n"
        "            输出 \"成功撤销 N 个文件，失败 N 个\"；未能移回的路径及原因写到标准错误。\n"
        "            没有可撤销的运行时输出 \"没有可撤销的操作\"；最近一次运行仍在进行时在标准错误\n"
        "            输出 \"上次操作仍在进行，无法撤销\"，不做任何改动。\n"
        "  export    先预览，再把列表写入 .xlsx 工作簿 (工作表 \"文件列表\")。\n"
        "\n"
        "列表: 按参数顺序建立，已在列表中的路径会跳过 (按绝对路径比较)。\n"
        "  PATH                 文件夹作为一个文件夹项目 (整个文件夹被重命名)，文件作为一个文件项目。\n"
        "                       不存在的路径是错误。\n"
        "  --scan               改为扫描每个文件夹 PATH，列出其中的文件和文件夹 (文件夹在前，\n"
        "                       名称不区分大小写排序)，默认包含所有子文件夹。\n"
        "  --no-subdirs         (需 --scan) 只扫描文件夹本身，不进入子文件夹。\n"
        "  --filter KIND        (需 --scan) all (默认)、files_only 或 folders_only。\n"
        "  --ext .jpg,.png      (需 --scan) 只保留这些扩展名的文件 (不区分大小写)；文件夹总是保留。\n"
        "  --from FILE          从 FILE 读取更多路径，每行一个；FILE 为 - 时读标准输入。可多次给出。\n"
        "  -0                   --from 的路径以 NUL 字节分隔 (配合 find -print0)。\n"
        "\n"
        "规则:\n"
        "  --rules FILE         JSON 规则文件 (与图形界面的规则预设格式相同)。键为规则名:\n"
        "                       replace, prefix_suffix, delete, case, numbering, datetime, char_clean,\n"
        "                       chinese_number, exif, excel_import, new_name, swap；值为对象，含该规则的\n"
        "                       字段 (enabled, find_text, use_regex, start_number, field_order, ...)。\n"
        "                       未给出的规则和字段保持默认值；未知的键、错误的类型或不允许的值是错误。\n"
        "                       不给 --rules 时不启用任何规则 (只把扩展名改为小写)。\n"
        "                       例: {\"replace\": {\"enabled\": true, \"find_text\": \"IMG_\", \"replace_text\": "
        "\"\"},\n"
        "                            \"numbering\": {\"enabled\": true, \"padding\": 4}}\n"
        "  --mapping BOOK       用 .xlsx/.xls 映射表指定新文件名 (原文件名列 → 新文件名列，不含后缀)。\n"
        "                       匹配的项目取映射的名称并保留自己的扩展名，不再经过规则；\n"
        "                       标准错误输出找到的映射数与匹配的项目数。\n"
        "  --source-column COL  原文件名所在列，A 到 J，默认 A。\n"
        "  --target-column COL  新文件名所在列，A 到 J，默认 B。\n"
        "  --no-header          第一行也是数据 (默认第一行是表头)。\n"
        "\n"
        "输出 (preview，以及 run 执行之后):\n"
        "  每项一行，按列表顺序，以制表符分隔: original_path, new_name, status, error_message。\n"
        "  status 为 pending、warning、error 或 success。文本中的制表符、换行和回车写作 \\t、\\n、\\r；\n"
        "  需要原样的文本时请用 --json。\n"
        "  --json               改为输出一个 JSON 数组，每项一个对象，键为 original_path, original_name,\n"
        "                       new_name, status, error_message, excel_mapped。\n"
        "  名称中不是 UTF-8 的字节: 制表符分隔的输出原样写出这些字节；--json 写作 \\udcXX\n"
        "  (字节 0xff 写作 \\udcff)。这样的项目状态为 error (文件名编码无效)，不会被执行。\n"
        "  标准错误输出一行汇总: \"总计: N | 将重命名: N | 有问题: N\" (有问题 = warning 与 error)；\n"
        "  run 另输出一行结果计数 (成功、失败、跳过)，标准错误是终端时显示进度条。\n"
        "  运行时按 Ctrl+C 会在当前项目完成后停止，已完成的部分可以 undo。\n"
        "\n"
        "退出码:\n"
        "  0  完成\n"
        "  1  run 或 undo 中至少一项失败，run 被中断或因无法写入撤销记录而停止，undo 没有\n"
        "     可撤销的操作或上次操作仍在进行，或 export 写入失败\n"
        "  2  用法错误、无法读取的输入或无法写入撤销记录 (标准错误输出一行说明)\n");
}

} // namespace cli
