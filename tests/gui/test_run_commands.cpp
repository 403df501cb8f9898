/*
 * Qt Test suite that drives the main window's run and undo commands end to end against real
 * directories under one shared temporary folder. Each test queues answers on the window fixture's
 * scripted prompter, calls the window's commands, then checks the prompts it recorded (flattened
 * by shown_texts) and the directory listings (read by names_in). HeldRename plugs into
 * platform::set_fault_hook to pause the run's worker at one rename, so a test can act on the GUI
 * while that run is under way. Journal tests point several sessions at one journal file so they
 * share history. RenameHistory::set_program is global and must be put back after use.
 */
#include "core/fault_injection.h"
#include "core/history_journal.h"
#include "core/platform_fs.h"
#include "ui/file_table_model.h"
#include "ui/history_dialog.h"
#include "ui/run_progress.h"
#include "window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QtTest>

#include <atomic>

namespace {

/// Holds the `held`-th rename of a run until release() is called (or ten seconds have passed).
class HeldRename : public platform::FaultHook
{
public:
    // held counts renames from 1, so HeldRename(2) pauses the second rename of the run; a value of
    // zero or less never matches and nothing is held.
    explicit HeldRename(int held) : held_(held) {}
    // Every path gets no fault, so installing this hook changes nothing except the pause in
    // before_rename.
    std::optional<platform::Fault> fault_for(const platform::NativeString&) override { return std::nullopt; }
    // The counter is atomic because this runs on the run's thread while the test reads the hook
    // from the GUI thread. Only the exact held_-th call blocks; later calls pass straight through
    // because the count has moved past held_. The wait on released_ gives up after 10000 ms, so a
    // test that never releases stalls for ten seconds instead of hanging.
    void before_rename() override
    {
        // Signal first, then block, so reached() on the GUI thread returns true only once the
        // worker is already parked here.
        if (++renames_ == held_) {
            waiting_.release();
            released_.tryAcquire(1, 10000);
        }
    }
    /// Waits until the held rename has been reached, so that what happens next finds it under way.
    bool reached() { return waiting_.tryAcquire(1, 10000); }
    // If this is called before the held rename arrives, the permit is kept and that rename then
    // passes without waiting.
    void release() { released_.release(); }

private:
    // 1-based index of the rename to hold, compared against renames_ after its increment.
    const int held_;
    // Number of before_rename calls seen so far in this hook's lifetime; it is never reset, so one
    // HeldRename serves a single run.
    std::atomic<int> renames_{0};
    // Released by the worker when it reaches the held rename; acquired by reached().
    QSemaphore waiting_;
    // Released by the test through release(); acquired by the held worker.
    QSemaphore released_;
};

QStringList names_in(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Flattens each prompt to "kind|title|message", for example "information|提示|没有需要重命名的文件", and keeps
// the order, so a whole sequence of prompts can be checked with one QCOMPARE.
QStringList shown_texts(const ScriptedPrompter* prompter)
{
    QStringList texts;
    for (const ScriptedPrompter::Shown& shown : prompter->shown) {
        texts.append(shown.kind + QLatin1Char('|') + shown.title + QLatin1Char('|') + shown.message);
    }
    return texts;
}

} // namespace

// Every test builds a fresh window fixture and its own directory tree, so tests do not depend on
// the order they run in.
class TestRunCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void run_messages_data();
    void run_messages();
    void every_item_failing_leaves_nothing_to_undo();
    void confirmation_counts_what_will_run();
    void mode_switch_labels();
    void target_directory_picker();
    void disabled_coloured_buttons_look_disabled();
    void undo_after_in_place_run();
    void undo_after_copy_run();
    void second_run_after_the_first();
    void run_takes_the_names_of_the_pending_pass();
    void run_of_some_rows_lands_on_them();
    void progress_dialog_and_cancel();
    void last_report_always_reaches_the_dialog();
    void undo_follows_the_journal_across_restarts();
    void unwritable_journal_asks_before_the_run_data();
    void unwritable_journal_asks_before_the_run();
    void history_dialog_lists_and_undoes_runs();

private:
    /// A fresh directory with the given files.
    QString make_tree(const QString& name, const QStringList& files);
    // One temporary folder serves every test and data row for the object's lifetime. That is why
    // each make_tree call uses a distinct relative name.
    QTemporaryDir tree_;
};

// Creates the directory under tree_ and an empty file for each name, then returns the directory's
// path for names_in and QDir::filePath.
QString TestRunCommands::make_tree(const QString& name, const QStringList& files)
{
    const QString dir = WindowFixture::make_dir(tree_.path(), name);
    for (const QString& file : files) {
        WindowFixture::make_file(dir, file);
    }
    return dir;
}

