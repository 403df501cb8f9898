/*
 * Main window of the renamer: it builds the toolbar, menus, file panel and rule tabs, wires their
 * signals, and drives one RenameSession. A rule edit or list change restarts a single-shot timer;
 * its timeout runs update_preview, which copies the form into the session's rules and starts a
 * preview pass; preview_landed then clears the stale marking and updates the status and duplicate
 * warning, while preview_dropped asks for a new pass. Commands that change the list are refused
 * while busy_ is above zero or a directory load runs. Runs and undos first let the pending preview
 * finish, then run inside a BusyScope and afterwards bring the list up to date.
 */
#include "ui/main_window.h"

#include "core/app_log.h"
#include "core/list_items.h"
#include "ui/advanced_rules_tab.h"
#include "ui/basic_rules_tab.h"
#include "ui/directory_load.h"
#include "ui/excel_import_tab.h"
#include "ui/exif_rules_tab.h"
#include "ui/file_panel.h"
#include "ui/file_table_model.h"
#include "ui/file_table_widget.h"
#include "ui/folder_dialog.h"
#include "ui/run_progress.h"
#include "ui/screen_fit.h"
#include "ui/style_sheet.h"
#include "ui/undo_command.h"
#include "ui/wheel_guard.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

/// The status line while a preview pass is on its way.
const QString kPreviewing = QStringLiteral("正在预览…");

} // namespace

// Builds the session first, because the model and the directory loader both hold on to it; the
// prompter starts as a default Prompter that set_prompter can replace.
MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), settings(QStringLiteral("Kestrune"), QStringLiteral("Settings")),
      session_(new RenameSession(this)), file_model(new FileTableModel(session_, this)),
      directory_load_(std::make_unique<DirectoryLoad>(*session_, file_loader)), prompter_(std::make_unique<Prompter>())
{
    session_->setObjectName(QStringLiteral("session"));
    session_->start_worker();
    file_model->setObjectName(QStringLiteral("file_model"));
    init_ui();
    // Made after init_ui, because it is handed btn_undo and action_undo, which only exist once the
    // toolbar and the menu have been built.
    undo_command_ = new UndoCommand(*this, *session_, btn_undo, action_undo);
    connect_signals();
    apply_styles();
    undo_command_->update_state(); // runs of an earlier session or of kestrune-cli count too
}

MainWindow::~MainWindow() = default;

// The Excel import tab was given the raw pointer at construction and must get the new one; moving
// into prompter_ destroys the old prompter, so the tab would otherwise point at a dead object.
void MainWindow::set_prompter(std::unique_ptr<Prompter> prompter)
{
    prompter_ = std::move(prompter);
    excel_import_tab->set_prompter(prompter_.get());
}

bool MainWindow::confirm_dialog(const QString& title, const QString& message)
{
    return prompter_->confirm(this, title, message);
}

// The directory stored under `key`, or the home directory when nothing has been stored yet.
QString MainWindow::settings_directory(const QString& key) const
{
    return settings.value(key, QDir::homePath()).toString();
}

// Lays out the window: toolbar and menu, then a splitter with the file list on the left and the
// rule tabs on the right, then the status bar with its permanent widgets.
void MainWindow::init_ui()
{
    setWindowTitle(QStringLiteral("Kestrune"));
    setMinimumSize(1000, 700);
    resize(1200, 800);

    // The window icon is looked for in the program root and is set only when the file is actually
    // there.
    const QString icon = QDir(app_log::program_root()).filePath(QStringLiteral("icon.ico"));
    if (QFileInfo::exists(icon)) {
        setWindowIcon(QIcon(icon));
    }

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(5, 5, 5, 5);
    layout->setSpacing(5);
    setCentralWidget(central);

    create_toolbar();
    create_menu_bar();

    splitter = new QSplitter(Qt::Horizontal, central);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->addWidget(create_file_list_widget());
    splitter->addWidget(create_rules_widget());
    // Starts at 700:500 and keeps the 7:5 ratio when the window is resized.
    splitter->setSizes({700, 500});
    splitter->setStretchFactor(0, 7);
    splitter->setStretchFactor(1, 5);
    layout->addWidget(splitter);

    status_bar = statusBar();
    status_bar->setObjectName(QStringLiteral("status_bar"));
    status_bar->showMessage(QStringLiteral("就绪"));
    version_label = new QLabel(QStringLiteral("v1.0"), this);
    version_label->setObjectName(QStringLiteral("version_label"));
    version_label->setStyleSheet(QStringLiteral("color: #64748B; padding: 0px 5px; font-size: 11px;"));
    // Shown while a load runs: how far the scan got, and the way to stop it (also Esc).
    load_progress_label = new QLabel(this);
    load_progress_label->setObjectName(QStringLiteral("load_progress_label"));
    load_progress_label->setStyleSheet(QStringLiteral("color: #334155; padding: 0px 5px;"));
    load_progress_label->hide();
    status_bar->addPermanentWidget(load_progress_label);
    btn_cancel_load = new QPushButton(QStringLiteral("取消加载"), this);
    btn_cancel_load->setObjectName(QStringLiteral("btn_cancel_load"));
    btn_cancel_load->setToolTip(QStringLiteral("停止加载，保留加载前的列表 (Esc)"));
    btn_cancel_load->hide();
    status_bar->addPermanentWidget(btn_cancel_load);
    // Permanent widgets sit at the right of the status bar in the order added, so the version
    // label stays rightmost.
    status_bar->addPermanentWidget(version_label);
}

