/*
 * Drives a MainWindow through WindowFixture to check the work a user keeps: saving and opening
 * rule presets, reading them in the command-line tool, rejecting bad files, the recent-preset list
 * and its stored copy, the last session's rules, where file choosers start, and opening the window
 * on paths. The fixture's prompter stands in for every dialog: tests queue answers (save_answers,
 * file_answers, directory_answers, folder_dialog_scripts) before the call that asks, and read back
 * the messages it was shown and the start folder of the last chooser. A call made with no queued
 * answer acts as a cancelled dialog. The first window moves per-user data into a temporary folder,
 * and the tests rely on this when they write and delete the last-rules file.
 */
#include "core/rule_preset.h"
#include "ui/advanced_rules_tab.h"
#include "ui/basic_rules_tab.h"
#include "ui/exif_rules_tab.h"
#include "ui/file_table_model.h"
#include "window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

// QVERIFY returns only from this helper, so a failed open is still recorded but the calling test
// goes on.
void write_text(const QString& path, const QByteArray& text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

/// The rule set the window would run with now.
RenameRules window_rules(MainWindow& window)
{
    // Pushes the current control values into the session first, so the rules returned are those
    // the controls show now.
    window.update_rules_from_ui();
    return window.session().rules();
}

/// Sets a little of everything, as a user building a preset would.
void set_up_rules(MainWindow& window)
{
    // Combo indices are positions in each control's list. The values differ from a fresh window's,
    // so a round trip through a file is checked on all three tabs.
    BasicRulesTab* basic = part<BasicRulesTab>(&window, "basic_rules_tab");
    basic->chk_replace->setChecked(true);
    basic->txt_find->setText(QStringLiteral("IMG_"));
    basic->txt_replace->setText(QStringLiteral("照片_"));
    basic->prefix_position_combo->setCurrentIndex(1);
    basic->delete_type_combo->setCurrentIndex(1);
    basic->spin_delete_count->setValue(4);
    basic->case_type_combo->setCurrentIndex(3);
    basic->num_direction_combo->setCurrentIndex(1);
    AdvancedRulesTab* advanced = part<AdvancedRulesTab>(&window, "advanced_rules_tab");
    advanced->chk_numbering->setChecked(true);
    advanced->spin_start_number->setValue(-5);
    advanced->spin_padding->setValue(4);
    advanced->number_position_combo->setCurrentIndex(1);
    advanced->datetime_source_combo->setCurrentIndex(2);
    advanced->chk_include_time->setChecked(true);
    advanced->time_format_edit->setText(QStringLiteral("%H时%M分"));
    advanced->chk_swap->setChecked(true);
    advanced->txt_swap_separator->setText(QStringLiteral("~"));
    ExifRulesTab* exif = part<ExifRulesTab>(&window, "exif_rules_tab");
    exif->exif_available_list->setCurrentRow(6); // custom
    exif->_on_add_exif_field();
    exif->exif_custom_name_edit->setText(QStringLiteral("春游"));
    exif->exif_date_format_combo->setCurrentIndex(4);
    exif->exif_date_format_edit->setText(QStringLiteral("%y.%m"));
    exif->exif_separator_combo->setCurrentIndex(2);
    exif->chk_png->setChecked(false);
}

} // namespace

class TestKeptWork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void preset_round_trip_through_the_file();
    void saved_preset_runs_in_the_cli();
    void cli_preset_opens_in_the_window();
    void bad_presets_change_nothing_data();
    void bad_presets_change_nothing();
    void recent_presets_keep_five();
    void missing_recent_preset_leaves_the_list();
    void last_rules_are_offered_not_loaded();
    void choosers_start_where_the_user_was();
    void opened_on_paths_data();
    void opened_on_paths();
};