// Save-mode index 0 is "save to new directory" and index 1 is "overwrite in place", as the
// expected confirmation texts show. with_target only matters for mode 0. Every row names a
// distinct data tag, which run_messages turns into its own directories.
void TestRunCommands::run_messages_data()
{
    QTest::addColumn<bool>("with_items");
    QTest::addColumn<bool>("with_rule");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("with_target");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("expected"); // {target} stands for the chosen target directory
    QTest::addColumn<QStringList>("disk");     // the source directory afterwards

    // Source listing when nothing ran, in names_in order.
    const QStringList untouched = {QStringLiteral("乙.txt"), QStringLiteral("甲.txt")};
    const QString confirm_in_place =
        QStringLiteral("confirm|确认重命名|保存模式: 覆盖原文件\n即将重命名 2 个文件/文件夹\n\n是否继续？");
    // With no items at all nothing is shown, although a yes answer is queued.
    QTest::newRow("空列表什么也不显示") << false << true << true << 1 << false << true << QStringList() << untouched;
    QTest::newRow("没有变化") << true << false << true << 1 << false << true
                              << QStringList{QStringLiteral("information|提示|没有需要重命名的文件")} << untouched;
    QTest::newRow("全部未勾选") << true << true << false << 1 << false << true
                                << QStringList{QStringLiteral("information|提示|没有需要重命名的文件")} << untouched;
    // Mode 0 without a target warns and stops before any confirmation is asked.
    QTest::newRow("未选择目标目录") << true << true << true << 0 << false << true
                                    << QStringList{QStringLiteral("warning|提示|请先选择目标目录")} << untouched;
    // Refusing the confirmation leaves one prompt, the disk untouched and undo off.
    QTest::newRow("拒绝确认") << true << true << true << 1 << false << false << QStringList{confirm_in_place}
                              << untouched;
    QTest::newRow("覆盖原文件完成")
        << true << true << true << 1 << false << true
        << QStringList{confirm_in_place,
                       QStringLiteral(
                           "information|完成|重命名完成！\n\n已覆盖原文件\n成功: 2 个\n失败: 0 个\n跳过: 0 个")}
        << QStringList{QStringLiteral("新_乙.txt"), QStringLiteral("新_甲.txt")};
    // A copy run leaves the source listing as it was; run_messages checks the copies in the target
    // instead.
    QTest::newRow("另存到新目录完成")
        << true << true << true << 0 << true << true
        << QStringList{QStringLiteral(
                           "confirm|确认重命名|保存模式: 另存到新目录\n即将重命名 2 个文件/文件夹\n\n是否继续？"),
                       QStringLiteral(
                           "information|完成|重命名完成！\n\n另存到: {target}\n成功: 2 个\n失败: 0 个\n跳过: 0 个")}
        << untouched;
}

void TestRunCommands::run_messages()
{
    QFETCH(bool, with_items);
    QFETCH(bool, with_rule);
    QFETCH(bool, ticked);
    QFETCH(int, mode);
    QFETCH(bool, with_target);
    QFETCH(bool, answer);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, disk);

    WindowFixture f;
    // The data tag goes into the path so each row gets its own source and target directories
    // inside the shared tree_.
    const QString dir = make_tree(QStringLiteral("消息/%1/源").arg(QString::fromUtf8(QTest::currentDataTag())),
                                  {QStringLiteral("甲.txt"), QStringLiteral("乙.txt")});
    const QString target = WindowFixture::make_dir(
        tree_.path(), QStringLiteral("消息/%1/目标").arg(QString::fromUtf8(QTest::currentDataTag())));
    if (with_items) {
        f.add_files({QDir(dir).filePath(QStringLiteral("甲.txt")), QDir(dir).filePath(QStringLiteral("乙.txt"))});
    }
    if (with_rule) {
        f.use_prefix(QStringLiteral("新_"));
    }
    if (!ticked) {
        // Unticking every item leaves rules that would change names but nothing to run.
        f.window->deselect_all();
    }
    // The mode is set before the target is picked; select_target_directory is called directly, so
    // it does not depend on the picker button's enabled state.
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(mode);
    if (with_target) {
        // The answer must be queued before the call, because the prompter hands out queued answers
        // while the dialog would be open.
        f.prompter->directory_answers.enqueue(target);
        f.window->select_target_directory();
    }
    // The confirmation answer is queued in every row; rows that stop earlier never read it, and
    // each row's fixture is new, so it does not leak.
    f.prompter->confirm_answers.enqueue(answer);
    f.window->execute_rename();

    // Fills in the target path, which is known only at run time, before comparing.
    expected.replaceInStrings(QStringLiteral("{target}"), target);
    QCOMPARE(shown_texts(f.prompter), expected);
    QCOMPARE(names_in(dir), disk);
    // Derived from the prompts: a completed run shows exactly two (the confirmation and the
    // result). For example "拒绝确认" shows one and "没有变化" shows one, so ran is false and undo must
    // stay disabled.
    const bool ran = expected.size() == 2;
    QCOMPARE(part<QPushButton>(&*f.window, "btn_undo")->isEnabled(), ran);
    // Only a completed copy run puts renamed files in the target; row 0's status and its column-4
    // text must both read as success.
    if (ran && mode == 0) {
        QCOMPARE(names_in(target), (QStringList{QStringLiteral("新_乙.txt"), QStringLiteral("新_甲.txt")}));
        QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->items().at(0).status, ItemStatus::Success);
        QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->index(0, 4).data().toString(), QStringLiteral("成功"));
    }
}

