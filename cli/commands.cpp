#include "cli/commands.h"

#include "cli/item_list.h"
#include "cli/item_output.h"
#include "cli/progress_bar.h"
#include "core/platform_fs.h"
#include "core/rename_session.h"
#include "core/rule_preset.h"
#include "utils/excel_manager.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

namespace cli {

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void on_interrupt(int)
{
    interrupted = 1;
    // A second Ctrl+C ends the program at once; the undo journal covers a run cut short.
    std::signal(SIGINT, SIG_DFL);
}

/// Stops a run after the current item on Ctrl+C, while it is in scope.
class InterruptGuard
{
public:
    InterruptGuard()
    {
        interrupted = 0;
        previous_ = std::signal(SIGINT, on_interrupt);
    }
    ~InterruptGuard() { std::signal(SIGINT, previous_); }
    InterruptGuard(const InterruptGuard&) = delete;
    InterruptGuard& operator=(const InterruptGuard&) = delete;

private:
    void (*previous_)(int) = SIG_DFL;
};

void write_items(const Options& options, const FileItemList& items)
{
    if (options.json) {
        write_json(items, stdout);
    } else {
        write_tsv(items, stdout);
    }
}

/// Reads the mapping workbook as the spreadsheet tab does: the rows after the header (unless there is
/// none), the two columns, names without extension.
bool read_mapping(ExcelManager& excel, const Options& options, ExcelMapping& mapping, QString& error)
{
    const ExcelLoadResult loaded = excel.load_excel(options.mapping_book);
    if (!loaded.success) {
        error = loaded.message;
        return false;
    }
    if (loaded.rows.isEmpty()) {
        error = QStringLiteral("Excel文件数据为空: %1").arg(options.mapping_book);
        return false;
    }
    const QList<QStringList> data = options.header_row ? loaded.rows.mid(1) : loaded.rows;
    if (data.isEmpty()) {
        error = QStringLiteral("没有可预览的数据（总行数: %1）").arg(loaded.rows.size());
        return false;
    }
    mapping = ExcelManager::create_mapping_dict(data, options.source_column, options.target_column, true);
    if (mapping.isEmpty()) {
        error = QStringLiteral("没有找到有效的映射关系，请检查原文件名列和新文件名列的设置");
        return false;
    }
    return true;
}

/// Gives each listed item whose base name is a source the mapped base and its own extension.
void apply_mapping(const ExcelMapping& mapping, RenameSession& session)
{
    const int matched = session.apply_mapping(mapping);
    print_line(stderr, matched > 0 ? QStringLiteral("找到 %1 个映射，已匹配 %2 个文件").arg(mapping.size()).arg(matched)
                                   : QStringLiteral("找到 %1 个映射关系，但没有文件匹配").arg(mapping.size()));
}

int run_batch(const Options& options, RenameSession& session)
{
    // As in the window: the ticked items with a change are what the run is asked to do.
    const QVector<int> rows = session.requested_rows();
    if (rows.isEmpty()) {
        write_items(options, session.items());
        print_line(stderr, preview_summary(session.items()));
        print_line(stderr, QStringLiteral("没有需要重命名的文件"));
        return exit_done;
    }
    const QString summary = preview_summary(session.items());
    if (options.no_undo) {
        session.history().use_journal({});
    } else if (!session.history().can_record()) {
        print_error(QStringLiteral("无法写入撤销记录: %1 (加 --no-undo 可不记录而运行，本次运行将无法撤销)")
                        .arg(QDir::toNativeSeparators(session.history().journal_path())));
        return exit_usage;
    }

    RenameResult result;
    {
        InterruptGuard guard;
        ProgressBar bar(QStringLiteral("正在重命名..."));
        const QString target_dir =
            options.in_place ? QString() : QDir::cleanPath(QFileInfo(options.copy_to).absoluteFilePath());
        result = session.run(
            rows, target_dir,
            [&session, &bar](int current, int total) {
                bar.update(current, total);
                if (interrupted) {
                    session.request_cancel();
                }
            },
            !options.no_undo);
        bar.finish();
    }

    write_items(options, session.items());
    print_line(stderr, summary);
    const QString mode =
        options.in_place
            ? QStringLiteral("已覆盖原文件")
            : QStringLiteral("另存到: %1")
                  .arg(QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(options.copy_to).absoluteFilePath())));
    print_line(stderr, QStringLiteral("%1 | 成功: %2 个 | 失败: %3 个 | 跳过: %4 个")
                           .arg(mode)
                           .arg(result.success)
                           .arg(result.error)
                           .arg(result.skip));
    if (result.cancelled) {
        print_line(stderr, QStringLiteral("已中断: 其余项目未处理"));
    }
    if (result.unrecorded) {
        print_line(stderr, QStringLiteral("无法写入撤销记录 (%1): 运行已停止，其余项目已跳过")
                               .arg(QDir::toNativeSeparators(session.history().journal_path())));
    }
    return (result.error > 0 || result.cancelled || result.unrecorded) ? exit_failed : exit_done;
}