// Builds the toolbar row of commands. A spacer pushes the execute and undo buttons to the right
// end.
void MainWindow::create_toolbar()
{
    main_toolbar = addToolBar(QStringLiteral("主工具栏"));
    main_toolbar->setObjectName(QStringLiteral("main_toolbar"));
    main_toolbar->setMovable(false);
    main_toolbar->setIconSize(QSize(24, 24));

    // Buttons whose object name selects a style carry their member name as accessible name.
    btn_select_folder = new QPushButton(QStringLiteral("选择文件夹"), main_toolbar);
    btn_select_folder->setObjectName(QStringLiteral("primaryButton"));
    btn_select_folder->setAccessibleName(QStringLiteral("btn_select_folder"));
    main_toolbar->addWidget(btn_select_folder);

    btn_load_folder = new QPushButton(QStringLiteral("加载文件夹"), main_toolbar);
    btn_load_folder->setObjectName(QStringLiteral("btn_load_folder"));
    main_toolbar->addWidget(btn_load_folder);

    btn_add_files = new QPushButton(QStringLiteral("添加文件"), main_toolbar);
    btn_add_files->setObjectName(QStringLiteral("btn_add_files"));
    main_toolbar->addWidget(btn_add_files);
    main_toolbar->addSeparator();

    chk_include_subdirs = new QCheckBox(QStringLiteral("包含子文件夹"), main_toolbar);
    chk_include_subdirs->setObjectName(QStringLiteral("chk_include_subdirs"));
    chk_include_subdirs->setChecked(true);
    main_toolbar->addWidget(chk_include_subdirs);
    main_toolbar->addSeparator();

    main_toolbar->addWidget(new QLabel(QStringLiteral("保存模式:"), main_toolbar));
    save_mode_combo = new QComboBox(main_toolbar);
    save_mode_combo->setObjectName(QStringLiteral("save_mode_combo"));
    // Index 0 copies into a target directory and index 1 renames in place; run_destination,
    // _on_save_mode_changed and execute_rename all rely on index 1 meaning in place.
    save_mode_combo->addItems({QStringLiteral("另存到新目录"), QStringLiteral("覆盖原文件")});
    save_mode_combo->setCurrentIndex(0);
    save_mode_combo->setMinimumWidth(120);
    main_toolbar->addWidget(save_mode_combo);

    btn_select_target_dir = new QPushButton(QStringLiteral("选择目标目录"), main_toolbar);
    // Shares the primaryButton object name with btn_select_folder, so one style rule covers both;
    // the accessible name tells them apart.
    btn_select_target_dir->setObjectName(QStringLiteral("primaryButton"));
    btn_select_target_dir->setAccessibleName(QStringLiteral("btn_select_target_dir"));
    main_toolbar->addWidget(btn_select_target_dir);

    target_dir_label = new QLabel(QStringLiteral("未选择目录"), main_toolbar);
    target_dir_label->setObjectName(QStringLiteral("target_dir_label"));
    target_dir_label->setStyleSheet(QStringLiteral("color: #64748B; font-size: 11px;"));
    target_dir_label->setMinimumWidth(150);
    target_dir_label->setMaximumWidth(250);
    main_toolbar->addWidget(target_dir_label);

    auto* spacer = new QWidget(main_toolbar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    main_toolbar->addWidget(spacer);

    btn_execute = new QPushButton(QStringLiteral("执行重命名"), main_toolbar);
    btn_execute->setObjectName(QStringLiteral("executeButton"));
    btn_execute->setAccessibleName(QStringLiteral("btn_execute"));
    // Stays disabled until list_changed finds the session holding items.
    btn_execute->setEnabled(false);
    main_toolbar->addWidget(btn_execute);

    btn_undo = new QPushButton(QStringLiteral("撤销"), main_toolbar);
    btn_undo->setObjectName(QStringLiteral("btn_undo"));
    // Enabled later by UndoCommand::update_state once there is a run to undo.
    btn_undo->setEnabled(false);
    main_toolbar->addWidget(btn_undo);
}

// Builds the File, Edit and About menus with their shortcuts. Several actions repeat toolbar
// buttons and are wired to the same slots in connect_signals.
void MainWindow::create_menu_bar()
{
    QMenuBar* bar = menuBar();
    QMenu* file_menu = bar->addMenu(QStringLiteral("文件"));
    file_menu->setObjectName(QStringLiteral("file_menu"));
    action_open_folder = file_menu->addAction(QStringLiteral("打开文件夹..."));
    action_open_folder->setObjectName(QStringLiteral("action_open_folder"));
    action_open_folder->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    action_load_folder = file_menu->addAction(QStringLiteral("加载文件夹..."));
    action_load_folder->setObjectName(QStringLiteral("action_load_folder"));
    action_load_folder->setShortcut(QKeySequence(QStringLiteral("Ctrl+L")));
    action_add_files = file_menu->addAction(QStringLiteral("添加文件..."));
    action_add_files->setObjectName(QStringLiteral("action_add_files"));
    file_menu->addSeparator();
    action_open_rules = file_menu->addAction(QStringLiteral("打开规则..."));
    action_open_rules->setObjectName(QStringLiteral("action_open_rules"));
    action_save_rules = file_menu->addAction(QStringLiteral("保存规则..."));
    action_save_rules->setObjectName(QStringLiteral("action_save_rules"));
    action_save_rules->setShortcut(QKeySequence(QStringLiteral("Ctrl+S")));
    recent_rules_menu = file_menu->addMenu(QStringLiteral("最近的规则"));
    recent_rules_menu->setObjectName(QStringLiteral("recent_rules_menu"));
    // Fills the recent-rules submenu as soon as it exists, so it is populated from the start.
    update_recent_rules_menu();
    file_menu->addSeparator();
    action_export_excel = file_menu->addAction(QStringLiteral("导出Excel..."));
    action_export_excel->setObjectName(QStringLiteral("action_export_excel"));
    action_export_excel->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    file_menu->addSeparator();
    action_exit = file_menu->addAction(QStringLiteral("退出"));
    action_exit->setObjectName(QStringLiteral("action_exit"));
    action_exit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));

    QMenu* edit_menu = bar->addMenu(QStringLiteral("编辑"));
    edit_menu->setObjectName(QStringLiteral("edit_menu"));
    action_select_all = edit_menu->addAction(QStringLiteral("全选"));
    action_select_all->setObjectName(QStringLiteral("action_select_all"));
    action_select_all->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    action_deselect_all = edit_menu->addAction(QStringLiteral("取消全选"));
    action_deselect_all->setObjectName(QStringLiteral("action_deselect_all"));
    action_deselect_all->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    edit_menu->addSeparator();
    action_undo = edit_menu->addAction(QStringLiteral("撤销上次操作"));
    action_undo->setObjectName(QStringLiteral("action_undo"));
    action_undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));
    // Like btn_undo, this starts disabled and is handed to UndoCommand, which decides when an undo
    // is possible.
    action_undo->setEnabled(false);
    action_history = edit_menu->addAction(QStringLiteral("操作历史..."));
    action_history->setObjectName(QStringLiteral("action_history"));

    QMenu* about_menu = bar->addMenu(QStringLiteral("关于"));
    about_menu->setObjectName(QStringLiteral("about_menu"));
    action_about = about_menu->addAction(QStringLiteral("关于软件"));
    action_about->setObjectName(QStringLiteral("action_about"));
}