void TestRunCommands::confirmation_counts_what_will_run()
{
    WindowFixture f;
    const QString dir = make_tree(QStringLiteral("计数/源"),
                                  {QStringLiteral("甲.txt"), QStringLiteral("乙.txt"), QStringLiteral("丙.txt")});
    f.add_files({QDir(dir).filePath(QStringLiteral("甲.txt")), QDir(dir).filePath(QStringLiteral("乙.txt")),
                 QDir(dir).filePath(QStringLiteral("丙.txt"))});
    FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    // Two items typed to the same new name clash; the third is free.
    QVERIFY(model->setData(model->index(0, 2), QStringLiteral("同.txt")));
    QVERIFY(model->setData(model->index(1, 2), QStringLiteral("同.TXT")));
    QVERIFY(model->setData(model->index(2, 2), QStringLiteral("丁.txt")));
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    f.prompter->confirm_answers.enqueue(true);
    f.window->execute_rename();
    QCOMPARE(shown_texts(f.prompter).value(0),
             QStringLiteral("confirm|确认重命名|保存模式: 覆盖原文件\n即将重命名 1 个文件/文件夹\n\n是否继续？"));
    QCOMPARE(names_in(dir),
             (QStringList{QStringLiteral("丁.txt"), QStringLiteral("乙.txt"), QStringLiteral("甲.txt")}));

    // Nothing left that would run: no question at all.
    f.prompter->shown.clear();
    // Unticking the one runnable row leaves nothing to run, so only the information box appears
    // and no confirmation is asked.
    model->setData(model->index(2, 0), Qt::Unchecked, Qt::CheckStateRole);
    f.window->execute_rename();
    QCOMPARE(shown_texts(f.prompter), QStringList{QStringLiteral("information|提示|没有需要重命名的文件")});
}

void TestRunCommands::every_item_failing_leaves_nothing_to_undo()
{
    WindowFixture f;
    const QString dir = make_tree(QStringLiteral("全部失败"), {QStringLiteral("一.txt"), QStringLiteral("二.txt")});
    const QString one = QDir(dir).filePath(QStringLiteral("一.txt"));
    const QString two = QDir(dir).filePath(QStringLiteral("二.txt"));
    f.add_files({one, two});
    f.use_prefix(QStringLiteral("x"));
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    // Both items get injected faults, so every rename in the run fails.
    platform_fs::inject_fault(one, platform_fs::Fault::AccessDenied);
    platform_fs::inject_fault(two, platform_fs::Fault::InUse);
    f.prompter->confirm_answers.enqueue(true);
    f.window->execute_rename();
    // Faults are cleared straight after the run and before the checks, so a failing QCOMPARE
    // cannot leave them in place for later tests.
    platform_fs::clear_faults();

    QCOMPARE(f.prompter->shown.last().message,
             QStringLiteral("重命名完成！\n\n已覆盖原文件\n成功: 0 个\n失败: 2 个\n跳过: 0 个"));
    // No rename succeeded, so there is nothing to undo: both the button and the menu action stay
    // off.
    QVERIFY(!part<QPushButton>(&*f.window, "btn_undo")->isEnabled());
    QVERIFY(!part<QAction>(&*f.window, "action_undo")->isEnabled());
    QCOMPARE(names_in(dir), (QStringList{QStringLiteral("一.txt"), QStringLiteral("二.txt")}));
    // The failed items still stand where they were, showing why they failed.
    const FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    // A failed item keeps its original path; column 4 shows the status text and column 5 the
    // reason text.
    QCOMPARE(model->items().at(0).original_path, one);
    QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("错误"));
    QCOMPARE(model->index(0, 5).data().toString(), QStringLiteral("文件被占用，无法重命名"));
}

// Checks the target label's text and style for each save mode and target state, plus the picker
// button's enabled state.
void TestRunCommands::mode_switch_labels()
{
    WindowFixture f;
    QLabel* label = part<QLabel>(&*f.window, "target_dir_label");
    const QString grey = QStringLiteral("color: #64748B; font-size: 11px;");
    const QString red = QStringLiteral("color: #EF4444; font-size: 11px;");
    const QString green = QStringLiteral("color: #10B981; font-size: 11px;");
    // The first state is grey; after switching to mode 1 and back to mode 0, the same text turns
    // red because a target is now required.
    QCOMPARE(label->text(), QStringLiteral("未选择目录"));
    QCOMPARE(label->styleSheet(), grey);

    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    QCOMPARE(label->text(), QStringLiteral("直接覆盖"));
    QCOMPARE(label->styleSheet(), grey);
    QVERIFY(!part<QPushButton>(&*f.window, "btn_select_target_dir")->isEnabled());
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(0);
    QCOMPARE(label->text(), QStringLiteral("未选择目录"));
    QCOMPARE(label->styleSheet(), red);
    QVERIFY(part<QPushButton>(&*f.window, "btn_select_target_dir")->isEnabled());

    // The label shows only the last path component after the arrow, here 照片备份.
    const QString target = WindowFixture::make_dir(tree_.path(), QStringLiteral("标签/照片备份"));
    f.prompter->directory_answers.enqueue(target);
    part<QPushButton>(&*f.window, "btn_select_target_dir")->click();
    QCOMPARE(label->text(), QStringLiteral("→ 照片备份"));
    QCOMPARE(label->styleSheet(), green);
    // The chosen target survives a switch to mode 1 and back: the label returns to the arrow form
    // in green.
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    QCOMPARE(label->text(), QStringLiteral("直接覆盖"));
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(0);
    QCOMPARE(label->text(), QStringLiteral("→ 照片备份"));
    QCOMPARE(label->styleSheet(), green);
    QCOMPARE(f.window->target_directory, target);

    // The root of a drive has no last component.
    f.prompter->directory_answers.enqueue(QDir::rootPath());
    f.window->select_target_directory();
    QCOMPARE(label->text(), QStringLiteral("→ "));
}

