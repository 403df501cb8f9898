/*
 * Tests how the main window fills its file list from a directory. The directory is either chosen
 * through the scripted prompter or set as current_directory before load_files, refresh_files or a
 * filter change, and settle waits for the load to end. initTestCase builds one shared tree under
 * tree_, and every test function builds its own WindowFixture and, where needed, its own folder
 * beside that tree. The cases cover listing order and filters, an Excel mapping kept from before,
 * reloads after a run in place and after undo, name text shared between a list and its reload, and
 * cancelled loads that leave the earlier list in place.
 */
#include "ui/file_panel.h"
#include "ui/file_table_model.h"
#include "window_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

namespace {

// Collects each listed item's original_name in row order, so a whole listing can be compared with
// one QStringList.
QStringList listed_names(const MainWindow& window)
{
    QStringList names;
    for (const FileItem& item : part<FileTableModel>(&window, "file_model")->items()) {
        names.append(item.original_name);
    }
    return names;
}

} // namespace

class TestDirectoryLoading : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void load_folder_replaces_the_list();
    void filters_data();
    void filters();
    void nothing_happens_without_a_current_directory();
    void kept_mapping_is_applied_again();
    void empty_directory();
    void run_in_place_reloads_the_current_directory();
    void reload_is_a_fresh_load_sharing_the_old_names();
    void cancelled_load_keeps_the_list_before_data();
    void cancelled_load_keeps_the_list_before();
    void cancelled_reload_keeps_typed_names_and_ticks();

private:
    // Lives as long as the test object, so the tree made in initTestCase and each test's extra
    // folders stay on disk for every test and go away together at the end.
    QTemporaryDir tree_;
    // Absolute path of the shared folder 根; the filter and cancel tests load it and expect its
    // seven entries.
    QString root_;
};

void TestDirectoryLoading::initTestCase()
{
    // A holds a.txt and A1 (holding x.txt); B holds b.txt; z.txt lies beside them.
    root_ = WindowFixture::make_dir(tree_.path(), QStringLiteral("根"));
    // A path with slashes also makes the folders on the way, which is why A, A1 and B appear as
    // entries of their own in the listings.
    WindowFixture::make_file(root_, QStringLiteral("A/a.txt"));
    WindowFixture::make_file(root_, QStringLiteral("A/A1/x.txt"));
    WindowFixture::make_file(root_, QStringLiteral("B/b.txt"));
    WindowFixture::make_file(root_, QStringLiteral("z.txt"));
}

void TestDirectoryLoading::load_folder_replaces_the_list()
{
    WindowFixture f;
    const QString other = WindowFixture::make_dir(tree_.path(), QStringLiteral("别处"));
    f.add_files({WindowFixture::make_file(other, QStringLiteral("旧.txt"))});
    // No directory answer is queued, so the chooser returns nothing; it was still opened at the
    // folder of the one listed file, and the earlier list and empty current_directory stay.
    part<QPushButton>(&*f.window, "btn_load_folder")->click();
    QCOMPARE(f.prompter->last_start_dir, QDir(other).absolutePath());
    QVERIFY(f.window->current_directory.isEmpty());
    QCOMPARE(listed_names(*f.window), QStringList{QStringLiteral("旧.txt")});

    f.prompter->directory_answers.enqueue(root_);
    part<QAction>(&*f.window, "action_load_folder")->trigger();
    QVERIFY(f.settle());
    QCOMPARE(f.window->current_directory, root_);
    // Each folder's own entries come before anything inside its subfolders, which are then visited
    // in turn: the root gives A, B, z.txt, A gives A1, a.txt, A1 gives x.txt and B gives b.txt.
    QCOMPARE(listed_names(*f.window),
             (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("z.txt"), QStringLiteral("A1"),
                          QStringLiteral("a.txt"), QStringLiteral("x.txt"), QStringLiteral("b.txt")}));
    // Folders count as files here: 3 root entries, 2 in A, 1 in A1 and 1 in B make 7.
    QCOMPARE(part<FilePanel>(&*f.window, "file_list_panel")->file_count_label->text(), QStringLiteral("共 7 个文件"));
    QCOMPARE(f.status_text(), QStringLiteral("已加载 7 个文件/文件夹"));
    QVERIFY(part<QPushButton>(&*f.window, "btn_execute")->isEnabled());
    QCOMPARE(part<QAction>(&*f.window, "action_load_folder")->shortcut().toString(QKeySequence::PortableText),
             QStringLiteral("Ctrl+L"));
    // The preview ran over the loaded list.
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->index(0, 5).data().toString(),
             QStringLiteral("文件名无变化"));
}

