#include "ui/run_progress.h"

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
    const RenameResult result = session.run(
        rows, target_dir,
        [&progress, &observer](int current, int total) {
            observer(current, total);
            progress.report(current, total);
        },
        record_required);
    progress.close();
    return result;
}
