/*
 * Qt Test cases drive the main window's file-list commands through a WindowFixture, whose prompter
 * replays queued answers for file choosers, folder dialogs and confirmation boxes instead of
 * waiting on a user. Each case builds a fresh fixture and creates its own files and folders under
 * one temporary tree shared by the whole class, so every case uses a distinct folder name to keep
 * its entries apart. Assertions read widgets back by object name through part<> and compare the
 * FilePanel buttons and count label, the FileTableModel items, the status text and saved settings.
 * Several cases rely on the preview running right after items are added and on preview_timer being
 * restarted by check-state edits.
 */
#include "ui/file_panel.h"
#include "ui/file_table_model.h"
#include "ui/file_table_widget.h"
#include "window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

// Each private slot is one test run by QTEST_MAIN; a slot ending in _data feeds rows to the slot
// of the same name without that suffix.
class TestFileListCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void panel_initial_state();
    void add_files_skips_listed_and_missing();
    void add_files_cancelled_changes_nothing();
    void select_folder_data();
    void select_folder();
    void folder_dialog_browse_and_remove();
    void folder_dialog_adds_sub_folders();
    void removal_answered_data();
    void removal_answered();
    void removing_everything_disables_run();
    void clearing();
    void select_all_button_follows_items();
    void select_all_button_and_edit_menu();
    void highlighted_rows_keep_the_light_highlight();
    void ctrl_a_in_the_table_ticks_every_item();

private:
    // The tree lives as long as the test object, so all slots share it; QTemporaryDir removes it
    // on destruction by default.
    QTemporaryDir tree_;
};

// A freshly built window with no items: select-all is a checked toggle, delete is off, and the
// table uses whole-row extended selection with no sorting and no drag and drop.
void TestFileListCommands::panel_initial_state()
{
    WindowFixture f;
    FilePanel* panel = part<FilePanel>(&*f.window, "file_list_panel");
    QCOMPARE(panel->file_count_label->text(), QStringLiteral("共 0 个文件"));
    QVERIFY(panel->btn_select_all->isCheckable());
    QVERIFY(panel->btn_select_all->isChecked());
    QCOMPARE(panel->btn_select_all->text(), QStringLiteral("全选"));
    QVERIFY(!panel->btn_delete_selected->isEnabled());
    QVERIFY(panel->btn_refresh->isEnabled());
    QVERIFY(panel->btn_clear->isEnabled());
    QVERIFY(panel->btn_export_excel->isEnabled());
    // The filter combo has three entries; only the third, the folders-only filter, is checked by
    // its text.
    QCOMPARE(panel->file_filter_combo->count(), 3);
    QCOMPARE(panel->file_filter_combo->itemText(2), QStringLiteral("仅文件夹"));
    FileTableWidget* table = f.find<FileTableWidget>("file_table");
    QVERIFY(table);
    QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(table->selectionMode(), QAbstractItemView::ExtendedSelection);
    QVERIFY(!table->isSortingEnabled());
    QVERIFY(!table->acceptDrops());
    QVERIFY(!table->dragEnabled());
    // Column 0 holds the check boxes and column 3 the type; both, with column 4, have fixed pixel
    // widths.
    QCOMPARE(table->columnWidth(0), 40);
    QCOMPARE(table->columnWidth(3), 60);
    QCOMPARE(table->columnWidth(4), 80);
}