// Crosses the three filter keys with the subfolder box; every expected list keeps the order of the
// full listing and only drops entries.
void TestDirectoryLoading::filters_data()
{
    QTest::addColumn<QString>("filter"); // the key of the filter box's item
    QTest::addColumn<bool>("subdirs");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("所有文件含子文件夹") << QStringLiteral("all") << true
                                        << QStringList{QStringLiteral("A"),     QStringLiteral("B"),
                                                       QStringLiteral("z.txt"), QStringLiteral("A1"),
                                                       QStringLiteral("a.txt"), QStringLiteral("x.txt"),
                                                       QStringLiteral("b.txt")};
    QTest::newRow("所有文件不含子文件夹")
        << QStringLiteral("all") << false
        << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("z.txt")};
    QTest::newRow("仅文件含子文件夹") << QStringLiteral("files_only") << true
                                      << QStringList{QStringLiteral("z.txt"), QStringLiteral("a.txt"),
                                                     QStringLiteral("x.txt"), QStringLiteral("b.txt")};
    QTest::newRow("仅文件不含子文件夹") << QStringLiteral("files_only") << false
                                        << QStringList{QStringLiteral("z.txt")};
    QTest::newRow("仅文件夹含子文件夹") << QStringLiteral("folders_only") << true
                                        << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A1")};
    QTest::newRow("仅文件夹不含子文件夹")
        << QStringLiteral("folders_only") << false << QStringList{QStringLiteral("A"), QStringLiteral("B")};
}

void TestDirectoryLoading::filters()
{
    QFETCH(QString, filter);
    QFETCH(bool, subdirs);
    QFETCH(QStringList, expected);

    WindowFixture f;
    // current_directory is set directly, so no chooser is involved and the filter or refresh is
    // what starts the load.
    f.window->current_directory = root_;
    part<QCheckBox>(&*f.window, "chk_include_subdirs")->setChecked(subdirs);
    QComboBox* combo = part<FilePanel>(&*f.window, "file_list_panel")->file_filter_combo;
    // A reworded label changes nothing: the box's items carry their filter.
    for (int i = 0; i < combo->count(); ++i) {
        combo->setItemText(i, QStringLiteral("选项 %1").arg(i));
    }
    QVERIFY(combo->findData(filter) >= 0);
    // setCurrentIndex with the index already current sends no change signal, so the refresh button
    // starts the load in that case and the index change starts it otherwise.
    if (combo->findData(filter) == combo->currentIndex()) {
        part<FilePanel>(&*f.window, "file_list_panel")->btn_refresh->click();
    } else {
        combo->setCurrentIndex(combo->findData(filter));
    }
    QVERIFY(f.settle());
    QCOMPARE(listed_names(*f.window), expected);
    // The status count is the number of listed entries, e.g. 3 for all without subfolders.
    QCOMPARE(f.status_text(), QStringLiteral("已加载 %1 个文件/文件夹").arg(expected.size()));
}

void TestDirectoryLoading::nothing_happens_without_a_current_directory()
{
    WindowFixture f;
    // Files added one by one leave current_directory empty, which is the case where refresh, a
    // filter change and load_files must do nothing.
    f.add_files({WindowFixture::make_file(tree_.path(), QStringLiteral("单个.txt"))});
    const QString status = f.status_text();
    part<FilePanel>(&*f.window, "file_list_panel")->btn_refresh->click();
    part<FilePanel>(&*f.window, "file_list_panel")->file_filter_combo->setCurrentIndex(2);
    f.window->load_files();
    QCOMPARE(listed_names(*f.window), QStringList{QStringLiteral("单个.txt")});
    QCOMPARE(f.status_text(), status);
    QCOMPARE(part<FilePanel>(&*f.window, "file_list_panel")->file_count_label->text(), QStringLiteral("共 1 个文件"));
}

