#ifndef KESTRUNE_UI_MAIN_WINDOW_H
#define KESTRUNE_UI_MAIN_WINDOW_H

#include "core/rename_session.h"
#include "ui/prompter.h"
#include "utils/excel_manager.h"
#include "utils/file_loader.h"

#include <QMainWindow>
#include <QSettings>

#include <memory>

class AdvancedRulesTab;
class BasicRulesTab;
class DirectoryLoad;
class ExcelImportTab;
class ExifRulesTab;
class FilePanel;
class FileTableModel;
class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolBar;
class UndoCommand;

class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    /// How long the preview waits after a change for more changes, in milliseconds: short, since a
    /// pass runs on its own thread and a newer change stops it.
    static constexpr int kPreviewDelay = 30;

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

    /// Shrinks the window to fit within `available` (a screen's free area), frame included, and
    /// centres it there; once the window manager has framed the shown window, it fits again.
    void fit_into(const QRect& available);
    /// The paths the program was started with: a single folder becomes the current directory and
    /// is loaded; otherwise every file and folder is added as an item. Missing paths are counted.
    void open_paths(const QStringList& paths);

    // List commands.
    void select_folder();
    void add_files();
    void clear_files();
    void delete_selected_files();
    void select_all();
    void deselect_all();
    void export_excel();

    // Running, undoing and loading.
    void select_target_directory();
    void _on_save_mode_changed(int index);
    void execute_rename();
    void undo_rename();
    /// Opens the history of kept runs, from which the newest undoable run can be undone.
    void show_history();

    // Rule presets, in the JSON form that kestrune-cli --rules reads.
    void save_rules();
    void open_rules();
    /// Shows the preset at `path` in the rule tabs; a file that is not a valid preset, or holds a
    /// setting the tabs cannot show, changes nothing and gets a message naming the key.
    bool open_rules_file(const QString& path);
    /// Writes the current rules to last_rules_path(), for "上次的规则" at the next start.
    void save_last_rules();
    /// The rules of the last session, in the per-user data folder.
    static QString last_rules_path();
    /// The last preset files opened or saved, newest first.
    QStringList recent_rules_files() const;
    /// Chooses a directory, makes it the current one and loads it.
    void load_folder();
    /// Starts loading the current directory on a thread of its own; the list arrives in batches.
    void load_files();
    void refresh_files();
    void filter_files();
    /// Stops a load under way; the list from before it stays.
    void cancel_load();

    // Table and preview.
    void update_file_table();
    void on_file_item_changed(int row, int column);
    void on_rule_changed();
    void schedule_preview_update();
    void update_rules_from_ui();
    /// Copies the form into `rules`; fields that no control holds are left as they are.
    void write_form(RenameRules& rules) const;
    /// Starts a preview pass on the session's worker; until it lands, the new names show as stale
    /// and the status line says so.
    void update_preview();
    /// Shows the duplicate check of the last pass that landed.
    void _check_duplicate_names();
    /// Something is still to come: a preview scheduled or under way, a load, a run or an undo.
    bool work_pending() const;
    /// Where a run would put the items under the current save mode and target.
    RunDestination run_destination() const;

    /// The list, rules, mapping and engine that the window shows and drives.
    RenameSession& session() { return *session_; }
    const RenameSession& session() const { return *session_; }

    QString current_directory;
    QString target_directory;
    QSettings settings;

Q_SIGNALS:
    /// A run has processed `current` of its `total` items.
    void run_progress(int current, int total);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void init_ui();
    void create_toolbar();
    void create_menu_bar();
    QWidget* create_file_list_widget();
    QWidget* create_rules_widget();
    void connect_signals();
    void apply_styles();
    /// After a command changed the list: refill, preview, run button.
    void list_changed();
    void show_target_label();
    /// Marks the find field while its regular expression cannot be used; returns the reason.
    QString check_replace_pattern();
    /// Sets the tabs to `rules` without a notification per control.
    void read_form(const RenameRules& rules);
    /// Shows a preset in the tabs and takes it as the rule set; returns the first key whose value
    /// the tabs cannot show (the tabs are then left as they were).
    QString show_rules(const RenameRules& preset);
    void remember_rules_file(const QString& path);
    void update_recent_rules_menu();

    /// A mapping gave items new names: preview them and show the result.
    void on_mapping_applied();

    /// Marks the new names as outdated (or not) and says so in the status line.
    void show_stale(bool stale);
    void on_preview_landed();
    /// Names the rows on screen ahead of the pass of `generation`, while it is the one under way.
    void name_visible_rows(quint64 generation);
    void on_preview_dropped();
    /// Starts a pass and lets events run until it has landed, the window held still meanwhile.
    /// Returns whether the names on screen are current.
    bool finish_preview();
    void on_load_progress(qint64 listed);
    void on_load_finished(bool completed);
    /// No run, undo or load is under way.
    bool list_may_change() const;
    /// Counts a run or an undo going on (or ending) on another thread.
    void set_busy(bool busy);
    /// Enables what may be used while a run, an undo or a load goes on.
    void update_enabled();

    /// Holds the window still for as long as it lives.
    class BusyScope
    {
    public:
        explicit BusyScope(MainWindow& window) : window_(window) { window_.set_busy(true); }
        ~BusyScope() { window_.set_busy(false); }
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        MainWindow& window_;
    };

    RenameSession* session_ = nullptr;
    FileTableModel* file_model = nullptr;
    FileLoader file_loader;
    std::unique_ptr<DirectoryLoad> directory_load_; // gone before the loader it drives
    ExcelManager excel_manager;
    QTimer* preview_timer = nullptr;
    int busy_ = 0;      // runs and undos under way (and waits for a pass before a run)
    QString load_note_; // appended to the message of the load under way when it completes

    // Controls of the frame.
    QToolBar* main_toolbar = nullptr;
    QPushButton* btn_select_folder = nullptr;
    QPushButton* btn_load_folder = nullptr;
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
    QLabel* load_progress_label = nullptr;
    QPushButton* btn_cancel_load = nullptr;
    QShortcut* load_cancel_shortcut = nullptr;

    QAction* action_open_folder = nullptr;
    QAction* action_load_folder = nullptr;
    QAction* action_add_files = nullptr;
    QAction* action_open_rules = nullptr;
    QAction* action_save_rules = nullptr;
    QMenu* recent_rules_menu = nullptr;
    QAction* action_export_excel = nullptr;
    QAction* action_exit = nullptr;
    QAction* action_select_all = nullptr;
    QAction* action_deselect_all = nullptr;
    QAction* action_undo = nullptr;
    QAction* action_history = nullptr;
    QAction* action_about = nullptr;

    // The file panel and the rule tabs, each holding its own controls.
    FilePanel* file_panel = nullptr;
    BasicRulesTab* basic_rules_tab = nullptr;
    AdvancedRulesTab* advanced_rules_tab = nullptr;
    ExifRulesTab* exif_rules_tab = nullptr;
    ExcelImportTab* excel_import_tab = nullptr;
    QLabel* exif_duplicate_warning = nullptr;

    std::unique_ptr<Prompter> prompter_;
    UndoCommand* undo_command_ = nullptr;
};

#endif