// The panel shares file_model with the session, so the table shows the session's items directly.
QWidget* MainWindow::create_file_list_widget()
{
    file_panel = new FilePanel(file_model, this);
    return file_panel;
}

// Creates the four rule tabs. The EXIF tab gets the session's engine, and its duplicate-warning
// label is kept as exif_duplicate_warning for update_preview and _check_duplicate_names.
QWidget* MainWindow::create_rules_widget()
{
    rules_tabs = new QTabWidget(this);
    rules_tabs->setObjectName(QStringLiteral("rules_tabs"));
    basic_rules_tab = new BasicRulesTab(rules_tabs);
    advanced_rules_tab = new AdvancedRulesTab(rules_tabs);
    exif_rules_tab = new ExifRulesTab(session_->engine(), rules_tabs);
    exif_duplicate_warning = exif_rules_tab->exif_duplicate_warning;
    rules_tabs->addTab(basic_rules_tab, QStringLiteral("基本规则"));
    rules_tabs->addTab(advanced_rules_tab, QStringLiteral("高级规则"));
    rules_tabs->addTab(exif_rules_tab, QStringLiteral("EXIF规则"));
    // The Excel tab receives prompter_.get() as a raw pointer; set_prompter has to keep it
    // current.
    excel_import_tab = new ExcelImportTab(*session_, excel_manager, settings, prompter_.get(), rules_tabs);
    rules_tabs->addTab(excel_import_tab, QStringLiteral("Excel导入"));
    connect(excel_import_tab, &ExcelImportTab::mapping_applied, this, &MainWindow::on_mapping_applied);
    connect(excel_import_tab, &ExcelImportTab::show_requested, this,
            [this] { rules_tabs->setCurrentWidget(excel_import_tab); });
    new WheelGuard(rules_tabs);
    return rules_tabs;
}

