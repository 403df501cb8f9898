#ifndef KESTRUNE_UI_MAIN_WINDOW_H
#define KESTRUNE_UI_MAIN_WINDOW_H

#include "core/rename_engine.h"
#include "ui/prompter.h"

#include <QMainWindow>
#include <QSettings>

#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolBar;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    /// Replaces the seam through which every question and chooser goes (tests answer them).
    void set_prompter(std::unique_ptr<Prompter> prompter);
    Prompter& prompter() const { return *prompter_; }

    /// The yes/no question of the window; true only for "是".
    bool confirm_dialog(const QString& title, const QString& message);
    void show_about();

    /// Settings store entry holding a directory; a missing entry reads as the home directory.
    QString settings_directory(const QString& key) const;

    QString current_directory;
    QString target_directory;
    RenameEngine rename_engine;
    QSettings settings;

    // Controls of the frame.
    QToolBar* main_toolbar = nullptr;
    QPushButton* btn_select_folder = nullptr;
    QPushButton* btn_add_files = nullptr;
    QCheckBox* chk_include_subdirs = nullptr;
    QComboBox* save_mode_combo = nullptr;
    QPushButton* btn_select_target_dir = nullptr;
    QLabel* target_dir_label = nullptr;
    QPushButton* btn_execute = nullptr;
    QPushButton* btn_undo = nullptr;
    QSplitter* splitter = nullptr;
    QTabWidget* rules_tabs = nullptr;
    QStatusBar* status_bar = nullptr;
    QLabel* version_label = nullptr;

    QAction* action_open_folder = nullptr;
    QAction* action_add_files = nullptr;
    QAction* action_export_excel = nullptr;
    QAction* action_exit = nullptr;
    QAction* action_select_all = nullptr;
    QAction* action_deselect_all = nullptr;
    QAction* action_undo = nullptr;
    QAction* action_about = nullptr;

private:
    void init_ui();
    void create_toolbar();
    void create_menu_bar();
    QWidget* create_file_list_widget();
    QWidget* create_rules_widget();
    void connect_signals();
    void apply_styles();

    std::unique_ptr<Prompter> prompter_;
};

#endif
