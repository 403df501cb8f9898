/*
 * Tests the fixed frame of MainWindow: title and sizes, toolbar order and first states, menu
 * entries with their shortcuts, the rule tabs and status bar, and the confirm and about dialogs.
 * Dialogs go through a Prompter. ScriptedPrompter stands in for real boxes: it answers confirms
 * from its confirm_answers queue and records each request in shown, so tests check what would be
 * asked. initTestCase runs before every other slot and points settings storage at a temporary
 * folder before any window is built.
 */
#include "scripted_prompter.h"
#include "ui/main_window.h"
#include "window_parts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

class TestMainWindowFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void window_basics();
    void toolbar_order_and_states();
    void menus_and_shortcuts_data();
    void menus_and_shortcuts();
    void tabs_and_status_bar();
    void confirm_box_defaults_to_no();
    void confirm_dialog_goes_through_prompter();
    void about_box();
    void exit_closes_window();

private:
    // Temporary folder used as the settings home for the whole run; it exists as long as the test
    // object.
    QTemporaryDir settings_home_;
};

void TestMainWindowFrame::initTestCase()
{
    // Keep the settings store away from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // Points the XDG config location at the temporary folder, so settings written by a window land
    // there.
    qputenv("XDG_CONFIG_HOME", settings_home_.path().toUtf8());
}

void TestMainWindowFrame::window_basics()
{
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Kestrune"));
    QCOMPARE(window.minimumSize(), QSize(1000, 700));
    QCOMPARE(window.size(), QSize(1200, 800));
    // A resize below the minimum is clamped back to 1000×700 or more.
    window.resize(600, 400);
    QVERIFY(window.width() >= 1000 && window.height() >= 700);
    QVERIFY(window.current_directory.isEmpty());
    QVERIFY(window.target_directory.isEmpty());
    QCOMPARE(window.settings.organizationName(), QStringLiteral("Kestrune"));
    QCOMPARE(window.settings.applicationName(), QStringLiteral("Settings"));
    // A missing entry reads as the home directory.
    QCOMPARE(window.settings_directory(QStringLiteral("last_directory")), QDir::homePath());
    // The style sheet has a rule for the executeButton objectName, which the execute button
    // carries.
    QVERIFY(window.styleSheet().contains(QStringLiteral("QPushButton#executeButton")));
    auto* splitter = window.findChild<QSplitter*>(QStringLiteral("splitter"));
    QVERIFY(splitter);
    QCOMPARE(splitter->count(), 2);
    QCOMPARE(splitter->orientation(), Qt::Horizontal);
}