// Wires every signal once, after init_ui has created the widgets.
void MainWindow::connect_signals()
{
    preview_timer = new QTimer(this);
    preview_timer->setObjectName(QStringLiteral("preview_timer"));
    // Single-shot: each start() restarts the countdown, so a burst of edits yields one
    // update_preview, kPreviewDelay after the last edit.
    preview_timer->setSingleShot(true);
    preview_timer->setInterval(kPreviewDelay);
    connect(preview_timer, &QTimer::timeout, this, &MainWindow::update_preview);
    connect(session_, &RenameSession::preview_landed, this, &MainWindow::on_preview_landed);
    connect(session_, &RenameSession::preview_dropped, this, &MainWindow::on_preview_dropped);
    // Rows scrolled into view while a pass is under way are named ahead of it as well.
    connect(file_panel->file_table->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { name_visible_rows(session_->generation()); });
    connect(directory_load_.get(), &DirectoryLoad::progress, this, &MainWindow::on_load_progress);
    connect(directory_load_.get(), &DirectoryLoad::finished, this, &MainWindow::on_load_finished);
    connect(btn_cancel_load, &QPushButton::clicked, this, &MainWindow::cancel_load);
    load_cancel_shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    load_cancel_shortcut->setObjectName(QStringLiteral("load_cancel_shortcut"));
    // Esc starts out disabled, so it only cancels a load once it has been enabled for one.
    load_cancel_shortcut->setEnabled(false);
    connect(load_cancel_shortcut, &QShortcut::activated, this, &MainWindow::cancel_load);

    connect(btn_select_folder, &QPushButton::clicked, this, &MainWindow::select_folder);
    connect(btn_add_files, &QPushButton::clicked, this, &MainWindow::add_files);
    connect(action_open_folder, &QAction::triggered, this, &MainWindow::select_folder);
    connect(action_add_files, &QAction::triggered, this, &MainWindow::add_files);
    connect(btn_load_folder, &QPushButton::clicked, this, &MainWindow::load_folder);
    connect(action_load_folder, &QAction::triggered, this, &MainWindow::load_folder);
    connect(btn_select_target_dir, &QPushButton::clicked, this, &MainWindow::select_target_directory);
    // The QOverload picks the int form of currentIndexChanged; the index feeds
    // _on_save_mode_changed.
    connect(save_mode_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::_on_save_mode_changed);
    connect(btn_execute, &QPushButton::clicked, this, &MainWindow::execute_rename);
    connect(btn_undo, &QPushButton::clicked, this, &MainWindow::undo_rename);
    connect(action_undo, &QAction::triggered, this, &MainWindow::undo_rename);
    connect(action_history, &QAction::triggered, this, &MainWindow::show_history);
    connect(action_export_excel, &QAction::triggered, this, &MainWindow::export_excel);
    connect(action_exit, &QAction::triggered, this, &QWidget::close);
    connect(action_select_all, &QAction::triggered, this, &MainWindow::select_all);
    connect(action_deselect_all, &QAction::triggered, this, &MainWindow::deselect_all);
    connect(action_about, &QAction::triggered, this, &MainWindow::show_about);
    connect(action_open_rules, &QAction::triggered, this, &MainWindow::open_rules);
    connect(action_save_rules, &QAction::triggered, this, &MainWindow::save_rules);

    connect(file_panel->btn_clear, &QPushButton::clicked, this, &MainWindow::clear_files);
    connect(file_panel->btn_delete_selected, &QPushButton::clicked, this, &MainWindow::delete_selected_files);
    // The table's own remove request goes through the same guarded, confirmed path as the delete
    // button.
    connect(file_panel->file_table, &FileTableWidget::remove_requested, this, &MainWindow::delete_selected_files);
    connect(file_panel->btn_export_excel, &QPushButton::clicked, this, &MainWindow::export_excel);
    connect(file_panel->btn_refresh, &QPushButton::clicked, this, &MainWindow::refresh_files);
    connect(file_panel->file_filter_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWindow::filter_files);
    // Any cell edit only schedules a preview; the edited row and column are not used.
    connect(file_model, &FileTableModel::cell_edited, this, &MainWindow::on_file_item_changed);
    connect(file_panel, &FilePanel::selection_flags_changed, this, &MainWindow::schedule_preview_update);

    // Every control of the three rule tabs reaches the preview by itself.
    connect(basic_rules_tab, &BasicRulesTab::rules_changed, this, &MainWindow::on_rule_changed);
    connect(advanced_rules_tab, &AdvancedRulesTab::rules_changed, this, &MainWindow::on_rule_changed);
    connect(exif_rules_tab, &ExifRulesTab::rules_changed, this, &MainWindow::on_rule_changed);
}

void MainWindow::apply_styles()
{
    setStyleSheet(main_style_sheet());
}

void MainWindow::show_about()
{
    prompter_->about(this, QStringLiteral("关于"),
                     QStringLiteral("<h3>Kestrune v1.0</h3>"
                                    "<p>一款功能强大的Kestrune</p>"
                                    "<p>支持多种重命名规则、EXIF元数据、Excel导入导出等</p>"
                                    "<p>适用于Windows 7/8/10/11系统</p>"));
}

