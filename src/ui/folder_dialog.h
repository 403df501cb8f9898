#ifndef KESTRUNE_UI_FOLDER_DIALOG_H
#define KESTRUNE_UI_FOLDER_DIALOG_H

#include <QDialog>
#include <QStringList>

#include <functional>

class Prompter;
class QListWidget;
class QPushButton;

/// The dialog in which the user gathers folders (and their order) to add to the list.
class FolderDialog : public QDialog
{
    Q_OBJECT

public:
    using StatusSink = std::function<void(const QString&)>;

    /// Directory choosers go through `prompter` and start in `start_dir`; messages go to `show_status`.
    FolderDialog(Prompter& prompter, const QString& start_dir, StatusSink show_status, QWidget* parent = nullptr);

    /// The entries of the list, top to bottom.
    QStringList folder_paths() const;
    /// Where the next directory chooser starts: beside the folder chosen last, else the start directory.
    QString start_directory() const { return start_dir_; }
    /// Appends a path unless it is already an entry (exact text); returns whether it was appended.
    bool append_path(const QString& path);

    void _browse_add_folders();
    void _add_sub_folders();
    void _remove_selected_from_folder_list();

    QListWidget* folder_list = nullptr;
    QPushButton* btn_browse_add = nullptr;
    QPushButton* btn_add_sub_folders = nullptr;
    QPushButton* btn_remove_selected = nullptr;
    QPushButton* btn_cancel = nullptr;
    QPushButton* btn_ok = nullptr;

private:
    Prompter& prompter_;
    QString start_dir_;
    StatusSink show_status_;
};

#endif
