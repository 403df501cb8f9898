#include "ui/run_progress.h"

#include "ui/background_call.h"

#include <QProgressDialog>

RunProgress::RunProgress(QWidget* parent, int total, std::function<void()> on_cancel)
    : dialog_(
          std::make_unique<QProgressDialog>(QStringLiteral("正在重命名..."), QStringLiteral("取消"), 0, total, parent))
{
    dialog_->setObjectName(QStringLiteral("run_progress_dialog"));
    dialog_->setWindowTitle(QStringLiteral("处理中"));
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setValue(0);
    QObject::connect(dialog_.get(), &QProgressDialog::canceled, dialog_.get(), std::move(on_cancel));
    since_update_.start();
}

RunProgress::~RunProgress() = default;

void RunProgress::report(int current, int total)
{
    if (current < total && since_update_.elapsed() < kMinimumInterval) {
        return;
    }
    since_update_.restart();
    // Once the dialog shows, setting its value also lets pending events run (it is modal).
    dialog_->setValue(current);
}

void RunProgress::close()
{
    dialog_->close();
}

RenameResult run_with_progress(QWidget* parent, RenameSession& session, const QVector<int>& rows,
                               const QString& target_dir, bool record_required,
                               const std::function<void(int, int)>& observer)
{
    RunProgress progress(parent, rows.size(), [&session] { session.request_cancel(); });
    RenameSession::RunJob job = session.prepare_run(rows, target_dir, record_required);
    // The run goes on its own thread; its reports reach the dialog through the event loop, at most
    // one per interval (the first and the last always), so that a long run does not flood the queue.
    QElapsedTimer since_report;
    bool reported = false;
    QProgressDialog* dialog = progress.dialog();
    call_in_background([&] {
        session.execute_run(job, [&](int current, int total) {
            if (reported && current < total && since_report.elapsed() < RunProgress::kMinimumInterval) {
                return;
            }
            reported = true;
            since_report.start();
            QMetaObject::invokeMethod(
                dialog,
                [&progress, &observer, current, total] {
                    observer(current, total);
                    progress.report(current, total);
                },
                Qt::QueuedConnection);
        });
    });
    session.finish_run(job);
    progress.close();
    return job.result;
}