void TestFileListCommands::add_files_skips_listed_and_missing()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("添加文件"));
    const QString a = WindowFixture::make_file(dir, QStringLiteral("报告.PDF"));
    const QString b = WindowFixture::make_file(dir, QStringLiteral("照片.jpg"));
    const QString c = WindowFixture::make_file(dir, QStringLiteral("说明"));
    // No last_directory is saved yet, so the first chooser opens in the home directory.
    f.add_files({a});
    QCOMPARE(f.prompter->last_start_dir, QDir::homePath());
    QCOMPARE(f.status_text(), QStringLiteral("已添加 1 个文件"));

    // Of four paths, a is already listed and the third does not exist, so only b and c are added:
    // the status counts 2 and the list holds 3, with a at row 0 and b, c after it in the order
    // given.
    f.add_files({b, a, QDir(dir).filePath(QStringLiteral("不存在.txt")), c});
    // The second chooser opens in the folder of the earlier pick, and that folder is also what
    // settings keep.
    QCOMPARE(f.prompter->last_start_dir, dir);
    QCOMPARE(f.window->settings.value(QStringLiteral("last_directory")).toString(), dir);
    QCOMPARE(f.status_text(), QStringLiteral("已添加 2 个文件"));
    QCOMPARE(part<FilePanel>(&*f.window, "file_list_panel")->file_count_label->text(), QStringLiteral("共 3 个文件"));
    QVERIFY(part<QPushButton>(&*f.window, "btn_execute")->isEnabled());

    const FileItemList& items = part<FileTableModel>(&*f.window, "file_model")->items();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.at(1).original_path, b);
    QCOMPARE(items.at(1).original_name, QStringLiteral("照片.jpg"));
    QCOMPARE(items.at(1).file_type(), QStringLiteral("file"));
    // The extension keeps its dot and is lower-cased, so .PDF becomes .pdf; a name without a dot
    // gives an empty extension.
    QCOMPARE(items.at(0).extension(), QStringLiteral(".pdf"));
    QVERIFY(items.at(2).extension().isEmpty());
    // The preview ran at once: the stored extension is lower-cased, a file without one is warned about.
    QCOMPARE(items.at(0).new_name, QStringLiteral("报告.pdf"));
    QCOMPARE(status_key(items.at(2).status), QStringLiteral("warning"));
    // Column 5 carries the warning text for the item that has no extension.
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->index(2, 5).data().toString(),
             QStringLiteral("原文件无扩展名"));

    // Folders listed before stay; the count label calls every item a file.
    f.add_folders({dir});
    f.add_files({WindowFixture::make_file(dir, QStringLiteral("新.txt"))});
    QCOMPARE(part<FilePanel>(&*f.window, "file_list_panel")->file_count_label->text(), QStringLiteral("共 5 个文件"));
    // New items are appended: the folder takes row 3, ahead of the file added after it at row 4.
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->items().at(3).file_type(), QStringLiteral("folder"));
}

// With no answer queued the file chooser counts as cancelled, so list, status, saved settings and
// the run button must all stay as they were.
void TestFileListCommands::add_files_cancelled_changes_nothing()
{
    WindowFixture f;
    f.window->add_files();
    QVERIFY(part<FileTableModel>(&*f.window, "file_model")->is_empty());
    QCOMPARE(f.status_text(), QStringLiteral("就绪"));
    QVERIFY(!f.window->settings.contains(QStringLiteral("last_directory")));
    QVERIFY(!part<QPushButton>(&*f.window, "btn_execute")->isEnabled());
}

void TestFileListCommands::select_folder_data()
{
    QTest::addColumn<QStringList>("listed");   // folders listed before
    QTest::addColumn<QStringList>("chosen");   // entries of the dialog, top to bottom
    QTest::addColumn<QStringList>("expected"); // names in the list afterwards
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("count_label");

    QTest::newRow("空列表确定") << QStringList() << QStringList() << QStringList() << QStringLiteral("未选择任何文件夹")
                                << QStringLiteral("共 0 个文件");
    QTest::newRow("两个新文件夹按对话框顺序")
        << QStringList() << QStringList{QStringLiteral("乙"), QStringLiteral("甲")}
        << QStringList{QStringLiteral("乙"), QStringLiteral("甲")} << QStringLiteral("已添加 2 个文件夹")
        << QStringLiteral("共 2 个文件/文件夹");
    // The already-listed folder is skipped and the one with a dot in its name is still added as a
    // folder, so the message counts 1.
    QTest::newRow("已在列表中的跳过") << QStringList{QStringLiteral("甲")}
                                      << QStringList{QStringLiteral("甲"), QStringLiteral("备份.2023")}
                                      << QStringList{QStringLiteral("甲"), QStringLiteral("备份.2023")}
                                      << QStringLiteral("已添加 1 个文件夹") << QStringLiteral("共 2 个文件/文件夹");
    // When every chosen folder is listed already, a separate message is shown and the list keeps
    // its single entry.
    QTest::newRow("全部已存在") << QStringList{QStringLiteral("甲")} << QStringList{QStringLiteral("甲")}
                                << QStringList{QStringLiteral("甲")} << QStringLiteral("选中的文件夹已存在")
                                << QStringLiteral("共 1 个文件/文件夹");
}

