#include "ui/main_window.h"

#include "core/app_log.h"
#include "ui/style_sheet.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), settings(QStringLiteral("Kestrune"), QStringLiteral("Settings")),
      prompter_(std::make_unique<Prompter>())
{
    init_ui();
    connect_signals();
    apply_styles();
}

MainWindow::~MainWindow() = default;

void MainWindow::set_prompter(std::unique_ptr<Prompter> prompter)
{
    prompter_ = std::move(prompter);
}

bool MainWindow::confirm_dialog(const QString& title, const QString& message)
{
    return prompter_->confirm(this, title, message);
}

QString MainWindow::settings_directory(const QString& key) const
{
    return settings.value(key, QDir::homePath()).toString();
}

void MainWindow::init_ui()
{
    setWindowTitle(QStringLiteral("Kestrune"));
    setMinimumSize(1000, 700);
    resize(1200, 800);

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
    status_bar->addPermanentWidget(version_label);
}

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
    save_mode_combo->addItems({QStringLiteral("另存到新目录"), QStringLiteral("覆盖原文件")});
    save_mode_combo->setCurrentIndex(0);
    save_mode_combo->setMinimumWidth(120);
    main_toolbar->addWidget(save_mode_combo);

    btn_select_target_dir = new QPushButton(QStringLiteral("选择目标目录"), main_toolbar);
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
    btn_execute->setEnabled(false);
    main_toolbar->addWidget(btn_execute);

    btn_undo = new QPushButton(QStringLiteral("撤销"), main_toolbar);
    btn_undo->setObjectName(QStringLiteral("btn_undo"));
    btn_undo->setEnabled(false);
    main_toolbar->addWidget(btn_undo);
}

void MainWindow::create_menu_bar()
{
    QMenuBar* bar = menuBar();
    QMenu* file_menu = bar->addMenu(QStringLiteral("文件"));
    file_menu->setObjectName(QStringLiteral("file_menu"));
    action_open_folder = file_menu->addAction(QStringLiteral("打开文件夹..."));
    action_open_folder->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    action_add_files = file_menu->addAction(QStringLiteral("添加文件..."));
    file_menu->addSeparator();
    action_export_excel = file_menu->addAction(QStringLiteral("导出Excel..."));
    action_export_excel->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    file_menu->addSeparator();
    action_exit = file_menu->addAction(QStringLiteral("退出"));
    action_exit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));

    QMenu* edit_menu = bar->addMenu(QStringLiteral("编辑"));
    edit_menu->setObjectName(QStringLiteral("edit_menu"));
    action_select_all = edit_menu->addAction(QStringLiteral("全选"));
    action_select_all->setShortcut(QKeySequence(QStringLiteral("Ctrl+A")));
    action_deselect_all = edit_menu->addAction(QStringLiteral("取消全选"));
    action_deselect_all->setShortcut(QKeySequence(QStringLiteral("Ctrl+D")));
    edit_menu->addSeparator();
    action_undo = edit_menu->addAction(QStringLiteral("撤销上次操作"));
    action_undo->setShortcut(QKeySequence(QStringLiteral("Ctrl+Z")));

    QMenu* about_menu = bar->addMenu(QStringLiteral("关于"));
    about_menu->setObjectName(QStringLiteral("about_menu"));
    action_about = about_menu->addAction(QStringLiteral("关于软件"));
}

QWidget* MainWindow::create_file_list_widget()
{
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("file_list_panel"));
    return panel;
}

QWidget* MainWindow::create_rules_widget()
{
    rules_tabs = new QTabWidget(this);
    rules_tabs->setObjectName(QStringLiteral("rules_tabs"));
    const QStringList titles = {QStringLiteral("基本规则"), QStringLiteral("高级规则"), QStringLiteral("EXIF规则"),
                                QStringLiteral("Excel导入")};
    for (const QString& title : titles) {
        rules_tabs->addTab(new QWidget(rules_tabs), title);
    }
    return rules_tabs;
}

void MainWindow::connect_signals()
{
    connect(action_exit, &QAction::triggered, this, &QWidget::close);
    connect(action_about, &QAction::triggered, this, &MainWindow::show_about);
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