void TestDirectoryLoading::kept_mapping_is_applied_again()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("映射"));
    WindowFixture::make_file(dir, QStringLiteral("IMG_001.JPG"));
    WindowFixture::make_file(dir, QStringLiteral("img_001.jpg"));
    WindowFixture::make_dir(dir, QStringLiteral("备份.2023"));
    // The mapping is kept before any list exists; the load below applies it to the fresh items.
    // Its keys carry no suffix.
    f.window->session().keep_mapping(
        {{QStringLiteral("IMG_001"), QStringLiteral("海滩")}, {QStringLiteral("备份"), QStringLiteral("归档")}});
    f.prompter->directory_answers.enqueue(dir);
    f.window->load_folder();
    QVERIFY(f.settle());

    // Names that differ only in letter case keep the listing's order, so items are found by name.
    QHash<QString, FileItem> by_name;
    for (const FileItem& item : part<FileTableModel>(&*f.window, "file_model")->items()) {
        by_name.insert(item.original_name, item);
    }
    // The folder 备份.2023 is listed before both files.
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->items().first().original_name,
             QStringLiteral("备份.2023"));
    // The key matches the name before the dot, and the part from the dot on stays, for a folder
    // too: 备份.2023 becomes 归档.2023.
    QCOMPARE(by_name.value(QStringLiteral("备份.2023")).new_name, QStringLiteral("归档.2023"));
    QVERIFY(by_name.value(QStringLiteral("备份.2023")).excel_mapped);
    const FileItem mapped = by_name.value(QStringLiteral("IMG_001.JPG"));
    // Matching keeps the file's own suffix: IMG_001.JPG with the pair IMG_001 to 海滩 becomes
    // 海滩.JPG, and the item waits as pending.
    QCOMPARE(mapped.new_name, QStringLiteral("海滩.JPG"));
    QVERIFY(mapped.excel_mapped);
    QCOMPARE(status_key(mapped.status), QStringLiteral("pending"));
    // Matching is case sensitive: img_001.jpg differs from the key IMG_001 only by case and keeps
    // its name unmapped.
    QCOMPARE(by_name.value(QStringLiteral("img_001.jpg")).new_name, QStringLiteral("img_001.jpg"));
    QVERIFY(!by_name.value(QStringLiteral("img_001.jpg")).excel_mapped);
}

void TestDirectoryLoading::empty_directory()
{
    WindowFixture f;
    // The earlier item shows that the load replaces the list rather than adding to it.
    f.add_files({WindowFixture::make_file(tree_.path(), QStringLiteral("之前.txt"))});
    f.prompter->directory_answers.enqueue(WindowFixture::make_dir(tree_.path(), QStringLiteral("空的")));
    f.window->load_folder();
    QVERIFY(f.settle());
    QVERIFY(part<FileTableModel>(&*f.window, "file_model")->is_empty());
    QCOMPARE(part<FilePanel>(&*f.window, "file_list_panel")->file_count_label->text(), QStringLiteral("共 0 个文件"));
    QCOMPARE(f.status_text(), QStringLiteral("已加载 0 个文件/文件夹"));
    QVERIFY(!part<QPushButton>(&*f.window, "btn_execute")->isEnabled());
}

void TestDirectoryLoading::run_in_place_reloads_the_current_directory()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("重新加载"));
    WindowFixture::make_file(dir, QStringLiteral("a.txt"));
    WindowFixture::make_file(dir, QStringLiteral("b.txt"));
    f.prompter->directory_answers.enqueue(dir);
    f.window->load_folder();
    QVERIFY(f.settle());
    // Rows follow name order, so row 1 is b.txt; unticking it leaves a.txt as the only item to
    // rename.
    part<FileTableModel>(&*f.window, "file_model")
        ->setData(part<FileTableModel>(&*f.window, "file_model")->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    f.use_prefix(QStringLiteral("p_"));
    // Index 1 of the save mode box is the run in place, which reloads current_directory when it
    // ends.
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    f.prompter->confirm_answers.enqueue(true);
    f.window->execute_rename();
    QVERIFY(f.settle());
    // The reload lists the disk as it now is, and the rules are applied to it again.
    QCOMPARE(listed_names(*f.window), (QStringList{QStringLiteral("b.txt"), QStringLiteral("p_a.txt")}));
    // The prefix rule still applies after the reload, so the renamed p_a.txt is previewed once
    // more as p_p_a.txt.
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->items().at(1).new_name, QStringLiteral("p_p_a.txt"));
    QCOMPARE(f.status_text(), QStringLiteral("已加载 2 个文件/文件夹"));

    // Undo renames p_a.txt back, and the list again shows the names on disk.
    f.window->undo_rename();
    QVERIFY(f.settle());
    QCOMPARE(listed_names(*f.window), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
}