// A new Excel mapping starts a pass at once rather than through the timer, then refreshes the
// table so the mapped names show.
void MainWindow::on_mapping_applied()
{
    update_preview();
    update_file_table();
}

// Shared tail of commands that add or remove items: refresh the table, start a preview at once,
// and enable execute only when the session has items.
void MainWindow::list_changed()
{
    update_file_table();
    update_preview();
    btn_execute->setEnabled(!session_->is_empty());
}

// Adds the folders picked in the folder dialog as single items. The last directory is saved
// whenever the dialog's start directory has moved, even if the dialog was cancelled.
void MainWindow::select_folder()
{
    if (!list_may_change()) {
        return;
    }
    FolderDialog dialog(
        *prompter_, settings_directory(QStringLiteral("last_directory")),
        [this](const QString& message) { status_bar->showMessage(message); }, this);
    const bool accepted = prompter_->run_folder_dialog(dialog);
    if (dialog.start_directory() != settings_directory(QStringLiteral("last_directory"))) {
        settings.setValue(QStringLiteral("last_directory"), dialog.start_directory());
    }
    if (!accepted) {
        return;
    }
    const QStringList paths = dialog.folder_paths();
    // add_paths returns how many items were actually added, so 0 means either nothing was picked
    // or every picked folder is already listed; the message tells the two apart.
    const int added = session_->add_paths(paths, list_items::folder_item);
    if (added == 0) {
        status_bar->showMessage(paths.isEmpty() ? QStringLiteral("未选择任何文件夹")
                                                : QStringLiteral("选中的文件夹已存在"));
        return;
    }
    list_changed();
    file_panel->set_count_text(QStringLiteral("共 %1 个文件/文件夹").arg(session_->size()));
    status_bar->showMessage(QStringLiteral("已添加 %1 个文件夹").arg(added));
}

// Adds chosen files. Paths that no longer exist are dropped first. list_changed runs even when
// none were added.
void MainWindow::add_files()
{
    if (!list_may_change()) {
        return;
    }
    const QStringList paths = prompter_->open_file_names(this, QStringLiteral("选择文件"),
                                                         settings_directory(QStringLiteral("last_directory")),
                                                         QStringLiteral("所有文件 (*.*)"));
    if (paths.isEmpty()) {
        return;
    }
    // The folder of the first chosen file becomes the start directory next time.
    settings.setValue(QStringLiteral("last_directory"), QFileInfo(paths.first()).absolutePath());
    QStringList existing;
    for (const QString& path : paths) {
        if (QFileInfo::exists(path)) {
            existing.append(path);
        }
    }
    const int added = session_->add_paths(existing, list_items::file_item);
    list_changed();
    file_panel->set_file_count(session_->size());
    status_bar->showMessage(QStringLiteral("已添加 %1 个文件").arg(added));
}

// Empties the list, but not during a run, an undo or a load; the item count and the remove button
// are reset by hand because no rows are left.
void MainWindow::clear_files()
{
    if (!list_may_change()) {
        return;
    }
    session_->clear();
    update_file_table();
    update_preview();
    file_panel->set_file_count(0);
    btn_execute->setEnabled(false);
    file_panel->btn_delete_selected->setEnabled(false);
    status_bar->showMessage(QStringLiteral("已清空文件列表"));
}

// Removes the highlighted rows (not the ticked ones) from the list only; files on disk are left
// alone.
void MainWindow::delete_selected_files()
{
    if (!list_may_change()) {
        return;
    }
    const QList<int> rows = file_panel->file_table->highlighted_rows();
    if (rows.isEmpty()) {
        return;
    }
    if (!confirm_dialog(
            QStringLiteral("确认删除"),
            QStringLiteral("确定要删除选中的 %1 个文件记录吗？\n（仅从列表移除，不删除实际文件）").arg(rows.size()))) {
        return;
    }
    session_->remove_rows(rows);
    list_changed();
    file_panel->set_file_count(session_->size());
    file_panel->btn_delete_selected->setEnabled(false);
    status_bar->showMessage(QStringLiteral("已删除 %1 个记录").arg(rows.size()));
}

// Ticks every row, then refreshes so the header checkbox follows.
void MainWindow::select_all()
{
    file_model->set_all_selected(true);
    update_file_table();
}

void MainWindow::deselect_all()
{
    file_model->set_all_selected(false);
    update_file_table();
}

void MainWindow::update_file_table()
{
    file_model->refresh();
    file_panel->_update_header_checkbox();
}

void MainWindow::on_file_item_changed(int, int)
{
    schedule_preview_update();
}

// The rules reach the session at once so a bad find pattern is reported straight away, while the
// preview itself waits for the timer.
void MainWindow::on_rule_changed()
{
    update_rules_from_ui();
    check_replace_pattern();
    schedule_preview_update();
}