// add_folders plays a confirmed folder dialog; all folders sit under one root, so each item's path
// must equal root joined with its name.
void TestFileListCommands::select_folder()
{
    QFETCH(QStringList, listed);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, expected);
    QFETCH(QString, message);
    QFETCH(QString, count_label);

    WindowFixture f;
    const QString root = WindowFixture::make_dir(tree_.path(), QStringLiteral("选择文件夹"));
    // Creates each named folder under root and returns the full paths in the same order, so the
    // dialog order reaches add_folders unchanged.
    const auto paths = [&root](const QStringList& names) {
        QStringList result;
        for (const QString& name : names) {
            result.append(WindowFixture::make_dir(root, name));
        }
        return result;
    };
    // Preloading happens only for rows that list folders, so the empty-dialog row makes a single
    // add_folders call and its status comes from that call.
    if (!listed.isEmpty()) {
        f.add_folders(paths(listed));
    }
    f.add_folders(paths(chosen));
    QCOMPARE(f.status_text(), message);
    QCOMPARE(part<FilePanel>(&*f.window, "file_list_panel")->file_count_label->text(), count_label);
    // The run button follows whether the list ended up non-empty; for the empty row it stays off.
    QCOMPARE(part<QPushButton>(&*f.window, "btn_execute")->isEnabled(), !expected.isEmpty());
    QStringList names;
    for (const FileItem& item : part<FileTableModel>(&*f.window, "file_model")->items()) {
        QVERIFY(item.is_dir);
        QCOMPARE(item.file_type(), QStringLiteral("folder"));
        QCOMPARE(item.original_path, QDir(root).filePath(item.original_name));
        names.append(item.original_name);
    }
    QCOMPARE(names, expected);
    // The folder command never makes a directory current.
    QVERIFY(f.window->current_directory.isEmpty());
}

// Browse-and-add inside the folder dialog, driven by one queued script that gets the live dialog
// and returns whether to accept it.
void TestFileListCommands::folder_dialog_browse_and_remove()
{
    WindowFixture f;
    const QString root = WindowFixture::make_dir(tree_.path(), QStringLiteral("浏览"));
    const QString one = WindowFixture::make_dir(root, QStringLiteral("一"));
    const QString two = WindowFixture::make_dir(root, QStringLiteral("二"));
    QStringList seen;
    QString messages;
    // Five chooser answers: one, one again, one with a trailing slash, two, and an empty answer
    // that adds nothing.
    f.prompter->directory_answers << one << one << (one + QLatin1Char('/')) << two << QString();
    f.prompter->folder_dialog_scripts.enqueue([&](FolderDialog& dialog) {
        // Checks the title, a minimum size of 600 by 400, no help button and internal-move
        // reordering; any mismatch cancels the dialog, which then fails the list-size check below.
        if (dialog.windowTitle() != QStringLiteral("选择文件夹") || dialog.minimumWidth() < 600 ||
            dialog.minimumHeight() < 400 || (dialog.windowFlags() & Qt::WindowContextHelpButtonHint) ||
            dialog.folder_list->dragDropMode() != QAbstractItemView::InternalMove) {
            return false;
        }
        // Each click takes the next chooser answer; the status after each is gathered, and the
        // duplicate pick leaves the same message as the first.
        for (int i = 0; i < 5; ++i) {
            dialog.btn_browse_add->click();
            messages += f.status_text() + QLatin1Char(';');
        }
        seen = dialog.folder_paths();
        // Removing the highlighted first entry leaves one-with-slash and two, so accepting puts 2
        // items in the list with two at row 1.
        dialog.folder_list->item(0)->setSelected(true);
        dialog.btn_remove_selected->click();
        return true;
    });
    f.window->select_folder();
    // The same path twice is ignored; written with a trailing slash it counts as another path.
    QCOMPARE(seen, (QStringList{one, one + QLatin1Char('/'), two}));
    QVERIFY(messages.startsWith(QStringLiteral("已添加: 一;已添加: 一;")));
    // Each chooser starts beside the folder chosen before it; the first one in the home directory.
    QCOMPARE(f.prompter->last_start_dir, QFileInfo(two).absolutePath());
    // The start folder of the last chooser is also saved under last_directory.
    QCOMPARE(f.window->settings_directory(QStringLiteral("last_directory")), QFileInfo(two).absolutePath());
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->size(), 2);
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->items().at(1).original_name, QStringLiteral("二"));
}

