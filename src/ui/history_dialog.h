#ifndef KESTRUNE_UI_HISTORY_DIALOG_H
#define KESTRUNE_UI_HISTORY_DIALOG_H

#include "core/rename_history.h"

#include <QDialog>

#include <functional>
#include <vector>

class QPushButton;
class QTableWidget;

/// The kept runs, newest first, with a button that undoes the newest run that can be undone.
class HistoryDialog : public QDialog
{
    Q_OBJECT

public:
    enum Column
    {
        column_time,
        column_program,
        column_mode,
        column_target,
        column_done,
        column_failed,
        column_skipped,
        column_state,
        column_count,
    };

    using RunLister = std::function<std::vector<RunSummary>()>;

    /// `list_runs` is asked for the runs whenever the table is filled; `undo` is what "撤销" does.
    HistoryDialog(RunLister list_runs, std::function<void()> undo, QWidget* parent = nullptr);

    /// Fills the table again and enables "撤销" when a run can be undone.
    void refresh();

    /// The texts the history and the undo question show for a run.
    static QString program_text(RunProgram program);
    static QString mode_text(const RunSummary& run);
    static QString state_text(const RunSummary& run);
    static QString time_text(const RunSummary& run);
    /// The lines that name a run: when, by which program, how many items, in place or copied where.
    static QString describe(const RunSummary& run);

    QTableWidget* history_table = nullptr;
    QPushButton* btn_undo_run = nullptr;
    QPushButton* btn_close = nullptr;

private:
    RunLister list_runs_;
    std::function<void()> undo_;
};

#endif