/// A command's session, with its lists, plan and history, is left to the end of the process, which
/// hands its memory back to the system at once (main ends with std::_Exit once everything is
/// written): freeing a long list item by item only costs time.
RenameSession& lasting_session()
{
    return *new RenameSession; // NOLINT(cppcoreguidelines-owning-memory)
}

int list_command(const Options& options)
{
    RenameSession& session = lasting_session();
    if (!options.rules_file.isEmpty()) {
        const RulePresetResult preset = rule_preset::load(options.rules_file);
        if (!preset.success) {
            print_error(preset.message);
            return exit_usage;
        }
        session.set_rules(preset.rules);
    }
    ExcelManager excel;
    ExcelMapping mapping;
    if (!options.mapping_book.isEmpty()) {
        QString error;
        if (!read_mapping(excel, options, mapping, error)) {
            print_error(error);
            return exit_usage;
        }
    }
    if (options.command == Command::Run && !options.in_place && !QFileInfo(options.copy_to).isDir()) {
        print_error(QStringLiteral("目标目录不存在: %1").arg(options.copy_to));
        return exit_usage;
    }

    // Sizes and times are read only where the rules or the exported workbook use them; the outputs
    // of preview and run show neither. The target checks read the scan's listings of the folders.
    const auto listings = std::make_shared<platform_fs::FolderListings>();
    ListResult list = build_item_list(
        options, options.command == Command::Export || session.engine().reads_file_times(), listings.get());
    if (!list.success) {
        print_error(list.message);
        return exit_usage;
    }
    session.share_folder_listings(listings);
    session.load_items(std::move(list.items));
    if (!mapping.isEmpty()) {
        apply_mapping(mapping, session);
    }
    session.set_destination(
        options.in_place || options.copy_to.isEmpty()
            ? RunDestination::in_place()
            : RunDestination::copy_to(QDir::cleanPath(QFileInfo(options.copy_to).absoluteFilePath())));
    session.preview();

    if (options.command == Command::Run) {
        return run_batch(options, session);
    }
    if (options.command == Command::Export) {
        print_line(stderr, preview_summary(session.items()));
        const ExcelWriteResult written = excel.export_to_excel(session.items(), options.output, true);
        print_line(stderr, written.message);
        return written.success ? exit_done : exit_failed;
    }
    write_items(options, session.items());
    print_line(stderr, preview_summary(session.items()));
    return exit_done;
}

int undo_command()
{
    RenameSession& session = lasting_session();
    // No list is brought back here: the entries moved back need not be kept.
    const UndoResult result = session.undo(false);
    if (result.outcome == UndoResult::Outcome::StillRunning) {
        print_line(stderr, result.message);
        return exit_failed;
    }
    for (const auto& error : result.errors) {
        print_line(stderr, QStringLiteral("%1\t%2").arg(QDir::toNativeSeparators(error.first), error.second));
    }
    print_line(stdout, result.message);
    return (result.error > 0 || result.outcome == UndoResult::Outcome::Nothing) ? exit_failed : exit_done;
}

} // namespace

void print_error(const QString& message)
{
    print_line(stderr, QStringLiteral("kestrune-cli: %1").arg(message));
}

int execute(const Options& options)
{
    switch (options.command) {
    case Command::Help:
        print_line(stdout, help_text());
        return exit_done;
    case Command::Version:
        print_line(stdout, QStringLiteral("kestrune-cli %1").arg(QStringLiteral(KESTRUNE_VERSION)));
        return exit_done;
    case Command::Undo:
        return undo_command();
    case Command::Preview:
    case Command::Run:
    case Command::Export:
        break;
    }
    return list_command(options);
}

} // namespace cli