// Shows the session's replace-pattern error under the find field and returns it, empty when the
// pattern is fine.
QString MainWindow::check_replace_pattern()
{
    const QString error = session_->replace_pattern_error();
    basic_rules_tab->show_find_error(error);
    return error;
}

void MainWindow::schedule_preview_update()
{
    // Restarting the timer also postpones a pass that was already waiting.
    preview_timer->start();
    if (!session_->is_empty() && !directory_load_->running()) {
        show_stale(true);
        // While a pass is under way the rows on screen follow the change at once, where they can be
        // named ahead: a long list has let go of the names they showed before (see
        // RenameSession::start_preview).
        name_visible_rows(session_->generation());
    }
}

// Marks the names as out of date; when stale, the status shows kPreviewing, which
// on_preview_landed replaces only if it is still there.
void MainWindow::show_stale(bool stale)
{
    file_model->set_stale(stale);
    if (stale) {
        status_bar->showMessage(kPreviewing);
    }
}

// False during a run or undo (busy_ above zero) and during a directory load.
bool MainWindow::list_may_change() const
{
    return busy_ == 0 && !directory_load_->running();
}

// True while any of these is pending: a timed preview, a running pass, a directory load, or a run
// or undo.
bool MainWindow::work_pending() const
{
    return preview_timer->isActive() || session_->preview_pending() || directory_load_->running() || busy_ > 0;
}

// Starts from the session's current rules, so only the sections write_form fills are replaced.
void MainWindow::update_rules_from_ui()
{
    RenameRules rules = session_->rules();
    write_form(rules);
    session_->set_rules(rules);
}

// Each rule section is written by the tab that holds its controls; chinese_number and new_name
// come from the basic tab even though they are written among the advanced ones.
void MainWindow::write_form(RenameRules& rules) const
{
    basic_rules_tab->write_replace(rules.replace);
    basic_rules_tab->write_prefix_suffix(rules.prefix_suffix);
    basic_rules_tab->write_delete(rules.delete_);
    basic_rules_tab->write_case(rules.case_);
    advanced_rules_tab->write_numbering(rules.numbering);
    advanced_rules_tab->write_datetime(rules.datetime);
    advanced_rules_tab->write_char_clean(rules.char_clean);
    basic_rules_tab->write_chinese_number(rules.chinese_number);
    advanced_rules_tab->write_swap(rules.swap);
    exif_rules_tab->write_exif(rules.exif);
    basic_rules_tab->write_new_name(rules.new_name);
}

// Starts a preview pass for the current form and destination, or does nothing while a load or a
// run is under way.
void MainWindow::update_preview()
{
    // A pass started directly makes a pending one pointless: it copies the same form.
    preview_timer->stop();
    if (directory_load_->running() || session_->run_under_way()) {
        return; // the list is still arriving, or being run; either ends with the list up to date
    }
    // With nothing listed there is nothing to name: the stale mark and the duplicate warning are
    // cleared and no pass starts.
    if (session_->is_empty()) {
        file_model->set_stale(false);
        exif_duplicate_warning->clear();
        return;
    }
    update_rules_from_ui();
    check_replace_pattern();
    // The destination is set on every pass because which names clash depends on where they land.
    session_->set_destination(run_destination());
    // From the event loop, so that a change right behind this one makes the rows wait for its own
    // pass; asked for before the pass starts, so that it comes before the pass lands, and before a
    // long list lets go of the names it shows (see RenameSession::start_preview).
    const quint64 generation = session_->generation();
    QMetaObject::invokeMethod(
        this, [this, generation] { name_visible_rows(generation); }, Qt::QueuedConnection);
    session_->start_preview();
    show_stale(true);
}

// Asks the session to name the rows now on screen ahead of the full pass.
void MainWindow::name_visible_rows(quint64 generation)
{
    // A run or an undo holds the engine on its own thread.
    if (generation != session_->generation() || !session_->preview_pending() || busy_ > 0) {
        return;
    }
    const FileTableWidget* table = file_panel->file_table;
    // rowAt(0) is the first row at the top of the viewport; -1 means no row is there, for example
    // when the table is empty.
    const int first = table->rowAt(0);
    if (first < 0) {
        return;
    }
    const int last = table->rowAt(table->viewport()->height() - 1);
    // When rows stop above the bottom of the viewport, rowAt returns -1 and the range runs to the
    // last item: with 30 items and rows 20 to 29 on screen above blank space, first is 20 and last
    // becomes 29.
    session_->preview_ahead(first, last < 0 ? session_->size() - 1 : last);
}

// Applies a finished pass: clears the stale marking, updates the header checkbox and the duplicate
// warning, and puts the summary in the status bar.
void MainWindow::on_preview_landed()
{
    if (preview_timer->isActive()) {
        return; // a newer change waits for its own pass; the names stay marked until then
    }
    file_model->set_stale(false);
    file_panel->_update_header_checkbox();
    _check_duplicate_names();
    QString summary = session_->preview_summary_text();
    // The engine falls back to plain text for a pattern it cannot compile; say so where the user looks.
    if (!check_replace_pattern().isEmpty() && session_->rules().replace.enabled) {
        summary += QStringLiteral(" | 正则表达式无效，已按普通文本查找");
    }
    // A command that started the pass has said what it did since; its message stays.
    if (status_bar->currentMessage() == kPreviewing) {
        status_bar->showMessage(summary);
    }
}