void TestKeptWork::initTestCase()
{
    // The first window moves the per-user data folder into a temporary one.
    WindowFixture first;
    // Checked once so that later tests writing or deleting the last-rules file stay inside the
    // test's data folder.
    QVERIFY(MainWindow::last_rules_path().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

void TestKeptWork::preset_round_trip_through_the_file()
{
    QTemporaryDir dir;
    // Given without an extension: the save adds ".json", as the status text and the path read back
    // below show.
    const QString path = dir.filePath(QStringLiteral("我的规则"));
    RenameRules saved;
    {
        WindowFixture f;
        set_up_rules(*f.window);
        saved = window_rules(*f.window);
        f.prompter->save_answers.enqueue(path);
        f.window->save_rules();
        QCOMPARE(f.status_text(), QStringLiteral("已保存规则: 我的规则.json"));
    }
    // Read back with rule_preset::load, outside any window; an empty first_difference means the
    // rule sets match.
    const RulePresetResult read = rule_preset::load(path + QStringLiteral(".json"));
    QVERIFY2(read.success, qPrintable(read.message));
    QCOMPARE(rule_preset::first_difference(read.rules, saved), QString());

    WindowFixture fresh;
    // A fresh window starts with different rules, so the match after open_rules can only come from
    // the file.
    QVERIFY(rule_preset::first_difference(window_rules(*fresh.window), saved) != QString());
    fresh.prompter->file_answers.enqueue(path + QStringLiteral(".json"));
    fresh.window->open_rules();
    QCOMPARE(rule_preset::first_difference(window_rules(*fresh.window), saved), QString());
    // The controls show the file, not just the rule set behind them.
    QCOMPARE(part<BasicRulesTab>(&*fresh.window, "basic_rules_tab")->prefix_position_combo->currentIndex(), 1);
    QCOMPARE(part<ExifRulesTab>(&*fresh.window, "exif_rules_tab")->exif_date_format_combo->currentIndex(), 4);
    // isVisibleTo works on a window that is never shown, so this checks that the custom
    // date-format field is revealed by combo index 4.
    QVERIFY(part<ExifRulesTab>(&*fresh.window, "exif_rules_tab")
                ->exif_date_format_edit->isVisibleTo(part<ExifRulesTab>(&*fresh.window, "exif_rules_tab")));
    QCOMPARE(part<ExifRulesTab>(&*fresh.window, "exif_rules_tab")->exif_selected_list->count(), 3);
    QVERIFY(part<AdvancedRulesTab>(&*fresh.window, "advanced_rules_tab")->time_format_edit->isEnabled());
    QCOMPARE(fresh.status_text(), QStringLiteral("已打开规则: 我的规则.json"));
}

void TestKeptWork::saved_preset_runs_in_the_cli()
{
    QTemporaryDir tree;
    QStringList paths;
    for (const QString& name :
         {QStringLiteral("IMG_0001.JPG"), QStringLiteral("IMG_0002.jpg"), QStringLiteral("第三章 IMG.txt")}) {
        paths << WindowFixture::make_file(tree.path(), name);
    }
    const QString preset = tree.filePath(QStringLiteral("规则.json"));
    WindowFixture f;
    f.add_files(paths);
    BasicRulesTab* basic = part<BasicRulesTab>(&*f.window, "basic_rules_tab");
    basic->txt_find->setText(QStringLiteral("IMG_"));
    basic->txt_replace->setText(QStringLiteral("照片_"));
    basic->chk_replace->setChecked(true);
    basic->chk_chinese_number->setChecked(true);
    part<AdvancedRulesTab>(&*f.window, "advanced_rules_tab")->chk_numbering->setChecked(true);
    part<AdvancedRulesTab>(&*f.window, "advanced_rules_tab")->spin_padding->setValue(2);
    f.window->update_preview();
    QVERIFY(f.settle());
    f.prompter->save_answers.enqueue(preset);
    f.window->save_rules();

    // The tool is found through KESTRUNE_BUILD_DIR; the check that it exists and can run turns a
    // wrong path into a clear failure.
    const QString cli = QDir(qEnvironmentVariable("KESTRUNE_BUILD_DIR")).filePath(QStringLiteral("cli/kestrune-cli"));
    QVERIFY2(QFileInfo(cli).isExecutable(), qPrintable(cli));
    QProcess process;
    process.start(cli,
                  QStringList{QStringLiteral("preview"), QStringLiteral("--json"), QStringLiteral("--rules"), preset} +
                      paths);
    // Waits up to 60 seconds for the tool to finish.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    const QJsonArray listed = QJsonDocument::fromJson(process.readAllStandardOutput()).array();
    // One JSON entry per path in the same order, and each new_name must equal the window's preview
    // for that row.
    QCOMPARE(listed.size(), paths.size());
    for (int k = 0; k < paths.size(); ++k) {
        QCOMPARE(listed.at(k).toObject().value(QStringLiteral("new_name")).toString(),
                 part<FileTableModel>(&*f.window, "file_model")->get_item(k)->new_name);
    }
    // "IMG" here has no underscore, so the replace leaves it alone, the Chinese-number option
    // turns "三" into "3", and numbering with padding 2 gives "03" for the third file.
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->get_item(2)->new_name, QStringLiteral("03_第3章 IMG.txt"));
}

void TestKeptWork::cli_preset_opens_in_the_window()
{
    // Written by hand for the command line: absent members and fields keep the record defaults.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cli.json"));
    // The file gives only some fields of three rules; the checks below show which values the form
    // takes from the file and which from the record defaults.
    write_text(path, R"({"replace": {"enabled": true, "find_text": "IMG_", "replace_text": "照片_"},
                        "numbering": {"enabled": true, "padding": 4, "use_existing_order": false},
                        "exif": {"field_order": ["camera", "date"], "separator": "-"}})");
    WindowFixture f;
    QVERIFY(f.window->open_rules_file(path));
    BasicRulesTab* basic = part<BasicRulesTab>(&*f.window, "basic_rules_tab");
    QVERIFY(basic->chk_replace->isChecked());
    QCOMPARE(basic->txt_find->text(), QStringLiteral("IMG_"));
    QVERIFY(basic->chk_case_sensitive->isChecked()); // the record's default, not the form's
    QCOMPARE(part<AdvancedRulesTab>(&*f.window, "advanced_rules_tab")->spin_padding->value(), 4);
    QCOMPARE(part<AdvancedRulesTab>(&*f.window, "advanced_rules_tab")->datetime_source_combo->currentIndex(),
             1); // "modified"
    QCOMPARE(part<ExifRulesTab>(&*f.window, "exif_rules_tab")->field_order(),
             QStringList({QStringLiteral("camera"), QStringLiteral("date")}));
    // The file's "-" separator selects combo entry 1.
    QCOMPARE(part<ExifRulesTab>(&*f.window, "exif_rules_tab")->exif_separator_combo->currentIndex(), 1);
    const RenameRules rules = window_rules(*f.window);
    // A setting that no control holds stays as the file gave it.
    QVERIFY(!rules.numbering.use_existing_order);
    QCOMPARE(rules.replace.replace_text, QStringLiteral("照片_"));
    // Opening a file by path also puts it on the recent list.
    QCOMPARE(f.window->recent_rules_files(), QStringList{path});
}

