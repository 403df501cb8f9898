/*
 * Shows one table row per run from the list_runs_ callback, in eight columns. The constructor and
 * the undo button call refresh, which rebuilds every row from a fresh list. The undo button calls
 * the undo_ callback and then refreshes, so the table shows the result. The static helpers turn a
 * RunSummary into the texts of the cells, and describe builds a multi-line summary of one run.
 */
#include "ui/history_dialog.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

HistoryDialog::HistoryDialog(RunLister list_runs, std::function<void()> undo, QWidget* parent)
    : QDialog(parent), list_runs_(std::move(list_runs)), undo_(std::move(undo))
{
    setObjectName(QStringLiteral("history_dialog"));
    setWindowTitle(QStringLiteral("操作历史"));
    resize(860, 420);

    auto* layout = new QVBoxLayout(this);
    // column_count must match the eight header labels below and the cells that refresh builds.
    history_table = new QTableWidget(0, column_count, this);
    history_table->setObjectName(QStringLiteral("history_table"));
    history_table->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("程序"), QStringLiteral("方式"),
                                              QStringLiteral("目标文件夹"), QStringLiteral("成功"),
                                              QStringLiteral("失败"), QStringLiteral("跳过"), QStringLiteral("状态")});
    // The table is read-only.
    history_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    history_table->verticalHeader()->setVisible(false);
    history_table->horizontalHeader()->setSectionResizeMode(column_target, QHeaderView::Stretch);
    layout->addWidget(history_table);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btn_undo_run = new QPushButton(QStringLiteral("撤销"), this);
    btn_undo_run->setObjectName(QStringLiteral("btn_undo_run"));
    btn_undo_run->setToolTip(QStringLiteral("撤销最近一次可撤销的操作"));
    btn_close = new QPushButton(QStringLiteral("关闭"), this);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    buttons->addWidget(btn_undo_run);
    buttons->addWidget(btn_close);
    layout->addLayout(buttons);

    connect(btn_undo_run, &QPushButton::clicked, this, [this] {
        undo_();
        refresh();
    });
    connect(btn_close, &QPushButton::clicked, this, &QDialog::accept);
    // The table is filled as soon as the dialog exists.
    refresh();
}

void HistoryDialog::refresh()
{
    const std::vector<RunSummary> runs = list_runs_();
    // setRowCount grows or shrinks the table, and setItem replaces any item already in a cell.
    history_table->setRowCount(int(runs.size()));
    bool undoable = false;
    for (int row = 0; row < int(runs.size()); ++row) {
        const RunSummary& run = runs[size_t(row)];
        // A run that is still running also enables the undo button, not only one that can be
        // undone.
        undoable = undoable || run.can_undo || run.running;
        // The order of the cells must follow the header labels; cells.at needs at least
        // column_count entries.
        const QStringList cells = {time_text(run),
                                   program_text(run.info.program),
                                   run.info.mode == HistoryKind::Copy ? QStringLiteral("另存到新目录")
                                                                      : QStringLiteral("覆盖原文件"),
                                   QDir::toNativeSeparators(run.info.target_dir),
                                   QString::number(run.counts.done),
                                   QString::number(run.counts.failed),
                                   QString::number(run.counts.skipped),
                                   state_text(run)};
        for (int column = 0; column < column_count; ++column) {
            history_table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
        }
    }
    history_table->resizeColumnsToContents();
    btn_undo_run->setEnabled(undoable);
}

QString HistoryDialog::program_text(RunProgram program)
{
    return program == RunProgram::CommandLine ? QStringLiteral("kestrune-cli") : QStringLiteral("窗口");
}

QString HistoryDialog::mode_text(const RunSummary& run)
{
    if (run.info.mode == HistoryKind::Copy) {
        return QStringLiteral("另存到: %1").arg(QDir::toNativeSeparators(run.info.target_dir));
    }
    return QStringLiteral("覆盖原文件");
}

QString HistoryDialog::state_text(const RunSummary& run)
{
    // running wins over can_undo, and undone is read only when neither is set.
    if (run.running) {
        return QStringLiteral("进行中");
    }
    if (run.can_undo) {
        return QStringLiteral("可撤销");
    }
    return run.undone ? QStringLiteral("已撤销") : QStringLiteral("无可撤销内容");
}

QString HistoryDialog::time_text(const RunSummary& run)
{
    // The start time is converted to local time and written as year-month-day and 24-hour
    // hour:minute:second.
    return run.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString HistoryDialog::describe(const RunSummary& run)
{
    // The multi-argument arg fills %1 to %7 in one pass, so a substituted text that contains "%1"
    // is not expanded again.
    QString text = QStringLiteral("时间: %1\n程序: %2\n项目: %3 个 (成功 %4，失败 %5，跳过 %6)\n保存模式: %7")
                       .arg(time_text(run), program_text(run.info.program), QString::number(run.info.items),
                            QString::number(run.counts.done), QString::number(run.counts.failed),
                            QString::number(run.counts.skipped), mode_text(run));
    // Copy runs get one more line about what undoing them does.
    if (run.info.mode == HistoryKind::Copy) {
        text += QStringLiteral("\n撤销会把这些副本移到回收站");
    }
    return text;
}