void TestMainWindowFrame::toolbar_order_and_states()
{
    MainWindow window;
    QToolBar* bar = window.findChild<QToolBar*>(QStringLiteral("main_toolbar"));
    QVERIFY(bar);
    QCOMPARE(bar->windowTitle(), QStringLiteral("主工具栏"));
    QVERIFY(!bar->isMovable());
    QCOMPARE(bar->iconSize(), QSize(24, 24));

    // Texts of the toolbar widgets from left to right; separators show as "|".
    QStringList texts;
    // Walks the toolbar actions from left to right, turning each widget into its text. Combos
    // become [combo], and any other widget is taken to be the spacer.
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) {
            texts << QStringLiteral("|");
            continue;
        }
        QWidget* w = bar->widgetForAction(action);
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            texts << b->text();
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            texts << c->text();
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            texts << l->text();
        } else if (qobject_cast<QComboBox*>(w)) {
            texts << QStringLiteral("[combo]");
        } else {
            texts << QStringLiteral("[spacer]");
        }
    }
    const QStringList expected = {
        QStringLiteral("选择文件夹"), QStringLiteral("加载文件夹"),   QStringLiteral("添加文件"),
        QStringLiteral("|"),          QStringLiteral("包含子文件夹"), QStringLiteral("|"),
        QStringLiteral("保存模式:"),  QStringLiteral("[combo]"),      QStringLiteral("选择目标目录"),
        QStringLiteral("未选择目录"), QStringLiteral("[spacer]"),     QStringLiteral("执行重命名"),
        QStringLiteral("撤销")};
    QCOMPARE(texts, expected);

    // Both select buttons share the objectName primaryButton for styling; the control's own name
    // is carried in accessibleName.
    QCOMPARE(part<QPushButton>(&window, "btn_select_folder")->objectName(), QStringLiteral("primaryButton"));
    QCOMPARE(part<QPushButton>(&window, "btn_select_folder")->accessibleName(), QStringLiteral("btn_select_folder"));
    QCOMPARE(part<QPushButton>(&window, "btn_select_target_dir")->objectName(), QStringLiteral("primaryButton"));
    QCOMPARE(part<QPushButton>(&window, "btn_execute")->objectName(), QStringLiteral("executeButton"));
    QVERIFY(part<QCheckBox>(&window, "chk_include_subdirs")->isChecked());
    QCOMPARE(part<QComboBox>(&window, "save_mode_combo")->count(), 2);
    QCOMPARE(part<QComboBox>(&window, "save_mode_combo")->itemText(0), QStringLiteral("另存到新目录"));
    QCOMPARE(part<QComboBox>(&window, "save_mode_combo")->itemText(1), QStringLiteral("覆盖原文件"));
    QCOMPARE(part<QComboBox>(&window, "save_mode_combo")->currentIndex(), 0);
    QCOMPARE(part<QComboBox>(&window, "save_mode_combo")->minimumWidth(), 120);
    QVERIFY(part<QPushButton>(&window, "btn_select_target_dir")->isEnabled());
    QCOMPARE(part<QLabel>(&window, "target_dir_label")->minimumWidth(), 150);
    QCOMPARE(part<QLabel>(&window, "target_dir_label")->maximumWidth(), 250);
    QVERIFY(part<QLabel>(&window, "target_dir_label")->styleSheet().contains(QStringLiteral("#64748B")));
    // Execute and undo start disabled in a new window.
    QVERIFY(!part<QPushButton>(&window, "btn_execute")->isEnabled());
    QVERIFY(!part<QPushButton>(&window, "btn_undo")->isEnabled());
}

// Each entry is "text|shortcut" in portable form, with nothing after the bar when there is no
// shortcut; "-" stands for a separator.
void TestMainWindowFrame::menus_and_shortcuts_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("entries");
    const QString sep = QStringLiteral("-");
    QTest::newRow("file") << QStringLiteral("文件") << QStringList{QStringLiteral("打开文件夹...|Ctrl+O"),
                                                                   QStringLiteral("添加文件...|"),
                                                                   sep,
                                                                   QStringLiteral("导出Excel...|Ctrl+E"),
                                                                   sep,
                                                                   QStringLiteral("退出|Ctrl+Q")};
    QTest::newRow("edit") << QStringLiteral("编辑")
                          << QStringList{QStringLiteral("全选|Ctrl+A"), QStringLiteral("取消全选|Ctrl+D"), sep,
                                         QStringLiteral("撤销上次操作|Ctrl+Z"), QStringLiteral("操作历史...|")};
    QTest::newRow("about") << QStringLiteral("关于") << QStringList{QStringLiteral("关于软件|")};
}

void TestMainWindowFrame::menus_and_shortcuts()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, entries);
    MainWindow window;
    QMenu* found = nullptr;
    QStringList titles;
    for (QAction* action : window.menuBar()->actions()) {
        titles << action->text();
        if (action->text() == menu) {
            found = action->menu();
        }
    }
    // The first three menu titles are fixed; later menus are not checked.
    QCOMPARE(titles.mid(0, 3), QStringList({QStringLiteral("文件"), QStringLiteral("编辑"), QStringLiteral("关于")}));
    QVERIFY(found);
    // Entries with a leading "加载" command may be added to the file menu later; compare the named ones in order.
    QStringList actual;
    for (QAction* action : found->actions()) {
        if (action->isSeparator()) {
            actual << QStringLiteral("-");
        } else {
            // Undo is on only while there is a run to undo, and a new window's history is empty.
            QCOMPARE(action->isEnabled(), action != part<QAction>(&window, "action_undo"));
            actual << action->text() + QLatin1Char('|') + action->shortcut().toString(QKeySequence::PortableText);
        }
    }
    // Each expected entry must be present in the menu.
    for (const QString& entry : entries) {
        QVERIFY2(actual.contains(entry), qPrintable(entry));
    }
    // Named entries must appear in increasing positions. Separators are skipped, because
    // indexOf("-") would always find the first one.
    int last = -1;
    for (const QString& entry : entries) {
        if (entry == QLatin1String("-")) {
            continue;
        }
        const int at = actual.indexOf(entry);
        QVERIFY2(at > last, qPrintable(entry));
        last = at;
    }
}