void TestKeptWork::bad_presets_change_nothing_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("key");
    // Each row is a file that must be refused and the part of it that the warning must name: a
    // wrong type, an unknown rule or field, a value out of range, broken JSON, or a value the
    // window's controls cannot show.
    QTest::newRow("类型错误") << QByteArray(R"({"replace": {"enabled": "yes"}})") << QStringLiteral("replace.enabled");
    QTest::newRow("未知规则") << QByteArray(R"({"replcae": {}})") << QStringLiteral("replcae");
    QTest::newRow("未知字段") << QByteArray(R"({"swap": {"separtor": "-"}})") << QStringLiteral("swap.separtor");
    QTest::newRow("超出范围") << QByteArray(R"({"numbering": {"padding": 11}})") << QStringLiteral("numbering.padding");
    QTest::newRow("不是JSON") << QByteArray("{\"replace\": ") << QStringLiteral("JSON");
    QTest::newRow("窗口没有的分隔符") << QByteArray(R"({"exif": {"enabled": true, "separator": "~"}})")
                                      << QStringLiteral("exif.separator");
    QTest::newRow("窗口没有的删除字数")
        << QByteArray(R"({"delete": {"enabled": true, "delete_type": "position", "char_count": 0}})")
        << QStringLiteral("delete.char_count");
}

