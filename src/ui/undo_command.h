#ifndef KESTRUNE_UI_UNDO_COMMAND_H
#define KESTRUNE_UI_UNDO_COMMAND_H

#include "core/rename_engine.h"

#include <QObject>

#include <optional>

class MainWindow;
class QAction;
class QPushButton;
class RenameSession;

/// The window's undo: keeps the undo button and menu entry enabled exactly while the journal holds a
/// run that undo can take (looked at again whenever the window is activated, since the command-line
/// program writes to the same journal), asks before undoing a run that is not this session's own
/// in-place run, and shows the history.
class UndoCommand : public QObject
{
    Q_OBJECT

public:
    /// `button` and `action` are the window's undo controls, enabled while undo can act.
    UndoCommand(MainWindow& window, RenameSession& session, QPushButton* button, QAction* action);

    /// Enables or disables the button and the menu entry from the history as it is now.
    void update_state();
    /// Undoes the newest run that can be undone, after the question where one is due, and shows the
    /// outcome. Nothing when the user declined or there was nothing to undo. Without `keep_moves`, for
    /// a list that is loaded again after the undo, the result's record of the run's entries (before
    /// and after) is let go on the undo's thread, and a long list lets go of the names its passes
    /// made while the undo runs (see RenameSession::let_go_of_computed_names).
    std::optional<UndoResult> undo(bool keep_moves = true);
    /// Opens the history of kept runs.
    void show_history();

    /// The question asked before undoing `run`; empty when none is due.
    static QString question_for(const RunSummary& run);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show_enabled(bool enabled);

    MainWindow& window_;
    RenameSession& session_;
    QPushButton* button_;
    QAction* action_;
    bool working_ = false; // an undo is under way on another thread
};

#endif