void TestMainWindowFrame::tabs_and_status_bar()
{
    MainWindow window;
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("rules_tabs"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 4);
    const QStringList titles = {QStringLiteral("基本规则"), QStringLiteral("高级规则"), QStringLiteral("EXIF规则"),
                                QStringLiteral("Excel导入")};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(tabs->tabText(i), titles[i]);
    }
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("就绪"));
    auto* version = window.findChild<QLabel*>(QStringLiteral("version_label"));
    QVERIFY(version);
    QCOMPARE(version->text(), QStringLiteral("v1.0"));
    QCOMPARE(version->styleSheet(), QStringLiteral("color: #64748B; padding: 0px 5px; font-size: 11px;"));
}

void TestMainWindowFrame::confirm_box_defaults_to_no()
{
    // The confirm box has two buttons, and "否" is both the default and the escape button with
    // NoRole, so a careless key press declines.
    auto box = Prompter::build_confirm_box(nullptr, QStringLiteral("确认"), QStringLiteral("确定吗？"));
    QCOMPARE(box->windowTitle(), QStringLiteral("确认"));
    QCOMPARE(box->text(), QStringLiteral("确定吗？"));
    QCOMPARE(box->buttons().size(), 2);
    QVERIFY(box->defaultButton());
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("否"));
    QCOMPARE(box->escapeButton(), static_cast<QAbstractButton*>(box->defaultButton()));
    QCOMPARE(box->buttonRole(box->defaultButton()), QMessageBox::NoRole);

    // Enter and Escape on a shown box both answer "否".
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        // A fresh box for each key, since a box that has been answered keeps its clickedButton.
        auto shown = Prompter::build_confirm_box(nullptr, QStringLiteral("确认"), QStringLiteral("确定吗？"));
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));
        QTest::keyClick(shown.get(), key);
        QVERIFY(shown->clickedButton());
        QCOMPARE(shown->clickedButton()->text(), QStringLiteral("否"));
    }
}

void TestMainWindowFrame::confirm_dialog_goes_through_prompter()
{
    MainWindow window;
    auto prompter = std::make_unique<ScriptedPrompter>();
    ScriptedPrompter* p = prompter.get();
    p->confirm_answers << true << false;
    window.set_prompter(std::move(prompter));
    // Queued answers are used in order: true, then false.
    QVERIFY(window.confirm_dialog(QStringLiteral("确认"), QStringLiteral("一")));
    QVERIFY(!window.confirm_dialog(QStringLiteral("确认"), QStringLiteral("二")));
    QVERIFY(!window.confirm_dialog(QStringLiteral("确认"), QStringLiteral("三"))); // nothing queued: "否"
    // The third confirm, with nothing queued, is still recorded, so shown holds all three requests
    // in order.
    QCOMPARE(p->shown.size(), 3);
    QCOMPARE(p->shown[1].message, QStringLiteral("二"));
}

void TestMainWindowFrame::about_box()
{
    MainWindow window;
    auto prompter = std::make_unique<ScriptedPrompter>();
    ScriptedPrompter* p = prompter.get();
    window.set_prompter(std::move(prompter));
    // Triggering the action sends one request of kind "about" through the prompter, with title and
    // rich-text body as shown.
    part<QAction>(&window, "action_about")->trigger();
    QCOMPARE(p->shown.size(), 1);
    QCOMPARE(p->shown[0].kind, QStringLiteral("about"));
    QCOMPARE(p->shown[0].title, QStringLiteral("关于"));
    QCOMPARE(p->shown[0].message, QStringLiteral("<h3>Kestrune v1.0</h3><p>一款功能强大的Kestrune</p>"
                                                 "<p>支持多种重命名规则、EXIF元数据、Excel导入导出等</p>"
                                                 "<p>适用于Windows 7/8/10/11系统</p>"));
}

void TestMainWindowFrame::exit_closes_window()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    part<QAction>(&window, "action_exit")->trigger();
    // QTRY_VERIFY polls, because the window may close only after events are processed.
    QTRY_VERIFY(!window.isVisible());
}

QTEST_MAIN(TestMainWindowFrame)
#include "test_main_window_frame.moc"