void TestKeptWork::bad_presets_change_nothing()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, key);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bad.json"));
    write_text(path, json);
    WindowFixture f;
    // State is moved away from the defaults first, so a failed open that reset the form would be
    // caught.
    part<BasicRulesTab>(&*f.window, "basic_rules_tab")->txt_find->setText(QStringLiteral("旧"));
    part<AdvancedRulesTab>(&*f.window, "advanced_rules_tab")->chk_swap->setChecked(true);
    const RenameRules before = window_rules(*f.window);
    const QString exif_sample = part<ExifRulesTab>(&*f.window, "exif_rules_tab")->exif_preview_label->text();

    // The open must fail with one warning that names the key and says the rules were not changed.
    QVERIFY(!f.window->open_rules_file(path));
    QCOMPARE(f.prompter->shown.size(), 1);
    QCOMPARE(f.prompter->shown.first().kind, QStringLiteral("warning"));
    QVERIFY2(f.prompter->shown.first().message.contains(key), qPrintable(f.prompter->shown.first().message));
    QVERIFY(f.prompter->shown.first().message.contains(QStringLiteral("规则未改变")));
    QCOMPARE(rule_preset::first_difference(window_rules(*f.window), before), QString());
    QCOMPARE(part<BasicRulesTab>(&*f.window, "basic_rules_tab")->txt_find->text(), QStringLiteral("旧"));
    // The EXIF sample text must be unchanged too, so nothing from the bad file reached that tab.
    QCOMPARE(part<ExifRulesTab>(&*f.window, "exif_rules_tab")->exif_preview_label->text(), exif_sample);
    // A file that failed to open is not added to the recent list.
    QVERIFY(f.window->recent_rules_files().isEmpty());
}

void TestKeptWork::recent_presets_keep_five()
{
    QTemporaryDir dir;
    WindowFixture f;
    QStringList saved;
    for (int k = 1; k <= 6; ++k) {
        saved << dir.filePath(QStringLiteral("规则%1.json").arg(k));
        f.prompter->save_answers.enqueue(saved.last());
        f.window->save_rules();
    }
    // Opening an older one moves it to the top.
    QVERIFY(f.window->open_rules_file(saved.at(2)));
    // After six saves the list is 6, 5, 4, 3, 2 (indices 5 to 1), the oldest save dropped; opening
    // index 2 lifts it to the top, giving 2, 5, 4, 3, 1.
    const QStringList expected = {saved.at(2), saved.at(5), saved.at(4), saved.at(3), saved.at(1)};
    QCOMPARE(f.window->recent_rules_files(), expected);

    QMenu* menu = part<QMenu>(&*f.window, "recent_rules_menu");
    QStringList listed;
    for (QAction* action : menu->actions()) {
        // Only actions that carry a path in their data are recent entries; separators and other
        // actions are skipped.
        if (!action->isSeparator() && action->data().isValid()) {
            listed << action->data().toString();
        }
    }
    QCOMPARE(listed, expected);

    // The list outlives the window.
    QCOMPARE(QSettings(QStringLiteral("Kestrune"), QStringLiteral("Settings"))
                 .value(QStringLiteral("recent_rule_files"))
                 .toStringList(),
             expected);
}

void TestKeptWork::missing_recent_preset_leaves_the_list()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("将被删除.json"));
    WindowFixture f;
    f.prompter->save_answers.enqueue(path);
    f.window->save_rules();
    // The file is deleted after saving, so triggering its menu entry must warn and drop it from
    // the list.
    QVERIFY(QFile::remove(path));
    QAction* entry = nullptr;
    for (QAction* action : part<QMenu>(&*f.window, "recent_rules_menu")->actions()) {
        if (action->data().toString() == path) {
            entry = action;
        }
    }
    QVERIFY(entry);
    entry->trigger();
    QCOMPARE(f.prompter->shown.size(), 1);
    QCOMPARE(f.prompter->shown.first().kind, QStringLiteral("warning"));
    QVERIFY(f.window->recent_rules_files().isEmpty());
}

