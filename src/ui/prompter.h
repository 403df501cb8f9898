#ifndef KESTRUNE_UI_PROMPTER_H
#define KESTRUNE_UI_PROMPTER_H

#include <QString>
#include <QStringList>

#include <memory>

class FolderDialog;
class HistoryDialog;
class QMessageBox;
class QWidget;

/// Every question, message box and chooser of the window goes through this one seam, so that tests
/// can answer them without a real modal loop.
class Prompter
{
public:
    virtual ~Prompter() = default;

    /// The yes/no question: "是" and "否", "否" the default; Escape and closing answer "否".
    virtual bool confirm(QWidget* parent, const QString& title, const QString& message);
    virtual void information(QWidget* parent, const QString& title, const QString& message);
    virtual void warning(QWidget* parent, const QString& title, const QString& message);
    virtual void critical(QWidget* parent, const QString& title, const QString& message);
    virtual void about(QWidget* parent, const QString& title, const QString& rich_text);

    virtual QString existing_directory(QWidget* parent, const QString& caption, const QString& start_dir);
    virtual QStringList open_file_names(QWidget* parent, const QString& caption, const QString& start_dir,
                                        const QString& filter);
    virtual QString open_file_name(QWidget* parent, const QString& caption, const QString& start_dir,
                                   const QString& filter);
    virtual QString save_file_name(QWidget* parent, const QString& caption, const QString& start_path,
                                   const QString& filter);

    /// Runs the folder dialog modally; true when the user accepted it.
    virtual bool run_folder_dialog(FolderDialog& dialog);
    /// Runs the history dialog modally.
    virtual void run_history_dialog(HistoryDialog& dialog);

    /// The box that confirm() shows, built but not shown.
    static std::unique_ptr<QMessageBox> build_confirm_box(QWidget* parent, const QString& title,
                                                          const QString& message);
};

#endif