// A dropped pass leaves the table stale; a new pass is started only when neither the timer nor a
// running pass will bring one.
void MainWindow::on_preview_dropped()
{
    // Something changed while the pass ran; unless a pass is on its way already, make one.
    if (!preview_timer->isActive() && !session_->preview_pending()) {
        update_preview();
    }
}

// Starts a pass and blocks in a nested event loop until no preview is pending, with the window
// held busy so nothing can change the list meanwhile. Returns false when the table is still marked
// stale, e.g. when a pass was dropped and no new one followed.
bool MainWindow::finish_preview()
{
    update_preview();
    BusyScope busy(*this);
    QEventLoop loop;
    const QMetaObject::Connection landed = connect(session_, &RenameSession::preview_landed, &loop, &QEventLoop::quit);
    const QMetaObject::Connection dropped =
        connect(session_, &RenameSession::preview_dropped, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    // The loop quits on either a landed or a dropped pass, and the condition is checked again,
    // because a dropped pass can be followed by a new one.
    while (session_->preview_pending()) {
        loop.exec();
    }
    // Both connections are removed so later passes do not reach this local loop after it is gone.
    disconnect(landed);
    disconnect(dropped);
    return !file_model->is_stale();
}

// Shows the session's duplicate report, text and style together, in the EXIF tab's warning label;
// with an empty list the label is cleared.
void MainWindow::_check_duplicate_names()
{
    if (session_->is_empty()) {
        exif_duplicate_warning->clear();
        return;
    }
    const DuplicateReport& report = session_->duplicate_report();
    exif_duplicate_warning->setText(report.text);
    exif_duplicate_warning->setStyleSheet(report.style);
}

// A cancelled dialog returns an empty path and leaves the target directory and its setting
// unchanged.
void MainWindow::select_target_directory()
{
    const QString path = prompter_->existing_directory(this, QStringLiteral("选择目标目录"),
                                                       settings_directory(QStringLiteral("last_target_directory")));
    if (path.isEmpty()) {
        return;
    }
    target_directory = path;
    settings.setValue(QStringLiteral("last_target_directory"), path);
    show_target_label();
    schedule_preview_update(); // which new names clash depends on where they land
}

// Index 1 renames in place; otherwise the run copies into target_directory, which can still be
// empty here.
RunDestination MainWindow::run_destination() const
{
    return save_mode_combo->currentIndex() == 1 ? RunDestination::in_place()
                                                : RunDestination::copy_to(target_directory);
}

// Red "no directory chosen" text when empty; otherwise green with the folder's last name only, so
// "/data/out" shows as "→ out".
void MainWindow::show_target_label()
{
    if (target_directory.isEmpty()) {
        target_dir_label->setText(QStringLiteral("未选择目录"));
        target_dir_label->setStyleSheet(QStringLiteral("color: #EF4444; font-size: 11px;"));
    } else {
        target_dir_label->setText(QStringLiteral("→ ") + QFileInfo(target_directory).fileName());
        target_dir_label->setStyleSheet(QStringLiteral("color: #10B981; font-size: 11px;"));
    }
}

// The target directory matters only when copying, so its button is usable only at index 0; in
// place the label just says the originals are overwritten.
void MainWindow::_on_save_mode_changed(int index)
{
    btn_select_target_dir->setEnabled(index == 0);
    if (index == 0) {
        show_target_label();
    } else {
        target_dir_label->setText(QStringLiteral("直接覆盖"));
        target_dir_label->setStyleSheet(QStringLiteral("color: #64748B; font-size: 11px;"));
    }
    schedule_preview_update();
}

// Renames the requested rows after the user confirms, with progress and a report.
void MainWindow::execute_rename()
{
    if (!list_may_change() || session_->is_empty()) {
        return;
    }
    // A run carries out the names on screen: a change still on its way to the table gets there
    // first, and what the question counts and the run does are the results of that pass.
    finish_preview();
    int runnable = 0;
    // requested_rows also writes into `runnable` how many of those rows the fresh preview left
    // free of errors.
    const QVector<int> rows = session_->requested_rows(&runnable);
    if (rows.isEmpty()) {
        prompter_->information(this, QStringLiteral("提示"), QStringLiteral("没有需要重命名的文件"));
        return;
    }
    const bool in_place = save_mode_combo->currentIndex() == 1;
    if (!in_place && target_directory.isEmpty()) {
        prompter_->warning(this, QStringLiteral("提示"), QStringLiteral("请先选择目标目录"));
        return;
    }
    // The count is of what will run: the items the fresh preview leaves free of errors.
    if (runnable == 0) {
        // Every requested row has an error; the table is refreshed so the errors show before the
        // message.
        update_file_table();
        prompter_->information(this, QStringLiteral("提示"), QStringLiteral("没有需要重命名的文件"));
        return;
    }
    const QString mode_text = in_place ? QStringLiteral("覆盖原文件") : QStringLiteral("另存到新目录");
    if (!confirm_dialog(QStringLiteral("确认重命名"),
                        QStringLiteral("保存模式: %1\n即将重命名 %2 个文件/文件夹\n\n是否继续？")
                            .arg(mode_text, QString::number(runnable)))) {
        return;
    }
    // A run that cannot be undone goes ahead only when the user says so.
    const bool recordable = session_->history().can_record();
    if (!recordable && !confirm_dialog(QStringLiteral("确认重命名"),
                                       QStringLiteral("无法写入撤销记录，本次操作将无法撤销。是否继续？"))) {
        return;
    }

    RenameResult result;
    {
        // Nothing may change the list, the rules or the history while the run goes on its thread.
        BusyScope busy(*this);
        // In place the run gets an empty target; run_progress is re-emitted with each (current,
        // total) from the run.
        result = run_with_progress(this, *session_, rows, in_place ? QString() : target_directory, recordable,
                                   [this](int current, int total) { Q_EMIT run_progress(current, total); });
    }

    update_file_table();
    const QString mode_result =
        in_place ? QStringLiteral("已覆盖原文件") : QStringLiteral("另存到: %1").arg(target_directory);
    QString report = QStringLiteral("重命名完成！\n\n%1\n成功: %2 个\n失败: %3 个\n跳过: %4 个")
                         .arg(mode_result, QString::number(result.success), QString::number(result.error),
                              QString::number(result.skip));
    // The run stopped when the undo record failed; the report says so and that the remaining items
    // were skipped.
    if (result.unrecorded) {
        report += QStringLiteral("\n\n无法写入撤销记录，运行已停止，其余项目已跳过");
    }
    prompter_->information(this, QStringLiteral("完成"), report);
    undo_command_->update_state();
    // Only an in-place run changes the listed paths. With no current folder the listed items take
    // their new names; with one the folder is loaded again. A copy run leaves the list as it was.
    if (in_place) {
        if (current_directory.isEmpty()) {
            session_->adopt_renamed(rows);
            update_file_table();
        } else {
            load_files();
        }
    }
}

// Undoes the newest run, then brings the list back in step with the disk.
void MainWindow::undo_rename()
{
    if (!list_may_change()) {
        return;
    }
    std::optional<UndoResult> result;
    {
        BusyScope busy(*this);
        // The record of the moves is needed only to bring the listed items back in place.
        result = undo_command_->undo(current_directory.isEmpty());
    }
    if (!result) {
        return;
    }
    if (result->outcome != UndoResult::Outcome::Undone) {
        if (!current_directory.isEmpty()) {
            update_preview(); // the list may have let go of its names for the reload that does not come
        }
        return;
    }
    // Both branches read the disk after this, so cached listings must not be reused.
    session_->forget_preview_listings(); // the undo has changed the folders
    if (!current_directory.isEmpty()) {
        load_files();
    } else {
        // With no current folder the listed items are moved back to their paths before the run,
        // using the moves the undo returned.
        session_->restore_undone(*result);
        update_file_table();
    }
}

void MainWindow::show_history()
{
    undo_command_->show_history();
}

// The ScreenFit is parented to the window; its minimum matches the window's own minimum size of
// 1000 x 700.
void MainWindow::fit_into(const QRect& available)
{
    new ScreenFit(this, available, QSize(1000, 700));
}

// A counter, not a flag, so overlapping busy periods nest: the window comes back only when the
// last one ends.
void MainWindow::set_busy(bool busy)
{
    busy_ += busy ? 1 : -1;
    update_enabled();
}

void MainWindow::update_enabled()
{
    // A run or an undo keeps everything still (its dialogs are windows of their own); a load keeps
    // the commands that change the list from acting on a list that is still arriving.
    const bool running = busy_ > 0;
    const bool loading = directory_load_->running();
    // The cancel-load button lives in the status bar, outside the central widget and the toolbar,
    // so it stays usable during a load.
    centralWidget()->setEnabled(!running);
    main_toolbar->setEnabled(!running && !loading);
    menuBar()->setEnabled(!running && !loading);
    file_panel->set_commands_enabled(!loading);
}

void MainWindow::changeEvent(QEvent* event)
{
    // Back from another program, which may have changed the listed folders: the previews list
    // them afresh.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        session_->forget_preview_listings();
    }
    QMainWindow::changeEvent(event);
}

// On close, any load is cancelled and the current rules saved before the base class accepts the
// event.
void MainWindow::closeEvent(QCloseEvent* event)
{
    if (busy_ > 0) {
        // A run or an undo is under way on its own thread; it ends before the window does.
        event->ignore();
        return;
    }
    directory_load_->cancel();
    save_last_rules();
    QMainWindow::closeEvent(event);
}