void TestKeptWork::last_rules_are_offered_not_loaded()
{
    // Removed first, so the first window sees no last rules and its menu holds one disabled
    // placeholder.
    QFile::remove(MainWindow::last_rules_path());
    {
        WindowFixture f;
        QCOMPARE(part<QMenu>(&*f.window, "recent_rules_menu")->actions().size(), 1);
        QVERIFY(!part<QMenu>(&*f.window, "recent_rules_menu")->actions().first()->isEnabled());
        part<BasicRulesTab>(&*f.window, "basic_rules_tab")->txt_prefix->setText(QStringLiteral("上次_"));
        part<BasicRulesTab>(&*f.window, "basic_rules_tab")->chk_prefix_suffix->setChecked(true);
        f.window->show();
        // Closing the shown window is what writes the last-rules file checked next.
        QVERIFY(f.window->close());
    }
    QVERIFY(QFileInfo::exists(MainWindow::last_rules_path()));

    WindowFixture f;
    // The next window starts with empty controls and only offers the last rules as the first menu
    // entry.
    QVERIFY(part<BasicRulesTab>(&*f.window, "basic_rules_tab")->txt_prefix->text().isEmpty());
    QAction* first = part<QMenu>(&*f.window, "recent_rules_menu")->actions().value(0);
    QVERIFY(first);
    QCOMPARE(first->text(), QStringLiteral("上次的规则"));
    first->trigger();
    QCOMPARE(part<BasicRulesTab>(&*f.window, "basic_rules_tab")->txt_prefix->text(), QStringLiteral("上次_"));
    QVERIFY(part<BasicRulesTab>(&*f.window, "basic_rules_tab")->chk_prefix_suffix->isChecked());
    QCOMPARE(f.status_text(), QStringLiteral("已打开上次的规则"));
    // The last session's file is not a recent file of its own.
    QVERIFY(f.window->recent_rules_files().isEmpty());
    // Removed again so later tests start without last rules.
    QFile::remove(MainWindow::last_rules_path());
}

void TestKeptWork::choosers_start_where_the_user_was()
{
    QTemporaryDir tree;
    const QString photos = WindowFixture::make_dir(tree.path(), QStringLiteral("照片/2026春"));
    const QString summer = WindowFixture::make_dir(tree.path(), QStringLiteral("归档/2025夏"));
    const QString presets = WindowFixture::make_dir(tree.path(), QStringLiteral("预设"));
    WindowFixture f;

    f.prompter->directory_answers.enqueue(photos);
    f.window->load_folder();
    QVERIFY(f.settle());
    QCOMPARE(f.window->current_directory, photos);
    // No answer is queued, so this acts as a cancel; the chooser is expected to start at the
    // parent of the folder just loaded.
    f.window->load_folder(); // cancelled
    QCOMPARE(f.prompter->last_start_dir, QFileInfo(photos).absolutePath());

    // The folder dialog's choosers start there too, and move on with each choice.
    f.prompter->folder_dialog_scripts.enqueue([&](FolderDialog& dialog) {
        f.prompter->directory_answers.enqueue(summer);
        dialog._browse_add_folders();
        return false;
    });
    f.window->select_folder();
    QCOMPARE(f.prompter->last_start_dir, QFileInfo(photos).absolutePath());
    // The add-files chooser is expected to start at the parent of the folder picked inside the
    // dialog.
    f.window->add_files(); // cancelled: starts beside the folder the dialog chose
    QCOMPARE(f.prompter->last_start_dir, QFileInfo(summer).absolutePath());

    f.prompter->save_answers.enqueue(QDir(presets).filePath(QStringLiteral("a.json")));
    f.window->save_rules();
    f.window->open_rules(); // cancelled
    // After saving into presets, the open chooser starts in that folder and the next save suggests
    // the default file name there.
    QCOMPARE(f.prompter->last_start_dir, presets);
    f.window->save_rules(); // cancelled
    QCOMPARE(f.prompter->last_start_dir, QDir(presets).filePath(QStringLiteral("重命名规则.json")));
}