// The sub-folder button adds the direct sub-folders of a chosen folder, hidden ones included,
// skips plain files and does not descend, so 卷二/内层 yields only 卷二.
void TestFileListCommands::folder_dialog_adds_sub_folders()
{
    WindowFixture f;
    const QString root = WindowFixture::make_dir(tree_.path(), QStringLiteral("子文件夹"));
    WindowFixture::make_dir(root, QStringLiteral("卷一"));
    WindowFixture::make_dir(root, QStringLiteral(".隐藏"));
    WindowFixture::make_dir(root, QStringLiteral("卷二/内层"));
    WindowFixture::make_file(root, QStringLiteral("说明.txt"));
    const QString empty = WindowFixture::make_dir(tree_.path(), QStringLiteral("空目录"));

    QStringList seen;
    QStringList messages;
    // root is picked twice and then an empty folder; the repeat pick adds nothing and reports the
    // same none-found message as the empty folder.
    f.prompter->directory_answers << root << root << empty;
    f.prompter->folder_dialog_scripts.enqueue([&](FolderDialog& dialog) {
        for (int i = 0; i < 3; ++i) {
            dialog.btn_add_sub_folders->click();
            messages.append(f.status_text());
        }
        seen = dialog.folder_paths();
        // Returning false cancels the dialog after its contents are captured.
        return false;
    });
    f.window->select_folder();
    QCOMPARE(messages, (QStringList{QStringLiteral("已添加 3 个子文件夹"), QStringLiteral("没有找到子文件夹"),
                                    QStringLiteral("没有找到子文件夹")}));
    // Both lists are sorted so the check does not depend on the order in which sub-folders are
    // read.
    seen.sort();
    QStringList expected = {QDir(root).filePath(QStringLiteral(".隐藏")), QDir(root).filePath(QStringLiteral("卷一")),
                            QDir(root).filePath(QStringLiteral("卷二"))};
    expected.sort();
    QCOMPARE(seen, expected);
    // The dialog was cancelled: nothing reaches the list.
    QVERIFY(part<FileTableModel>(&*f.window, "file_model")->is_empty());
}

// A no answer keeps all four records; yes removes the highlighted rows 0 and 2, leaving 乙 and 丁 in
// their order.
void TestFileListCommands::removal_answered_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("回答否") << false
                            << QStringList{QStringLiteral("甲.txt"), QStringLiteral("乙.txt"), QStringLiteral("丙.txt"),
                                           QStringLiteral("丁.txt")};
    QTest::newRow("回答是") << true << QStringList{QStringLiteral("乙.txt"), QStringLiteral("丁.txt")};
}

void TestFileListCommands::removal_answered()
{
    QFETCH(bool, answer);
    QFETCH(QStringList, remaining);

    WindowFixture f;
    // The answer goes into the folder name so the two rows do not share a folder in the tree.
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("删除%1").arg(answer));
    QStringList paths;
    for (const QString& name :
         {QStringLiteral("甲.txt"), QStringLiteral("乙.txt"), QStringLiteral("丙.txt"), QStringLiteral("丁.txt")}) {
        paths.append(WindowFixture::make_file(dir, name));
    }
    f.add_files(paths);
    FilePanel* panel = part<FilePanel>(&*f.window, "file_list_panel");
    QItemSelectionModel* selection = panel->file_table->selectionModel();
    // Rows 2 and 0 are highlighted through the selection model, which is what turns delete on
    // here.
    selection->select(part<FileTableModel>(&*f.window, "file_model")->index(2, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    selection->select(part<FileTableModel>(&*f.window, "file_model")->index(0, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QVERIFY(panel->btn_delete_selected->isEnabled());

    const QString status_before = f.status_text();
    f.prompter->confirm_answers.enqueue(answer);
    panel->btn_delete_selected->click();
    // Exactly one confirmation is shown for either answer, counting the 2 highlighted records and
    // noting that only list records go, not files.
    QCOMPARE(f.prompter->shown.size(), 1);
    QCOMPARE(f.prompter->shown.at(0).title, QStringLiteral("确认删除"));
    QCOMPARE(f.prompter->shown.at(0).message,
             QStringLiteral("确定要删除选中的 2 个文件记录吗？\n（仅从列表移除，不删除实际文件）"));
    QStringList names;
    for (const FileItem& item : part<FileTableModel>(&*f.window, "file_model")->items()) {
        names.append(item.original_name);
    }
    QCOMPARE(names, remaining);
    // Files on disk survive both answers.
    for (const QString& path : paths) {
        QVERIFY(QFileInfo::exists(path));
    }
    if (answer) {
        QCOMPARE(f.status_text(), QStringLiteral("已删除 2 个记录"));
        QCOMPARE(panel->file_count_label->text(), QStringLiteral("共 2 个文件"));
        // After removal no row is highlighted, so delete turns off again.
        QVERIFY(!panel->btn_delete_selected->isEnabled());
    } else {
        // A refused removal leaves the earlier status text in place.
        QCOMPARE(f.status_text(), status_before);
        QCOMPARE(panel->file_count_label->text(), QStringLiteral("共 4 个文件"));
    }
}

void TestFileListCommands::removing_everything_disables_run()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("全部删除"));
    f.add_files({WindowFixture::make_file(dir, QStringLiteral("a.txt")),
                 WindowFixture::make_file(dir, QStringLiteral("b.txt"))});
    FilePanel* panel = part<FilePanel>(&*f.window, "file_list_panel");
    // Both rows are highlighted and the queued yes confirms removing them.
    panel->file_table->selectAll();
    f.prompter->confirm_answers.enqueue(true);
    f.window->delete_selected_files();
    QVERIFY(part<FileTableModel>(&*f.window, "file_model")->is_empty());
    QCOMPARE(panel->file_count_label->text(), QStringLiteral("共 0 个文件"));
    QVERIFY(!part<QPushButton>(&*f.window, "btn_execute")->isEnabled());
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->rowCount(), 0);

    // Without highlighted rows nothing is asked.
    f.window->delete_selected_files();
    // The count is still 1 from the first removal: the second call asked nothing.
    QCOMPARE(f.prompter->shown.size(), 1);
}

