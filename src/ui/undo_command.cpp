/*
 * Drives the window's undo command. The button and the menu action follow whether the session's
 * history has a next undoable run, checked again on each window activation and after each undo or
 * history dialog. undo() checks that run and asks through the window's confirm dialog when
 * question_for() gives text. It then runs the session's undo inside call_in_background with
 * working_ set, and reports the outcome through the window's prompter.
 */
#include "ui/undo_command.h"

#include "core/rename_session.h"
#include "ui/background_call.h"
#include "ui/history_dialog.h"
#include "ui/main_window.h"

#include <QAction>
#include <QEvent>
#include <QPushButton>

UndoCommand::UndoCommand(MainWindow& window, RenameSession& session, QPushButton* button, QAction* action)
    : QObject(&window), window_(window), session_(session), button_(button), action_(action)
{
    window.installEventFilter(this);
}

bool UndoCommand::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::WindowActivate) {
        update_state();
    }
    return QObject::eventFilter(watched, event);
}

void UndoCommand::update_state()
{
    // The history is being written on another thread: it is looked at again when that ends.
    if (working_ || session_.run_under_way()) {
        return;
    }
    show_enabled(session_.history().next_undo().has_value());
}

void UndoCommand::show_enabled(bool enabled)
{
    button_->setEnabled(enabled);
    action_->setEnabled(enabled);
}

QString UndoCommand::question_for(const RunSummary& run)
{
    // This session's own in-place rename is undone without asking; copies, other kinds of run, and
    // runs not made by this session get a question that carries the run's description.
    if (run.this_session && run.info.mode == HistoryKind::Rename) {
        return {};
    }
    return QStringLiteral("即将撤销以下操作:\n%1\n\n是否撤销？").arg(HistoryDialog::describe(run));
}

std::optional<UndoResult> UndoCommand::undo(bool keep_moves)
{
    Prompter& prompter = window_.prompter();
    const std::optional<RunSummary> run = session_.history().next_undo();
    std::optional<UndoResult> result;
    if (!run) {
        prompter.information(&window_, QStringLiteral("撤销结果"), QStringLiteral("没有可撤销的操作"));
    } else if (run->running) {
        prompter.warning(&window_, QStringLiteral("撤销结果"), QStringLiteral("上次操作仍在进行，无法撤销"));
    } else {
        const QString question = question_for(*run);
        if (question.isEmpty() || window_.confirm_dialog(QStringLiteral("确认撤销"), question)) {
            bool more = false;
            // working_ stays set for the whole background call, so an update_state() triggered
            // meanwhile leaves the controls as they are.
            working_ = true;
            if (!keep_moves) {
                // The list is loaded again after the undo: its new names need not be kept beside the
                // undo's record of the run.
                session_.let_go_of_computed_names();
            }
            call_in_background([this, &result, &more, keep_moves] {
                result = session_.undo(keep_moves);
                // Whether anything is left may take reading the whole journal again.
                more = session_.history().next_undo().has_value();
            });
            working_ = false;
            if (result->outcome == UndoResult::Outcome::StillRunning) {
                prompter.warning(&window_, QStringLiteral("撤销结果"), result->message);
            } else {
                prompter.information(&window_, QStringLiteral("撤销结果"), result->message);
            }
            // Uses the availability computed on the background thread instead of calling
            // update_state(), which would read the journal once more.
            show_enabled(more);
            return result;
        }
    }
    // Reached when nothing was there to undo, the run was still going, or the user declined;
    // result is then empty.
    update_state();
    return result;
}

void UndoCommand::show_history()
{
    HistoryDialog dialog([this] { return session_.history().list_runs(); }, [this] { window_.undo_rename(); },
                         &window_);
    window_.prompter().run_history_dialog(dialog);
    update_state();
}