namespace {

/// Whether `name` is the very text (not an equal copy) of a name some item of `items` holds.
bool held_by(const FileItemList& items, const QString& name)
{
    // Compares the buffers by address, so an equal string with its own buffer does not count; only
    // implicit sharing of one QString buffer makes this true.
    return std::any_of(items.cbegin(), items.cend(), [&](const FileItem& item) {
        return item.original_name.constData() == name.constData() || item.new_name.constData() == name.constData();
    });
}

} // namespace

void TestDirectoryLoading::reload_is_a_fresh_load_sharing_the_old_names()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("重载共用"));
    WindowFixture::make_file(dir, QStringLiteral("甲.txt"));
    WindowFixture::make_file(dir, QStringLiteral("乙.txt"));
    // The subfolder 子 is renamed by the run too, so the reload has to list 丙.txt under the new
    // folder name.
    WindowFixture::make_file(dir, QStringLiteral("子/丙.txt"));
    f.window->current_directory = dir;
    f.window->load_files();
    QVERIFY(f.settle());
    f.use_prefix(QStringLiteral("新_"));
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    QVERIFY(f.settle());
    // A file made since the list was loaded; the run in place (the folder 子 included) then
    // reloads the folder. The list it replaces is seen as the reload begins.
    WindowFixture::make_file(dir, QStringLiteral("丁.txt"));
    FileItemList replaced;
    // about_to_reset fires before the session drops its old list, so the slot copies the items the
    // reload is about to replace.
    QObject::connect(&f.window->session(), &RenameSession::about_to_reset, &*f.window,
                     [&] { replaced = f.window->session().items(); });
    f.prompter->confirm_answers.enqueue(true);
    // The run renames 甲, 乙, 子 and 丙 with the prefix, then reloads the folder, which now also holds
    // 丁.txt.
    f.window->execute_rename();
    QVERIFY(f.settle());
    const FileItemList reloaded = f.window->session().items();

    WindowFixture fresh;
    fresh.window->current_directory = dir;
    fresh.window->load_files();
    QVERIFY(fresh.settle());
    const FileItemList expected = fresh.window->session().items();
    QCOMPARE(reloaded.size(), expected.size());
    // Five entries: the three renamed at the top, 丙.txt inside the renamed folder, and the new
    // 丁.txt.
    QCOMPARE(reloaded.size(), 5);
    for (int row = 0; row < reloaded.size(); ++row) {
        const FileItem& got = reloaded.at(row);
        const FileItem& want = expected.at(row);
        QCOMPARE(got.original_path.text(), want.original_path.text());
        QCOMPARE(got.original_name, want.original_name);
        QCOMPARE(got.relative_path(), want.relative_path());
        // The prefix rule runs again on the reloaded names, so each new name is 新_ before the name
        // now on disk, e.g. 新_新_甲.txt.
        QCOMPARE(got.new_name, QStringLiteral("新_") + want.original_name);
        QCOMPARE(got.size, want.size);
        QCOMPARE(got.modified_time, want.modified_time);
        QCOMPARE(got.is_dir, want.is_dir);
        QCOMPARE(got.selected, want.selected);
        QCOMPARE(got.status, want.status);
    }
    // A name the run gave, in the renamed folder too, holds no text of its own in the new list; the
    // new file's name does.
    QVERIFY(!replaced.isEmpty());
    for (const FileItem& item : reloaded) {
        // Every reloaded name except 丁.txt shares its buffer with a name in the replaced list,
        // since the new names the run gave have become the listed names.
        QCOMPARE(held_by(replaced, item.original_name), item.original_name != QStringLiteral("丁.txt"));
        QCOMPARE(item.original_path.name_part().constData(), item.original_name.constData());
    }

    // Another reload, with one more new file: the names listed before are shared again.
    WindowFixture::make_file(dir, QStringLiteral("戊.txt"));
    // refresh_files reloads current_directory the same way; its six entries, all but 戊.txt, reuse
    // the buffers of the list it replaces.
    f.window->refresh_files();
    QVERIFY(f.settle());
    QCOMPARE(f.window->session().size(), 6);
    for (const FileItem& item : f.window->session().items()) {
        QCOMPARE(held_by(reloaded, item.original_name), item.original_name != QStringLiteral("戊.txt"));
    }
}

void TestDirectoryLoading::cancelled_load_keeps_the_list_before_data()
{
    // Two ways to stop a load: the cancel button, and Esc sent to the window.
    QTest::addColumn<bool>("by_key");
    QTest::newRow("取消加载按钮") << false;
    QTest::newRow("Esc键") << true;
}