void TestFileListCommands::clearing()
{
    WindowFixture f;
    // Clearing an already empty list still reports the cleared status.
    f.window->clear_files();
    QCOMPARE(f.status_text(), QStringLiteral("已清空文件列表"));

    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("清空"));
    f.add_files({WindowFixture::make_file(dir, QStringLiteral("a.txt"))});
    // A current directory and a kept mapping are set so the checks below can show that clearing
    // leaves both alone while emptying the duplicate warning the mapping filled.
    f.window->current_directory = dir;
    f.window->session().keep_mapping({{QStringLiteral("a"), QStringLiteral("b")}});
    QVERIFY(!part<QLabel>(&*f.window, "exif_duplicate_warning")->text().isEmpty());
    // Two clicks untick then retick every item, after which delete is on, so the later check shows
    // clearing turns it off.
    part<FilePanel>(&*f.window, "file_list_panel")->btn_select_all->click();
    part<FilePanel>(&*f.window, "file_list_panel")->btn_select_all->click();
    QVERIFY(part<FilePanel>(&*f.window, "file_list_panel")->btn_delete_selected->isEnabled());

    part<FilePanel>(&*f.window, "file_list_panel")->btn_clear->click();
    QVERIFY(part<FileTableModel>(&*f.window, "file_model")->is_empty());
    QCOMPARE(part<FilePanel>(&*f.window, "file_list_panel")->file_count_label->text(), QStringLiteral("共 0 个文件"));
    QCOMPARE(f.status_text(), QStringLiteral("已清空文件列表"));
    QVERIFY(part<QLabel>(&*f.window, "exif_duplicate_warning")->text().isEmpty());
    QVERIFY(!part<QPushButton>(&*f.window, "btn_execute")->isEnabled());
    QVERIFY(!part<FilePanel>(&*f.window, "file_list_panel")->btn_delete_selected->isEnabled());
    QCOMPARE(f.window->current_directory, dir);
    QCOMPARE(f.window->session().mapping().size(), 1);
    // Clearing must also stop any pending preview.
    QVERIFY(!part<QTimer>(&*f.window, "preview_timer")->isActive());
}