void TestKeptWork::opened_on_paths_data()
{
    QTest::addColumn<QStringList>("arguments"); // relative to the tree
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("status");
    // A single folder loads its contents, sub-folder first, and becomes the current folder; paths
    // that do not exist are skipped and counted in the status.
    QTest::newRow("一个文件夹") << QStringList{QStringLiteral("相册")} << QStringLiteral("相册")
                                << QStringList{QStringLiteral("旅行"), QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}
                                << QStringLiteral("已加载 3 个文件/文件夹");
    QTest::newRow("文件夹和不存在的路径")
        << QStringList{QStringLiteral("相册"), QStringLiteral("没有.txt")} << QStringLiteral("相册")
        << QStringList{QStringLiteral("旅行"), QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}
        << QStringLiteral("已加载 3 个文件/文件夹，已跳过 1 个不存在的路径");
    // With a file among the arguments, each existing path is added as an item and no folder
    // becomes current; the repeated "说明.txt" is listed once and is not counted as skipped.
    QTest::newRow("文件和文件夹作为项目")
        << QStringList{QStringLiteral("说明.txt"), QStringLiteral("相册"), QStringLiteral("不存在"),
                       QStringLiteral("说明.txt")}
        << QString() << QStringList{QStringLiteral("说明.txt"), QStringLiteral("相册")}
        << QStringLiteral("已添加 2 个文件/文件夹，已跳过 1 个不存在的路径");
    QTest::newRow("一个文件") << QStringList{QStringLiteral("说明.txt")} << QString()
                              << QStringList{QStringLiteral("说明.txt")} << QStringLiteral("已添加 1 个文件/文件夹");
    QTest::newRow("只有不存在的路径") << QStringList{QStringLiteral("不存在"), QStringLiteral("也不存在")} << QString()
                                      << QStringList() << QStringLiteral("已跳过 2 个不存在的路径");
    QTest::newRow("没有参数") << QStringList() << QString() << QStringList() << QStringLiteral("就绪");
}

void TestKeptWork::opened_on_paths()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, current);
    QFETCH(QStringList, names);
    QFETCH(QString, status);
    QTemporaryDir tree;
    WindowFixture::make_file(tree.path(), QStringLiteral("相册/a.jpg"));
    WindowFixture::make_file(tree.path(), QStringLiteral("相册/b.jpg"));
    WindowFixture::make_dir(tree.path(), QStringLiteral("相册/旅行"));
    WindowFixture::make_file(tree.path(), QStringLiteral("说明.txt"));
    // Relative arguments are taken from the working directory, as a shell passes them.
    const QString was = QDir::currentPath();
    // The working directory is set only around open_paths and restored before anything can fail,
    // so later tests do not inherit it; settle then waits for the load to finish.
    QDir::setCurrent(tree.path());
    WindowFixture f;
    f.window->open_paths(arguments);
    QDir::setCurrent(was);
    QVERIFY(f.settle());

    QCOMPARE(f.window->current_directory, current.isEmpty() ? QString() : QDir(tree.path()).filePath(current));
    QStringList listed;
    for (const FileItem& item : part<FileTableModel>(&*f.window, "file_model")->items()) {
        listed << item.original_name;
        // Relative arguments must end up as absolute paths in the items.
        QVERIFY(QFileInfo(item.original_path).isAbsolute());
    }
    QCOMPARE(listed, names);
    QCOMPARE(f.status_text(), status);
    // Execute is enabled only when the list has items.
    QCOMPARE(part<QPushButton>(&*f.window, "btn_execute")->isEnabled(), !names.isEmpty());
}

QTEST_MAIN(TestKeptWork)
#include "test_kept_work.moc"
