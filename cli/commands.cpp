#include "cli/commands.h"

#include "cli/item_list.h"
#include "cli/item_output.h"
#include "cli/progress_bar.h"
#include "core/rename_engine.h"
#include "core/rule_preset.h"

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

int run_batch(const Options& options, RenameEngine& engine, FileItemList& items)
{
    // As in the window: the ticked items with a change are what the run is asked to do.
    int requested = 0;
    for (const FileItem& item : items) {
        if (item.selected && item.has_change()) {
            ++requested;
        }
    }
    if (requested == 0) {
        write_items(options, items);
        print_line(stderr, summary_line(items));
        print_line(stderr, QStringLiteral("没有需要重命名的文件"));
        return exit_done;
    }
    const QString summary = summary_line(items);

    RenameResult result;
    {
        InterruptGuard guard;
        ProgressBar bar(QStringLiteral("正在重命名..."));
        engine.set_progress_callback([&engine, &bar](int current, int total) {
            bar.update(current, total);
            if (interrupted) {
                engine.request_cancel();
            }
        });
        if (options.in_place) {
            result = engine.execute_rename(items);
        } else {
            result = engine.execute_rename_to_directory(items,
                                                        QDir::cleanPath(QFileInfo(options.copy_to).absoluteFilePath()));
        }
        bar.finish();
    }

    write_items(options, items);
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
    return (result.error > 0 || result.cancelled) ? exit_failed : exit_done;
}

int list_command(const Options& options)
{
    RenameEngine engine;
    if (!options.rules_file.isEmpty()) {
        const RulePresetResult preset = rule_preset::load(options.rules_file);
        if (!preset.success) {
            print_error(preset.message);
            return exit_usage;
        }
        engine.rules = preset.rules;
    }
    if (!options.mapping_book.isEmpty()) {
        print_error(QStringLiteral("--mapping 暂不可用: 本版本还不能读取映射表"));
        return exit_usage;
    }
    if (options.command == Command::Export) {
        print_error(QStringLiteral("export 暂不可用: 本版本还不能写入工作簿"));
        return exit_usage;
    }
    if (options.command == Command::Run && !options.in_place && !QFileInfo(options.copy_to).isDir()) {
        print_error(QStringLiteral("目标目录不存在: %1").arg(options.copy_to));
        return exit_usage;
    }

    ListResult list = build_item_list(options);
    if (!list.success) {
        print_error(list.message);
        return exit_usage;
    }
    FileItemList& items = list.items;
    engine.preview_rename(items);

    if (options.command == Command::Run) {
        return run_batch(options, engine, items);
    }
    write_items(options, items);
    print_line(stderr, summary_line(items));
    return exit_done;
}

int undo_command()
{
    RenameEngine engine;
    const UndoResult result = engine.undo_last_batch();
    for (const auto& error : result.errors) {
        print_line(stderr, QStringLiteral("%1\t%2").arg(QDir::toNativeSeparators(error.first), error.second));
    }
    print_line(stdout, result.message);
    return result.error > 0 ? exit_failed : exit_done;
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