void TestFileListCommands::select_all_button_follows_items()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("全选跟随"));
    f.add_files({WindowFixture::make_file(dir, QStringLiteral("一.txt")),
                 WindowFixture::make_file(dir, QStringLiteral("二.txt"))});
    FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    QPushButton* all = part<FilePanel>(&*f.window, "file_list_panel")->btn_select_all;

    // The timer is stopped first so that isActive afterwards proves the check edit restarted it.
    part<QTimer>(&*f.window, "preview_timer")->stop();
    // Unticking one of two items unchecks the button; ticking it back rechecks it because all
    // items are ticked again.
    model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    QVERIFY(!model->items().at(1).selected);
    QVERIFY(!all->isChecked());
    QVERIFY(part<QTimer>(&*f.window, "preview_timer")->isActive());
    model->setData(model->index(1, 0), Qt::Checked, Qt::CheckStateRole);
    QVERIFY(all->isChecked());

    // With an empty list the button keeps its last state.
    model->setData(model->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    // Item 0 was unticked, so the button is already off, and it stays off once no items remain.
    f.window->clear_files();
    QVERIFY(!all->isChecked());
}

void TestFileListCommands::select_all_button_and_edit_menu()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("全选按钮"));
    f.add_files({WindowFixture::make_file(dir, QStringLiteral("一.txt")),
                 WindowFixture::make_file(dir, QStringLiteral("二.txt")),
                 WindowFixture::make_file(dir, QStringLiteral("三.txt"))});
    FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    FilePanel* panel = part<FilePanel>(&*f.window, "file_list_panel");
    panel->file_table->selectRow(1);
    QVERIFY(panel->btn_delete_selected->isEnabled());

    // Unticking everything through the button turns delete off even though row 1 is still
    // highlighted; ticking all again turns it back on.
    panel->btn_select_all->click();
    QVERIFY(!panel->btn_select_all->isChecked());
    QVERIFY(model->get_selected_items().isEmpty());
    QCOMPARE(model->index(2, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(!panel->btn_delete_selected->isEnabled());

    panel->btn_select_all->click();
    QCOMPARE(model->get_selected_items().size(), 3);
    QVERIFY(panel->btn_delete_selected->isEnabled());

    // The edit-menu actions tick and untick every item and keep the button in step, but untick-all
    // through the menu leaves delete on.
    part<QAction>(&*f.window, "action_deselect_all")->trigger();
    QVERIFY(model->get_selected_items().isEmpty());
    QVERIFY(!panel->btn_select_all->isChecked());
    QVERIFY(panel->btn_delete_selected->isEnabled());
    part<QAction>(&*f.window, "action_select_all")->trigger();
    QCOMPARE(model->get_selected_items().size(), 3);
    QVERIFY(panel->btn_select_all->isChecked());
}

void TestFileListCommands::highlighted_rows_keep_the_light_highlight()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("高亮"));
    f.add_files({WindowFixture::make_file(dir, QStringLiteral("一.txt")),
                 WindowFixture::make_file(dir, QStringLiteral("二.txt"))});
    // The window is shown and exposed so the table is laid out and painted at its real size before
    // the viewport is grabbed.
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    FileTableWidget* table = part<FilePanel>(&*f.window, "file_list_panel")->file_table;
    table->selectRow(1);
    // A point in the type column, left of its text: the row's background.
    const QImage image = table->viewport()->grab().toImage();
    // Two pixels into column 3 and two pixels into a row lands on the cell background before its
    // text.
    const int x = table->columnViewportPosition(3) + 2;
    // Only the highlighted row 1 has this fill; row 0 must differ.
    QCOMPARE(image.pixelColor(x, table->rowViewportPosition(1) + 2).name().toUpper(), QStringLiteral("#DBEAFE"));
    QVERIFY(image.pixelColor(x, table->rowViewportPosition(0) + 2).name().toUpper() != QStringLiteral("#DBEAFE"));
}

void TestFileListCommands::ctrl_a_in_the_table_ticks_every_item()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("快捷键"));
    f.add_files({WindowFixture::make_file(dir, QStringLiteral("一.txt")),
                 WindowFixture::make_file(dir, QStringLiteral("二.txt"))});
    // Every item is unticked first so Ctrl+A has something to change.
    f.window->deselect_all();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    FileTableWidget* table = part<FilePanel>(&*f.window, "file_list_panel")->file_table;
    // The table needs focus for the key clicks to reach it; Ctrl+A must tick both items, not only
    // highlight them, and Ctrl+D unticks them.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->get_selected_items().size(), 2);
    QTest::keyClick(table, Qt::Key_D, Qt::ControlModifier);
    QVERIFY(part<FileTableModel>(&*f.window, "file_model")->get_selected_items().isEmpty());
}

// QTEST_MAIN builds the application and runs every slot; the moc include is needed because a
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestFileListCommands)
#include "test_file_list_commands.moc"
