#ifndef KESTRUNE_UI_RUN_PROGRESS_H
#define KESTRUNE_UI_RUN_PROGRESS_H

#include "core/rename_session.h"

#include <QElapsedTimer>

#include <functional>
#include <memory>

class QProgressDialog;
class QWidget;

/// The window-modal progress dialog of a run. Reports reach the dialog at most every 50 ms (and
/// always the last one), so that a long run is not slowed down by repainting.
class RunProgress
{
public:
    /// `on_cancel` runs when the user presses "取消".
    RunProgress(QWidget* parent, int total, std::function<void()> on_cancel);
    ~RunProgress();
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    void report(int current, int total);
    void close();
    QProgressDialog* dialog() const { return dialog_.get(); }

    static constexpr int kMinimumInterval = 50; // milliseconds between two updates of the dialog

private:
    std::unique_ptr<QProgressDialog> dialog_;
    QElapsedTimer since_update_;
};

/// Runs the session's items at `rows` behind a progress dialog: in place when `target_dir` is empty,
/// else as copies into it. "取消" stops the run after the item under way; `observer` sees every
/// report of the engine.
RenameResult run_with_progress(QWidget* parent, RenameSession& session, const QVector<int>& rows,
                               const QString& target_dir, bool record_required,
                               const std::function<void(int, int)>& observer);

#endif
