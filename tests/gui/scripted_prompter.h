#ifndef KESTRUNE_TESTS_SCRIPTED_PROMPTER_H
#define KESTRUNE_TESTS_SCRIPTED_PROMPTER_H

#include "ui/folder_dialog.h"
#include "ui/history_dialog.h"
#include "ui/prompter.h"

#include <QQueue>
#include <QString>
#include <QStringList>

#include <functional>

/// Answers the window's questions and choosers from queues and records every message shown,
/// so GUI tests never enter a modal loop.
class ScriptedPrompter : public Prompter
{
public:
    struct Shown
    {
        QString kind; // "confirm", "information", "warning", "critical", "about"
        QString title;
        QString message;
    };

    QQueue<bool> confirm_answers;      // an empty queue answers "否"
    QQueue<QString> directory_answers; // an empty queue cancels
    QQueue<QStringList> files_answers; // an empty queue cancels
    QQueue<QString> file_answers;      // open_file_name; an empty queue cancels
    QQueue<QString> save_answers;      // an empty queue cancels
    // Each script fills the folder dialog as a user would and answers it; an empty queue cancels.
    QQueue<std::function<bool(FolderDialog&)>> folder_dialog_scripts;
    // Each script works the history dialog as a user would; an empty queue just closes it.
    QQueue<std::function<void(HistoryDialog&)>> history_dialog_scripts;
    QList<Shown> shown;
    QString last_start_dir;

    bool confirm(QWidget*, const QString& title, const QString& message) override
    {
        shown.append({QStringLiteral("confirm"), title, message});
        return confirm_answers.isEmpty() ? false : confirm_answers.dequeue();
    }
    void information(QWidget*, const QString& title, const QString& message) override
    {
        shown.append({QStringLiteral("information"), title, message});
    }
    void warning(QWidget*, const QString& title, const QString& message) override
    {
        shown.append({QStringLiteral("warning"), title, message});
    }
    void critical(QWidget*, const QString& title, const QString& message) override
    {
        shown.append({QStringLiteral("critical"), title, message});
    }
    void about(QWidget*, const QString& title, const QString& rich_text) override
    {
        shown.append({QStringLiteral("about"), title, rich_text});
    }
    QString existing_directory(QWidget*, const QString&, const QString& start_dir) override
    {
        last_start_dir = start_dir;
        return directory_answers.isEmpty() ? QString() : directory_answers.dequeue();
    }
    QStringList open_file_names(QWidget*, const QString&, const QString& start_dir, const QString&) override
    {
        last_start_dir = start_dir;
        return files_answers.isEmpty() ? QStringList() : files_answers.dequeue();
    }
    QString open_file_name(QWidget*, const QString&, const QString& start_dir, const QString&) override
    {
        last_start_dir = start_dir;
        return file_answers.isEmpty() ? QString() : file_answers.dequeue();
    }
    QString save_file_name(QWidget*, const QString&, const QString& start_path, const QString&) override
    {
        last_start_dir = start_path;
        return save_answers.isEmpty() ? QString() : save_answers.dequeue();
    }
    bool run_folder_dialog(FolderDialog& dialog) override
    {
        return folder_dialog_scripts.isEmpty() ? false : folder_dialog_scripts.dequeue()(dialog);
    }
    void run_history_dialog(HistoryDialog& dialog) override
    {
        if (!history_dialog_scripts.isEmpty()) {
            history_dialog_scripts.dequeue()(dialog);
        }
    }
};

#endif