void TestRunCommands::target_directory_picker()
{
    // No directory answer is queued, so the picker yields nothing: the target stays empty and the
    // label keeps its default text.
    WindowFixture f;
    f.window->select_target_directory();
    // Without a remembered directory the picker starts in the home directory.
    QCOMPARE(f.prompter->last_start_dir, QDir::homePath());
    QVERIFY(f.window->target_directory.isEmpty());
    QCOMPARE(part<QLabel>(&*f.window, "target_dir_label")->text(), QStringLiteral("未选择目录"));

    const QString target = WindowFixture::make_dir(tree_.path(), QStringLiteral("选择目标"));
    f.prompter->directory_answers.enqueue(target);
    f.window->select_target_directory();
    // A successful pick is stored under "last_target_directory" in the window's settings.
    QCOMPARE(f.window->settings.value(QStringLiteral("last_target_directory")).toString(), target);
    // Again no answer is queued: the picker now starts at the remembered directory, and the
    // earlier target is kept rather than cleared.
    f.window->select_target_directory();
    QCOMPARE(f.prompter->last_start_dir, target);
    QCOMPARE(f.window->target_directory, target);

    // A new window starts without a target, though the picker remembers where it was.
    WindowFixture g;
    // Switching to mode 1 and back makes the window rebuild the label. It must still show no
    // directory, because only the picker's start location is remembered, not the target.
    part<QComboBox>(&*g.window, "save_mode_combo")->setCurrentIndex(1);
    part<QComboBox>(&*g.window, "save_mode_combo")->setCurrentIndex(0);
    QCOMPARE(part<QLabel>(&*g.window, "target_dir_label")->text(), QStringLiteral("未选择目录"));
}

// Samples the grabbed button image at x = 8, halfway down, as an uppercase hex colour. The window
// must be shown and exposed first so that the grab reflects the applied style sheet.
void TestRunCommands::disabled_coloured_buttons_look_disabled()
{
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const auto fill = [](QWidget* button) {
        return button->grab().toImage().pixelColor(8, button->height() / 2).name().toUpper();
    };
    const QString grey = QStringLiteral("#E2E8F0");
    // With no items the execute button is disabled and must paint grey rather than its own colour.
    QCOMPARE(fill(part<QPushButton>(&*f.window, "btn_execute")), grey);
    QCOMPARE(fill(part<QPushButton>(&*f.window, "btn_select_target_dir")), QStringLiteral("#2563EB"));
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    // In mode 1 the picker button is disabled and must turn the same grey.
    QCOMPARE(fill(part<QPushButton>(&*f.window, "btn_select_target_dir")), grey);

    // Adding one file enables execute, and it switches to its coloured fill.
    f.add_files({WindowFixture::make_file(tree_.path(), QStringLiteral("按钮.txt"))});
    QCOMPARE(fill(part<QPushButton>(&*f.window, "btn_execute")), QStringLiteral("#10B981"));
}

// The run covers two files and one folder, so the undo count of 3 includes directories.
void TestRunCommands::undo_after_in_place_run()
{
    WindowFixture f;
    const QString dir =
        make_tree(QStringLiteral("撤销原地"), {QStringLiteral("第一章.txt"), QStringLiteral("第二章.txt")});
    const QString folder = WindowFixture::make_dir(dir, QStringLiteral("附录"));
    f.add_files({QDir(dir).filePath(QStringLiteral("第一章.txt")), QDir(dir).filePath(QStringLiteral("第二章.txt"))});
    f.add_folders({folder});
    f.use_prefix(QStringLiteral("书_"));
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    f.prompter->confirm_answers.enqueue(true);
    f.window->execute_rename();
    // After an in-place run each item's original_path moves to its new path, so a new preview
    // would start from the renamed names.
    QCOMPARE(names_in(dir), (QStringList{QStringLiteral("书_第一章.txt"), QStringLiteral("书_第二章.txt"),
                                         QStringLiteral("书_附录")}));
    // The items now stand at their new paths and show no change until the rules are applied again.
    const FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    QCOMPARE(model->items().at(2).original_path, QDir(dir).filePath(QStringLiteral("书_附录")));
    QCOMPARE(model->index(0, 1).data().toString(), QStringLiteral("书_第一章.txt"));
    QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("成功"));
    // Column 1 already equals the current name, so column 5 reports no change, while column 4
    // keeps the success status of the run.
    QCOMPARE(model->index(0, 5).data().toString(), QStringLiteral("文件名无变化"));
    QVERIFY(model->items().at(2).is_dir);

    part<QPushButton>(&*f.window, "btn_undo")->click();
    QCOMPARE(f.prompter->shown.last().title, QStringLiteral("撤销结果"));
    // Undo restores the old names on disk and in the model, and the rows go back to the pending
    // status.
    QCOMPARE(f.prompter->shown.last().message, QStringLiteral("成功撤销 3 个文件，失败 0 个"));
    QCOMPARE(names_in(dir),
             (QStringList{QStringLiteral("第一章.txt"), QStringLiteral("第二章.txt"), QStringLiteral("附录")}));
    QCOMPARE(model->items().at(0).original_path, QDir(dir).filePath(QStringLiteral("第一章.txt")));
    QCOMPARE(model->items().at(2).original_path, folder);
    QCOMPARE(model->index(1, 4).data().toString(), QStringLiteral("待处理"));
    // That was the only run: nothing is left, and the button and the menu entry go off.
    QVERIFY(!part<QPushButton>(&*f.window, "btn_undo")->isEnabled());
    QVERIFY(!part<QAction>(&*f.window, "action_undo")->isEnabled());
    // With the only run undone, calling undo again just reports that there is nothing to undo and
    // leaves the disk as it was.
    f.window->undo_rename();
    QCOMPARE(f.prompter->shown.last().message, QStringLiteral("没有可撤销的操作"));
    QCOMPARE(names_in(dir),
             (QStringList{QStringLiteral("第一章.txt"), QStringLiteral("第二章.txt"), QStringLiteral("附录")}));
}