void TestDirectoryLoading::cancelled_load_keeps_the_list_before()
{
    QFETCH(bool, by_key);
    WindowFixture f;
    // For the key path the window is shown and made active before Esc is sent; the button path
    // needs no visible window.
    if (by_key) {
        f.window->show();
        f.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    }
    f.add_files({WindowFixture::make_file(tree_.path(), QStringLiteral("留下.txt"))});
    f.window->current_directory = root_;
    // No settle here: the checks below see the window straight after load_files returns, while the
    // scan is still running.
    f.window->load_files();
    // While the scan runs: the list fills anew, the count shows and the load can be stopped.
    QPushButton* cancel = part<QPushButton>(&*f.window, "btn_cancel_load");
    QLabel* progress = part<QLabel>(&*f.window, "load_progress_label");
    QVERIFY(!cancel->isHidden());
    QCOMPARE(cancel->text(), QStringLiteral("取消加载"));
    QCOMPARE(progress->text(), QStringLiteral("已扫描 0 个"));
    QVERIFY(!progress->isHidden());
    QCOMPARE(f.status_text(), QStringLiteral("正在加载文件..."));
    // Refresh is disabled while a scan runs and enabled again once it is cancelled.
    QVERIFY(!part<QPushButton>(&*f.window, "btn_refresh")->isEnabled());
    if (by_key) {
        QTest::keyClick(f.window.get(), Qt::Key_Escape);
    } else {
        cancel->click();
    }
    // After the cancel the list, count and status go back to the single earlier file, and the load
    // controls are hidden again.
    QVERIFY(f.settle());
    QCOMPARE(listed_names(*f.window), QStringList{QStringLiteral("留下.txt")});
    QCOMPARE(f.status_text(), QStringLiteral("已取消加载，保留原列表"));
    QCOMPARE(part<FilePanel>(&*f.window, "file_list_panel")->file_count_label->text(), QStringLiteral("共 1 个文件"));
    QVERIFY(cancel->isHidden());
    QVERIFY(progress->isHidden());
    QVERIFY(part<QPushButton>(&*f.window, "btn_refresh")->isEnabled());

    // The next load goes through.
    f.window->load_files();
    QVERIFY(f.settle());
    QCOMPARE(listed_names(*f.window).size(), 7);
}

void TestDirectoryLoading::cancelled_reload_keeps_typed_names_and_ticks()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("取消重载"));
    for (const QString& name : {QStringLiteral("甲.txt"), QStringLiteral("乙.txt"), QStringLiteral("丙.txt")}) {
        WindowFixture::make_file(dir, name);
    }
    f.window->current_directory = dir;
    f.window->load_files();
    QVERIFY(f.settle());
    f.use_prefix(QStringLiteral("新_"));
    QVERIFY(f.settle());
    FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    // Row 0 is 丙.txt in this listing; its hand-typed name should survive the cancelled reload with
    // name_edited set.
    QVERIFY(model->setData(model->index(0, FileTableModel::NewNameColumn), QStringLiteral("手写.txt"), Qt::EditRole));
    // Row 1, 乙.txt, is unticked so the kept list can be checked for its tick too.
    QVERIFY(model->setData(model->index(1, FileTableModel::CheckColumn), Qt::Unchecked, Qt::CheckStateRole));

    f.window->load_files();
    // The scan is let finish before the cancel is seen, so that it has gone through the old list.
    QThread::msleep(200);
    f.window->cancel_load();
    QVERIFY(f.settle());
    QCOMPARE(f.status_text(), QStringLiteral("已取消加载，保留原列表"));
    const FileItemList items = f.window->session().items();
    // The list stays in the earlier order, 丙, 乙, 甲, with the edit on row 0, the unticked row 1
    // still prefixed and row 2 ticked and prefixed.
    QCOMPARE(listed_names(*f.window),
             (QStringList{QStringLiteral("丙.txt"), QStringLiteral("乙.txt"), QStringLiteral("甲.txt")}));
    QCOMPARE(items.at(0).new_name, QStringLiteral("手写.txt"));
    QVERIFY(items.at(0).name_edited);
    QVERIFY(!items.at(1).selected);
    QCOMPARE(items.at(1).new_name, QStringLiteral("新_乙.txt"));
    QVERIFY(items.at(2).selected);
    QCOMPARE(items.at(2).new_name, QStringLiteral("新_甲.txt"));
    QCOMPARE(model->index(2, FileTableModel::NewNameColumn).data().toString(), QStringLiteral("新_甲.txt"));
}

QTEST_MAIN(TestDirectoryLoading)
#include "test_directory_loading.moc"