// No save mode is set, so the first run uses the window's starting mode, which makes copies in the
// chosen target.
void TestRunCommands::undo_after_copy_run()
{
    WindowFixture f;
    const QString dir = make_tree(QStringLiteral("撤销复制/源"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    const QString target = WindowFixture::make_dir(tree_.path(), QStringLiteral("撤销复制/目标"));
    f.add_files({QDir(dir).filePath(QStringLiteral("a.txt")), QDir(dir).filePath(QStringLiteral("b.txt"))});
    f.use_prefix(QStringLiteral("副本_"));
    f.prompter->directory_answers.enqueue(target);
    f.window->select_target_directory();
    f.prompter->confirm_answers.enqueue(true);
    f.window->execute_rename();
    QCOMPARE(names_in(target), (QStringList{QStringLiteral("副本_a.txt"), QStringLiteral("副本_b.txt")}));
    // Copies leave the items where they are.
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->items().at(0).original_path,
             QDir(dir).filePath(QStringLiteral("a.txt")));

    // The copies go to the trash: asked first, and "否" keeps them.
    f.window->undo_rename();
    QCOMPARE(f.prompter->shown.last().kind, QStringLiteral("confirm"));
    // The question names the target with native separators, so the expected path is converted the
    // same way.
    QVERIFY2(f.prompter->shown.last().message.contains(QStringLiteral("另存到: ") + QDir::toNativeSeparators(target)),
             qPrintable(f.prompter->shown.last().message));
    QCOMPARE(names_in(target), (QStringList{QStringLiteral("副本_a.txt"), QStringLiteral("副本_b.txt")}));
    // With a yes queued the copies are removed, the target ends up empty and the sources are
    // untouched.
    f.prompter->confirm_answers.enqueue(true);
    f.window->undo_rename();
    QCOMPARE(f.prompter->shown.last().message, QStringLiteral("成功撤销 2 个文件，失败 0 个"));
    QVERIFY(names_in(target).isEmpty());
    QCOMPARE(names_in(dir), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->items().at(1).original_path,
             QDir(dir).filePath(QStringLiteral("b.txt")));
    QVERIFY(!part<QPushButton>(&*f.window, "btn_undo")->isEnabled());
}

void TestRunCommands::second_run_after_the_first()
{
    WindowFixture f;
    const QString dir = make_tree(QStringLiteral("两次"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    f.add_files({QDir(dir).filePath(QStringLiteral("a.txt")), QDir(dir).filePath(QStringLiteral("b.txt"))});
    f.use_prefix(QStringLiteral("x"));
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    // Two answers are queued: the first run uses one and the second run uses the other.
    f.prompter->confirm_answers << true << true;
    f.window->execute_rename();
    QCOMPARE(names_in(dir), (QStringList{QStringLiteral("xa.txt"), QStringLiteral("xb.txt")}));

    // The next pass applies the rules to the renamed items, and the run finds every one of them.
    f.window->update_preview();
    QVERIFY(f.settle());
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->items().at(0).new_name, QStringLiteral("xxa.txt"));
    f.window->execute_rename();
    QCOMPARE(f.prompter->shown.last().message,
             QStringLiteral("重命名完成！\n\n已覆盖原文件\n成功: 2 个\n失败: 0 个\n跳过: 0 个"));
    QCOMPARE(names_in(dir), (QStringList{QStringLiteral("xxa.txt"), QStringLiteral("xxb.txt")}));
}

void TestRunCommands::run_takes_the_names_of_the_pending_pass()
{
    WindowFixture f;
    const QString dir = make_tree(QStringLiteral("等预览"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    f.add_files({QDir(dir).filePath(QStringLiteral("a.txt")), QDir(dir).filePath(QStringLiteral("b.txt"))});
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    // Lets the first preview finish so that the only pending pass is the one started by the rule
    // change below.
    QVERIFY(f.settle());
    // The rule changes and the run is asked for at once, before any pass has made the new names.
    BasicRulesTab* tab = part<BasicRulesTab>(&*f.window, "basic_rules_tab");
    tab->txt_prefix->setText(QStringLiteral("新_"));
    tab->chk_prefix_suffix->setChecked(true);
    const FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    // The model is marked stale and still holds the old name, so execute_rename has to wait for
    // the new pass. Otherwise the confirmation would count nothing and no file would change.
    QVERIFY(model->is_stale());
    QCOMPARE(model->items().at(0).new_name, QStringLiteral("a.txt"));
    f.prompter->confirm_answers.enqueue(true);
    f.window->execute_rename();
    QCOMPARE(shown_texts(f.prompter).value(0),
             QStringLiteral("confirm|确认重命名|保存模式: 覆盖原文件\n即将重命名 2 个文件/文件夹\n\n是否继续？"));
    QCOMPARE(names_in(dir), (QStringList{QStringLiteral("新_a.txt"), QStringLiteral("新_b.txt")}));
}

void TestRunCommands::run_of_some_rows_lands_on_them()
{
    WindowFixture f;
    const QStringList files{QStringLiteral("甲.txt"), QStringLiteral("乙.txt"), QStringLiteral("丙.txt"),
                            QStringLiteral("丁.txt")};
    const QString dir = make_tree(QStringLiteral("部分"), files);
    QStringList paths;
    for (const QString& file : files) {
        paths.append(QDir(dir).filePath(file));
    }
    f.add_files(paths);
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    QVERIFY(f.settle());
    // A rule changes, and rows are unticked while its pass is under way: the run takes the pass
    // that follows the ticks, over the ticked rows alone.
    BasicRulesTab* tab = part<BasicRulesTab>(&*f.window, "basic_rules_tab");
    // The rule change starts a pass, and the unticking happens while that pass is still pending.
    tab->txt_prefix->setText(QStringLiteral("新_"));
    tab->chk_prefix_suffix->setChecked(true);
    FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    // Unticks rows 1 and 3 (乙.txt and 丁.txt), leaving rows 0 and 2 to run.
    model->toggle_selected({1});
    model->toggle_selected({3});
    f.prompter->confirm_answers.enqueue(true);
    f.window->execute_rename();
    // Only the ticked rows are renamed on disk.
    QCOMPARE(names_in(dir), (QStringList{QStringLiteral("丁.txt"), QStringLiteral("乙.txt"),
                                         QStringLiteral("新_丙.txt"), QStringLiteral("新_甲.txt")}));
    QStringList rows;
    for (const FileItem& item : model->items()) {
        // Each row becomes "original|new|status", with the status as its integer value.
        rows.append(QStringLiteral("%1|%2|%3").arg(item.original_name, item.new_name).arg(int(item.status)));
    }
    const QString success = QString::number(int(ItemStatus::Success));
    const QString pending = QString::number(int(ItemStatus::Pending));
    // Renamed rows now have an original name equal to their new name; unticked rows still show the
    // computed new name but stay pending.
    QCOMPARE(
        rows,
        (QStringList{QStringLiteral("新_甲.txt|新_甲.txt|") + success, QStringLiteral("乙.txt|新_乙.txt|") + pending,
                     QStringLiteral("新_丙.txt|新_丙.txt|") + success, QStringLiteral("丁.txt|新_丁.txt|") + pending}));
}

void TestRunCommands::progress_dialog_and_cancel()
{
    WindowFixture f;
    QStringList files;
    for (int i = 0; i < 12; ++i) {
        // Two-digit, zero-padded names (照片00.jpg to 照片11.jpg) keep the files in a fixed order.
        files.append(QStringLiteral("照片%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    }
    const QString dir = make_tree(QStringLiteral("取消"), files);
    QStringList paths;
    for (const QString& file : files) {
        paths.append(QDir(dir).filePath(file));
    }
    f.add_files(paths);
    f.use_prefix(QStringLiteral("新"));
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    f.prompter->confirm_answers.enqueue(true);

    // The run goes on its own thread: its second rename waits until the first report has reached
    // the window and "取消" has been pressed there.
    HeldRename hold(2);
    platform::set_fault_hook(&hold);
    QString seen;
    // run_progress is received on the GUI thread. Acting only on the report for item 1 means the
    // dialog is checked and cancelled exactly once, while the worker is parked before its second
    // rename.
    connect(f.window.get(), &MainWindow::run_progress, this, [&](int current, int total) {
        if (current != 1) {
            return;
        }
        auto* dialog = f.window->findChild<QProgressDialog*>(QStringLiteral("run_progress_dialog"));
        if (!dialog) {
            return;
        }
        auto* cancel = dialog->findChild<QPushButton*>();
        // Confirms the worker really is held, so the cancel lands while the second item is under
        // way.
        QVERIFY(hold.reached());
        // Records title, label, cancel text, the dialog's maximum, the reported total and whether
        // the dialog is window-modal (1).
        seen = QStringLiteral("%1|%2|%3|%4|%5|%6")
                   .arg(dialog->windowTitle(), dialog->labelText(), cancel ? cancel->text() : QString(),
                        QString::number(dialog->maximum()), QString::number(total),
                        QString::number(dialog->windowModality() == Qt::WindowModal));
        if (cancel) {
            cancel->click();
        }
        // Releasing after the click lets the held second rename finish, so the run stops with two
        // items done.
        hold.release();
    });
    f.window->execute_rename();
    // Removed as soon as the run returns, so no later rename reaches this stack object.
    platform::set_fault_hook(nullptr);
    QCOMPARE(seen, QStringLiteral("处理中|正在重命名...|取消|12|12|1"));
    // The run stops after the item under way when the cancel came; the result box counts what was done.
    QCOMPARE(f.prompter->shown.last().message,
             QStringLiteral("重命名完成！\n\n已覆盖原文件\n成功: 2 个\n失败: 0 个\n跳过: 0 个"));
    // Exactly two of the twelve files carry the prefix; the other ten were never reached.
    QCOMPARE(names_in(dir).filter(QStringLiteral("新")).size(), 2);
    // The progress dialog is gone once the run has ended.
    QVERIFY(!f.window->findChild<QProgressDialog*>(QStringLiteral("run_progress_dialog")));
}

void TestRunCommands::last_report_always_reaches_the_dialog()
{
    QWidget parent;
    bool cancelled = false;
    // 500 is the maximum; the callback only records that cancel was requested.
    RunProgress progress(&parent, 500, [&cancelled] { cancelled = true; });
    for (int current = 1; current <= 500; ++current) {
        // One report for every step; whatever happens to the reports in between, the last one must
        // leave the value at the maximum.
        progress.report(current, 500);
    }
    QCOMPARE(progress.dialog()->value(), 500);
    QCOMPARE(progress.dialog()->maximum(), 500);
    QVERIFY(!cancelled);
    // Emitting the dialog's canceled signal by hand must reach the callback passed to RunProgress.
    Q_EMIT progress.dialog()->canceled();
    QVERIFY(cancelled);
}

void TestRunCommands::undo_follows_the_journal_across_restarts()
{
    // The journal lives in tree_, so it outlives the windows created and destroyed in this test.
    const QString journal = tree_.filePath(QStringLiteral("重启/journal"));
    const QString dir = make_tree(QStringLiteral("重启/文件"), {QStringLiteral("甲.txt"), QStringLiteral("乙.txt")});
    {
        // An earlier session renames in place and ends.
        WindowFixture first;
        first.window->session().history().use_journal(journal);
        first.add_files({QDir(dir).filePath(QStringLiteral("甲.txt"))});
        first.use_prefix(QStringLiteral("旧_"));
        part<QComboBox>(&*first.window, "save_mode_combo")->setCurrentIndex(1);
        first.prompter->confirm_answers.enqueue(true);
        first.window->execute_rename();
        QVERIFY(part<QPushButton>(&*first.window, "btn_undo")->isEnabled());
    }
    {
        // kestrune-cli (standing in: a history marked as the command line's) renames meanwhile.
        RenameHistory::set_program(RunProgram::CommandLine);
        RenameEngine command_line;
        command_line.history.use_journal(journal);
        FileItemList items{FileItem(QDir(dir).filePath(QStringLiteral("乙.txt")), QStringLiteral("乙.txt"),
                                    QStringLiteral("命令_乙.txt"))};
        // This run is appended after the first session's, so it is the newest entry in the
        // journal.
        QCOMPARE(command_line.execute_rename(items).success, 1);
        RenameHistory::set_program(RunProgram::Window);
    }

    WindowFixture f;
    // The fixture's own journal has no runs yet.
    QVERIFY(!part<QPushButton>(&*f.window, "btn_undo")->isEnabled()); // its default journal is empty
    f.window->session().history().use_journal(journal);
    // The journal switch alone does not enable undo here; the activation event makes the window
    // re-read history and turn the button and the action on.
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(f.window.get(), &activate);
    QVERIFY(part<QPushButton>(&*f.window, "btn_undo")->isEnabled());
    QVERIFY(part<QAction>(&*f.window, "action_undo")->isEnabled());

    // Not this session's run: asked first, naming it; "否" (the default) changes nothing.
    part<QAction>(&*f.window, "action_undo")->trigger();
    QCOMPARE(f.prompter->shown.last().kind, QStringLiteral("confirm"));
    QCOMPARE(f.prompter->shown.last().title, QStringLiteral("确认撤销"));
    const QString question = f.prompter->shown.last().message;
    QVERIFY2(question.contains(QStringLiteral("程序: kestrune-cli")), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("项目: 1 个 (成功 1，失败 0，跳过 0)")), qPrintable(question));
    QVERIFY2(question.contains(QStringLiteral("保存模式: 覆盖原文件")), qPrintable(question));
    // The time is checked only against its format, because it depends on when the run happened.
    QVERIFY2(question.contains(QRegularExpression(QStringLiteral("时间: \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}"))),
             qPrintable(question));
    QVERIFY(QFileInfo::exists(QDir(dir).filePath(QStringLiteral("命令_乙.txt"))));

    // Two yes answers: one for the command-line run and one for the earlier session's run, which
    // also belongs to another session and so also asks.
    f.prompter->confirm_answers << true << true;
    f.window->undo_rename();
    QCOMPARE(f.prompter->shown.last().message, QStringLiteral("成功撤销 1 个文件，失败 0 个"));
    QVERIFY(QFileInfo::exists(QDir(dir).filePath(QStringLiteral("乙.txt"))));
    QVERIFY(part<QPushButton>(&*f.window, "btn_undo")->isEnabled()); // the earlier session's run is still there
    f.window->undo_rename();
    // The question sits just before the result message and names the program of the earlier
    // session's window.
    QVERIFY(f.prompter->shown.at(f.prompter->shown.size() - 2).message.contains(QStringLiteral("程序: 窗口")));
    QCOMPARE(f.prompter->shown.last().message, QStringLiteral("成功撤销 1 个文件，失败 0 个"));
    QCOMPARE(names_in(dir), (QStringList{QStringLiteral("乙.txt"), QStringLiteral("甲.txt")}));
    // Both journal runs are undone, so undo turns off again.
    QVERIFY(!part<QPushButton>(&*f.window, "btn_undo")->isEnabled());
    QVERIFY(!part<QAction>(&*f.window, "action_undo")->isEnabled());

    // This session's own in-place run is undone without a question.
    f.add_files({QDir(dir).filePath(QStringLiteral("甲.txt"))});
    f.use_prefix(QStringLiteral("新_"));
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    f.prompter->confirm_answers.enqueue(true);
    f.window->execute_rename();
    QVERIFY(part<QPushButton>(&*f.window, "btn_undo")->isEnabled());
    const int shown = f.prompter->shown.size();
    f.window->undo_rename();
    // The session's own in-place run adds only the result box, with no confirmation before it.
    QCOMPARE(f.prompter->shown.size(), shown + 1);
    QCOMPARE(f.prompter->shown.last().message, QStringLiteral("成功撤销 1 个文件，失败 0 个"));
}

void TestRunCommands::unwritable_journal_asks_before_the_run_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("否") << false;
    QTest::newRow("是") << true;
}

void TestRunCommands::unwritable_journal_asks_before_the_run()
{
    QFETCH(bool, answer);
    WindowFixture f;
    // 不是目录 is created by make_tree as a plain file, so the journal's folder path runs through a
    // file and cannot be created.
    const QString dir = make_tree(answer ? QStringLiteral("无记录是") : QStringLiteral("无记录否"),
                                  {QStringLiteral("甲.txt"), QStringLiteral("不是目录")});
    // The journal's folder would be below a file, which stops root too.
    f.window->session().history().use_journal(QDir(dir).filePath(QStringLiteral("不是目录/journal")));
    f.add_files({QDir(dir).filePath(QStringLiteral("甲.txt"))});
    f.use_prefix(QStringLiteral("新_"));
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    // First answer: the run confirmation. Second answer: the question about the journal that
    // cannot be written.
    f.prompter->confirm_answers << true << answer;
    f.window->execute_rename();
    QCOMPARE(f.prompter->shown.at(1).kind, QStringLiteral("confirm"));
    QCOMPARE(f.prompter->shown.at(1).message, QStringLiteral("无法写入撤销记录，本次操作将无法撤销。是否继续？"));
    // "否" stops after the second prompt and nothing is renamed; "是" runs and shows the result as a
    // third prompt.
    QCOMPARE(f.prompter->shown.size(), answer ? 3 : 2);
    QCOMPARE(names_in(dir).contains(QStringLiteral("新_甲.txt")), answer);
}

void TestRunCommands::history_dialog_lists_and_undoes_runs()
{
    WindowFixture f;
    f.window->session().history().use_journal(tree_.filePath(QStringLiteral("历史/journal")));
    const QString dir = make_tree(QStringLiteral("历史/源"), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    const QString target = WindowFixture::make_dir(tree_.path(), QStringLiteral("历史/目标"));
    f.add_files({QDir(dir).filePath(QStringLiteral("a.txt")), QDir(dir).filePath(QStringLiteral("b.txt"))});
    f.use_prefix(QStringLiteral("x"));
    f.prompter->directory_answers.enqueue(target);
    f.window->select_target_directory();
    f.prompter->confirm_answers.enqueue(true);
    // The combo is untouched, so this first run makes copies in the target.
    f.window->execute_rename(); // copies
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    f.prompter->confirm_answers.enqueue(true);
    // The second run renames in place and becomes the newest history entry.
    f.window->execute_rename(); // in place

    // Reads each row's cells from column_program up to column_count, not including it, joined with
    // '|'.
    const auto rows = [](const HistoryDialog& dialog) {
        QStringList out;
        for (int row = 0; row < dialog.history_table->rowCount(); ++row) {
            QStringList cells;
            for (int column = HistoryDialog::column_program; column < HistoryDialog::column_count; ++column) {
                cells.append(dialog.history_table->item(row, column)->text());
            }
            out.append(cells.join(QLatin1Char('|')));
        }
        return out;
    };
    const QString native_target = QDir::toNativeSeparators(target);
    QStringList seen_before;
    QStringList seen_after;
    // The script runs while the history dialog is open; the prompter takes it from its queue when
    // the dialog is shown.
    f.prompter->history_dialog_scripts.enqueue([&](HistoryDialog& dialog) {
        seen_before = rows(dialog);
        QVERIFY(dialog.btn_undo_run->isEnabled());
        dialog.btn_undo_run->click(); // this session's in-place run: no question
        seen_after = rows(dialog);
    });
    QAction* history = f.window->findChild<QAction*>(QStringLiteral("action_history"));
    QVERIFY(history);
    QCOMPARE(history->text(), QStringLiteral("操作历史..."));
    history->trigger();
    // Rows are newest first, so the in-place run comes first and its target cell is empty.
    QCOMPARE(seen_before,
             (QStringList{QStringLiteral("窗口|覆盖原文件||2|0|0|可撤销"),
                          QStringLiteral("窗口|另存到新目录|") + native_target + QStringLiteral("|2|0|0|可撤销")}));
    QCOMPARE(seen_after,
             (QStringList{QStringLiteral("窗口|覆盖原文件||2|0|0|已撤销"),
                          QStringLiteral("窗口|另存到新目录|") + native_target + QStringLiteral("|2|0|0|可撤销")}));
    // Undoing the in-place run restores the sources; the copy run is still undoable, so the main
    // undo button stays on.
    QCOMPARE(names_in(dir), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    QVERIFY(part<QPushButton>(&*f.window, "btn_undo")->isEnabled());

    // The copy run is next, newest first only; it asks, and "是" sends the copies to the trash.
    f.prompter->history_dialog_scripts.enqueue([&](HistoryDialog& dialog) {
        // Queued inside the script, because the question about the copy run is asked only when the
        // button is clicked.
        f.prompter->confirm_answers.enqueue(true);
        dialog.btn_undo_run->click();
        seen_after = rows(dialog);
        // Both runs are now undone, so the dialog's undo button turns off.
        QVERIFY(!dialog.btn_undo_run->isEnabled());
    });
    history->trigger();
    // The confirmation is the second-to-last prompt, shown before the result message.
    QCOMPARE(f.prompter->shown.at(f.prompter->shown.size() - 2).kind, QStringLiteral("confirm"));
    QCOMPARE(seen_after.last(), QStringLiteral("窗口|另存到新目录|") + native_target + QStringLiteral("|2|0|0|已撤销"));
    QVERIFY(names_in(target).isEmpty());
    QVERIFY(!part<QPushButton>(&*f.window, "btn_undo")->isEnabled());
}

QTEST_MAIN(TestRunCommands)
#include "test_run_commands.moc"
