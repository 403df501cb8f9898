/*
 * Tests the live rename preview in two layers: the functions that build the duplicate-name report
 * and the status summary from a FileItemList, and a whole window driven through WindowFixture. In
 * the window tests, a rule-tab edit arms preview_timer. The timeout starts a preview pass, which
 * writes new names into file_model, the duplicate warning label and the status text. A test
 * changes controls, waits on a QSignalSpy of the timeout, then calls settle before checking
 * results, because the pass is not finished when the timer fires. Entry rows are turned into items
 * by make_items, while window tests create real files under tree_.
 */
#include "core/preview_report.h"
#include "core/status_keys.h"
#include "ui/basic_rules_tab.h"
#include "ui/file_panel.h"
#include "ui/file_table_model.h"
#include "ui/file_table_widget.h"
#include "window_fixture.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

namespace {

// One row of test data for make_items: the current and planned name, whether the item is a folder,
// and a status key that status_of turns into an ItemStatus.
struct Entry
{
    QString original;
    QString new_name;
    bool folder;
    QString status;
    int folder_number = -1; // items with the same number share a folder; by default each has its own
};

// Unnumbered entries get folders 100, 101, … in the order they appear, so each sits alone, while
// numbered entries share a folder. For example, numbers -1, 1, -1 give folders 100, 1 and 101,
// because n only advances for unnumbered entries.
FileItemList make_items(const QList<Entry>& entries)
{
    FileItemList items;
    int n = 0;
    for (const Entry& e : entries) {
        const int folder = e.folder_number >= 0 ? e.folder_number : 100 + n++;
        // Only the folder segment of the path differs between items; the in-place rows of
        // duplicate_check rely on it to put items in the same folder or in different ones.
        FileItem item(QStringLiteral("/nonexistent/%1/").arg(folder) + e.original, e.original, e.new_name, 0, {}, {},
                      {}, true, status_of(e.status), e.folder);
        items.append(item);
    }
    return items;
}

/// Makes `count` files named after `pattern` (with %1 for their number) in a new folder `folder`
/// below `root` and adds them to the window's list.
void add_numbered_files(WindowFixture& f, const QString& root, const QString& folder, const QString& pattern, int count)
{
    const QString dir = WindowFixture::make_dir(root, folder);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        // pattern.arg(i) numbers the files from 0: "%1.txt" with count 3 makes 0.txt, 1.txt and
        // 2.txt, all passed to add_files in one call.
        paths.append(WindowFixture::make_file(dir, pattern.arg(i)));
    }
    f.add_files(paths);
}

// The exact style sheet the duplicate label carries when names clash. Tests compare it as a whole
// string, so a change to the label's style must be mirrored here.
const QString kWarningStyle =
    QStringLiteral("color: #DC2626; font-size: 11px; padding: 8px; background-color: #FEF2F2; "
                   "border: 1px solid #FECACA; border-radius: 4px;");
const QString kFineStyle = QStringLiteral("color: #16A34A; font-size: 11px; padding: 5px;");
// Text shown when no changed names clash; it pairs with kFineStyle.
const QString kFine = QStringLiteral("✓ 无重名，可正常重命名");
// Heading of the warning: %1 takes the total count of files in all clashing groups, and the group
// list is appended after the trailing text.
const QString kHead = QStringLiteral("⚠️ 警告：发现 %1 "
                                     "个文件重名！同一目录下不能有相同名称的文件，请修改命名规则避免覆盖。\n重名: ");

} // namespace

// Registers QList<Entry> with the meta-type system, which QTest::addColumn needs for a data column
// of that type.
Q_DECLARE_METATYPE(QList<Entry>)

class TestLivePreview : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void duplicate_check_data();
    void duplicate_check();
    void summary_counts();
    void burst_of_changes_gives_one_pass();
    void idle_after_a_pass();
    void empty_list_shows_nothing();
    void unconnected_field_reaches_the_table();
    void typed_name_stays_until_reload();
    void duplicate_warning_in_the_window();
    void pending_pass_marks_the_names_stale();
    void newer_change_supersedes_the_pass_under_way();
    void rows_on_screen_are_named_before_the_pass_lands();
    void edits_during_a_pass_reach_the_newest_names();

private:
    // Temporary root shared by all window tests; each test makes a subfolder with its own name, so
    // the files of one test stay apart from another's.
    QTemporaryDir tree_;
};

// Each row gives the items, whether the run copies into one destination (copies) or renames in
// place, and the expected report text and style.
void TestLivePreview::duplicate_check_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<bool>("copies");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");

    const QString p = QStringLiteral("pending");
    // Names that differ only in case count as one. The group is listed in lower case with its
    // count of 2 files.
    QTest::newRow("大小写不同也重名") << QList<Entry>{{QStringLiteral("a.txt"), QStringLiteral("Report.txt"), false, p},
                                                      {QStringLiteral("b.txt"), QStringLiteral("report.TXT"), false, p}}
                                      << true << kHead.arg(2) + QStringLiteral("report.txt (2个文件)") << kWarningStyle;
    // Folders are left out of the check even when two of them get the same new name.
    QTest::newRow("文件夹不参与") << QList<Entry>{{QStringLiteral("甲"), QStringLiteral("乙"), true, p},
                                                  {QStringLiteral("丙"), QStringLiteral("乙"), true, p}}
                                  << true << kFine << kFineStyle;
    // An item whose new name equals its original takes no part, even when two such items share a
    // name.
    QTest::newRow("未改名的同名文件不算")
        << QList<Entry>{{QStringLiteral("同名.txt"), QStringLiteral("同名.txt"), false, p},
                        {QStringLiteral("同名.txt"), QStringLiteral("同名.txt"), false, p}}
        << true << kFine << kFineStyle;
    // Only b.txt changes its name, so the changed names form no group of two, although they match
    // a.txt's kept name.
    QTest::newRow("改名撞上未改名的不算") << QList<Entry>{{QStringLiteral("a.txt"), QStringLiteral("a.txt"), false, p},
                                                          {QStringLiteral("b.txt"), QStringLiteral("a.txt"), false, p}}
                                          << true << kFine << kFineStyle;
    // Four groups in the order 四, 一, 二, 三. 二 gets three files and the others two each, so there
    // are 2+2+3+2 = 9 files.
    QList<Entry> four;
    for (const QString& name :
         {QStringLiteral("四"), QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}) {
        for (int i = 0; i < (name == QStringLiteral("二") ? 3 : 2); ++i) {
            four.append({QStringLiteral("%1%2.txt").arg(name).arg(i), name + QStringLiteral(".txt"), false, p});
        }
    }
    // The heading counts all 9 files, but only the first three groups are listed, in order of
    // first appearance, followed by the total of 4 groups.
    QTest::newRow("四组只列前三组") << four << true
                                    << kHead.arg(9) +
                                           QStringLiteral(
                                               "四.txt (2个文件), 一.txt (2个文件), 二.txt (3个文件) 等共4种...")
                                    << kWarningStyle;
    // Names holding %1 or %2 appear in the report unchanged, so they are not substituted a second
    // time after being placed into the text.
    QTest::newRow("名字里的百分号原样显示")
        << QList<Entry>{{QStringLiteral("x.txt"), QStringLiteral("%2%1.txt"), false, p},
                        {QStringLiteral("y.txt"), QStringLiteral("%2%1.txt"), false, p}}
        << true << kHead.arg(2) + QStringLiteral("%2%1.txt (2个文件)") << kWarningStyle;
    // Renaming in place, the two items sit in folders 100 and 101, so the same new name in each is
    // no clash.
    QTest::newRow("原地改名时不同目录不算重名")
        << QList<Entry>{{QStringLiteral("a.txt"), QStringLiteral("同.txt"), false, p},
                        {QStringLiteral("b.txt"), QStringLiteral("同.txt"), false, p}}
        << false << kFine << kFineStyle;
    // a.txt and c.txt share folder 1 and map to 同.txt and 同.TXT, a clash of 2. b.txt in folder 2
    // stays out of it.
    QTest::newRow("原地改名时同一目录重名")
        << QList<Entry>{{QStringLiteral("a.txt"), QStringLiteral("同.txt"), false, p, 1},
                        {QStringLiteral("b.txt"), QStringLiteral("别.txt"), false, p, 2},
                        {QStringLiteral("c.txt"), QStringLiteral("同.TXT"), false, p, 1}}
        << false << kHead.arg(2) + QStringLiteral("同.txt (2个文件)") << kWarningStyle;
}

// Checks both ways of getting a report: straight from the items, and from the name groups that a
// preview pass collected. Both must give the same text and style.
void TestLivePreview::duplicate_check()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(bool, copies);
    QFETCH(QString, text);
    QFETCH(QString, style);
    const DuplicateReport report = check_duplicate_names(make_items(entries), copies);
    QCOMPARE(report.text, text);
    QCOMPARE(report.style, style);

    // A preview pass groups the changed names once; the report made from that grouping is the same.
    FileItemList items = make_items(entries);
    for (FileItem& item : items) {
        item.name_edited = true; // the pass keeps the names given
    }
    RenameEngine engine;
    // copies chooses a copy into one destination folder; a default RunDestination stands for
    // renaming in place.
    engine.destination = copies ? RunDestination::copy_to(QStringLiteral("/nonexistent/目标")) : RunDestination();
    engine.preview_rename(items);
    // The groups can be taken once per pass. The second call just after returns an empty optional,
    // as the next check requires.
    const std::optional<RenameEngine::ChangedNames> grouped = engine.take_pass_name_groups(items);
    QVERIFY(grouped.has_value());
    QVERIFY(!engine.take_pass_name_groups(items).has_value());
    const DuplicateReport from_pass = check_duplicate_names(items, *grouped);
    QCOMPARE(from_pass.text, text);
    QCOMPARE(from_pass.style, style);
}

// Ten items: seven with new names (the first marked warning), one unchanged warning, one unchanged
// error and one folder marked success. The summary counts 7 to rename, including the item with a
// warning, and 3 with problems: the two warnings plus the error.
void TestLivePreview::summary_counts()
{
    QList<Entry> entries;
    for (int i = 0; i < 7; ++i) {
        entries.append(
            {QStringLiteral("旧%1.txt").arg(i), QStringLiteral("新%1.txt").arg(i), false, QStringLiteral("pending")});
    }
    entries[0].status = QStringLiteral("warning");
    entries.append({QStringLiteral("同.txt"), QStringLiteral("同.txt"), false, QStringLiteral("warning")});
    entries.append({QStringLiteral("错.txt"), QStringLiteral("错.txt"), false, QStringLiteral("error")});
    entries.append({QStringLiteral("夹"), QStringLiteral("夹"), true, QStringLiteral("success")});
    QCOMPARE(preview_summary(make_items(entries)), QStringLiteral("总计: 10 | 将重命名: 7 | 有问题: 3"));
}

// Three quick toggles restart one pending timer rather than queueing a pass each. Exactly one
// timeout follows, and the odd number of toggles leaves replace switched on in the rules.
void TestLivePreview::burst_of_changes_gives_one_pass()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("一次"));
    f.add_files({WindowFixture::make_file(dir, QStringLiteral("第一章.txt"))});
    QSignalSpy passes(part<QTimer>(&*f.window, "preview_timer"), &QTimer::timeout);
    QCheckBox* replace = part<BasicRulesTab>(&*f.window, "basic_rules_tab")->chk_replace;
    replace->toggle();
    replace->toggle();
    replace->toggle();
    QVERIFY(passes.wait(5000));
    QVERIFY(f.settle());
    QCOMPARE(passes.count(), 1);
    // After the pass the timer is stopped, so nothing else is queued.
    QVERIFY(!part<QTimer>(&*f.window, "preview_timer")->isActive());
    QVERIFY(f.window->session().rules().replace.enabled);
}

void TestLivePreview::idle_after_a_pass()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("空闲"));
    f.add_files({WindowFixture::make_file(dir, QStringLiteral("a.txt"))});
    // Neither the pass of the command nor a refill schedules another pass.
    QVERIFY(!part<QTimer>(&*f.window, "preview_timer")->isActive());
    // Calling these directly runs or refills the preview without starting the timer, which the
    // next check confirms.
    f.window->update_preview();
    f.window->update_file_table();
    QVERIFY(!part<QTimer>(&*f.window, "preview_timer")->isActive());
    QVERIFY(f.settle());
    // With no rule on, the single file keeps its name: total 1, none to rename.
    QCOMPARE(f.status_text(), QStringLiteral("总计: 1 | 将重命名: 0 | 有问题: 0"));
}

// Even with no files, a rule change reaches the session at once and still produces a timeout. The
// pass then leaves the ready text and an empty warning label.
void TestLivePreview::empty_list_shows_nothing()
{
    WindowFixture f;
    QSignalSpy passes(part<QTimer>(&*f.window, "preview_timer"), &QTimer::timeout);
    part<BasicRulesTab>(&*f.window, "basic_rules_tab")->chk_case->setChecked(true);
    QVERIFY(f.window->session().rules().case_.enabled);
    QVERIFY(passes.wait(5000));
    QVERIFY(f.settle());
    QCOMPARE(f.status_text(), QStringLiteral("就绪"));
    QVERIFY(part<QLabel>(&*f.window, "exif_duplicate_warning")->text().isEmpty());
}

void TestLivePreview::unconnected_field_reaches_the_table()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("查找"));
    f.add_files({WindowFixture::make_file(dir, QStringLiteral("photo.jpg")),
                 WindowFixture::make_file(dir, QStringLiteral("IMG_7.JPG"))});
    FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    // Before any rule is on, row 1's planned name already has its extension in lower case. Row 0
    // shows the no-change message in column 5.
    QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("IMG_7.jpg"));
    QCOMPARE(model->index(0, 5).data().toString(), QStringLiteral("文件名无变化"));

    BasicRulesTab* tab = part<BasicRulesTab>(&*f.window, "basic_rules_tab");
    // The prefix is typed while the prefix box is off; ticking the box afterwards starts a pass
    // that still uses it.
    tab->txt_prefix->setText(QStringLiteral("前_"));
    QSignalSpy passes(part<QTimer>(&*f.window, "preview_timer"), &QTimer::timeout);
    tab->chk_prefix_suffix->setChecked(true);
    QVERIFY(passes.wait(5000));
    QVERIFY(f.settle());
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("前_photo.jpg"));
    QCOMPARE(f.status_text(), QStringLiteral("总计: 2 | 将重命名: 2 | 有问题: 0"));

    // With the box on, editing the text alone schedules another pass. The same spy waits for that
    // next timeout.
    tab->txt_prefix->setText(QStringLiteral("后_"));
    QVERIFY(passes.wait(5000));
    QVERIFY(f.settle());
    QCOMPARE(model->index(0, 2).data().toString(), QStringLiteral("后_photo.jpg"));
    QCOMPARE(model->index(1, 2).data().toString(), QStringLiteral("后_IMG_7.jpg"));
}

void TestLivePreview::typed_name_stays_until_reload()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("手改"));
    f.add_files({WindowFixture::make_file(dir, QStringLiteral("a.txt")),
                 WindowFixture::make_file(dir, QStringLiteral("b.txt"))});
    FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    QSignalSpy passes(part<QTimer>(&*f.window, "preview_timer"), &QTimer::timeout);
    // A new name typed into column 2 counts as a manual edit and arms the preview timer like a
    // rule change.
    QVERIFY(model->setData(model->index(0, 2), QStringLiteral("con.txt")));
    QVERIFY(passes.wait(5000));
    QVERIFY(f.settle());
    // The typed name is kept, yet validated.
    QCOMPARE(model->items().at(0).new_name, QStringLiteral("con.txt"));
    // The typed name is kept, but its row is validated: column 4 shows the error status, and
    // column 5 gives the reserved-name reason.
    QCOMPARE(model->index(0, 4).data().toString(), QStringLiteral("错误"));
    QCOMPARE(model->index(0, 5).data().toString(), QStringLiteral("'CON' 是Windows保留名称"));

    // A later rule change renames row 1 by the rule, while row 0 keeps its typed name.
    part<BasicRulesTab>(&*f.window, "basic_rules_tab")->txt_prefix->setText(QStringLiteral("x"));
    part<BasicRulesTab>(&*f.window, "basic_rules_tab")->chk_prefix_suffix->setChecked(true);
    QVERIFY(passes.wait(5000));
    QVERIFY(f.settle());
    QCOMPARE(model->items().at(0).new_name, QStringLiteral("con.txt"));
    QCOMPARE(model->items().at(1).new_name, QStringLiteral("xb.txt"));
}

void TestLivePreview::duplicate_warning_in_the_window()
{
    WindowFixture f;
    const QString one = WindowFixture::make_dir(tree_.path(), QStringLiteral("重名/一"));
    const QString two = WindowFixture::make_dir(tree_.path(), QStringLiteral("重名/二"));
    f.add_files({WindowFixture::make_file(one, QStringLiteral("报告.TXT")),
                 WindowFixture::make_file(two, QStringLiteral("报告.txt"))});
    QLabel* warning = part<QLabel>(&*f.window, "exif_duplicate_warning");
    // 报告.TXT becomes 报告.txt, the other stays as it is: only one changed item, no clash.
    QCOMPARE(warning->text(), kFine);
    QCOMPARE(warning->styleSheet(), kFineStyle);

    // With the suffix, both files map to 报告_终.txt. In save mode 0 the copies go into one target,
    // so the warning counts 2.
    part<BasicRulesTab>(&*f.window, "basic_rules_tab")->txt_suffix->setText(QStringLiteral("_终"));
    QSignalSpy passes(part<QTimer>(&*f.window, "preview_timer"), &QTimer::timeout);
    part<BasicRulesTab>(&*f.window, "basic_rules_tab")->chk_prefix_suffix->setChecked(true);
    QVERIFY(passes.wait(5000));
    QVERIFY(f.settle());
    QCOMPARE(warning->text(), kHead.arg(2) + QStringLiteral("报告_终.txt (2个文件)"));
    QCOMPARE(warning->styleSheet(), kWarningStyle);
    // Copies land side by side; renamed in place, the two stay in their own folders.
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    QVERIFY(passes.wait(5000));
    QVERIFY(f.settle());
    QCOMPARE(warning->text(), kFine);
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->items().at(0).status, ItemStatus::Pending);
    // Back to copying, the clash returns, and each row's status and message report it as well as
    // the label.
    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(0);
    QVERIFY(passes.wait(5000));
    QVERIFY(f.settle());
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->items().at(0).status, ItemStatus::Error);
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->items().at(1).error_message(),
             QStringLiteral("与其他项目的新文件名重复"));

    // Clearing the list empties the label straight away, without waiting for a pass.
    f.window->clear_files();
    QVERIFY(warning->text().isEmpty());
}

void TestLivePreview::pending_pass_marks_the_names_stale()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("过时"));
    f.add_files({WindowFixture::make_file(dir, QStringLiteral("a.txt"))});
    FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    const QModelIndex cell = model->index(0, FileTableModel::NewNameColumn);
    QVERIFY(!model->is_stale());
    QVERIFY(!cell.data(Qt::ForegroundRole).isValid());

    // Records the dataChanged signals sent when the pending pass marks the names stale.
    QSignalSpy marked(model, &FileTableModel::dataChanged);
    part<BasicRulesTab>(&*f.window, "basic_rules_tab")->txt_prefix->setText(QStringLiteral("新_"));
    part<BasicRulesTab>(&*f.window, "basic_rules_tab")->chk_prefix_suffix->setChecked(true);
    // Until the pass lands: the old name, greyed and in italics, and the status line says so.
    QCOMPARE(cell.data().toString(), QStringLiteral("a.txt"));
    QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>(), QColor(0x64, 0x74, 0x8B));
    QVERIFY(cell.data(Qt::FontRole).value<QFont>().italic());
    QCOMPARE(f.status_text(), QStringLiteral("正在预览…"));
    QVERIFY(!marked.isEmpty());
    // The first change notice starts at the new-name column, so marking the names stale touches
    // that column.
    QCOMPARE(marked.first().at(0).value<QModelIndex>().column(), int(FileTableModel::NewNameColumn));

    // settle lets the pass finish; it writes the new name and drops the stale font and colour
    // roles.
    QVERIFY(f.settle());
    QCOMPARE(cell.data().toString(), QStringLiteral("新_a.txt"));
    QVERIFY(!model->is_stale());
    QVERIFY(!cell.data(Qt::FontRole).isValid());
    QCOMPARE(f.status_text(), QStringLiteral("总计: 1 | 将重命名: 1 | 有问题: 0"));
}

void TestLivePreview::newer_change_supersedes_the_pass_under_way()
{
    WindowFixture f;
    add_numbered_files(f, tree_.path(), QStringLiteral("取代"), QStringLiteral("%1.txt"), 50);
    FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    BasicRulesTab* tab = part<BasicRulesTab>(&*f.window, "basic_rules_tab");
    // Every name the table is told of, from here on.
    QStringList shown;
    // Records row 0's new name each time a change notice starts at row 0, so any older name ever
    // shown would be caught.
    connect(model, &FileTableModel::dataChanged, this, [&](const QModelIndex& first) {
        if (first.row() == 0) {
            shown.append(model->index(0, FileTableModel::NewNameColumn).data().toString());
        }
    });
    FileTableWidget* table = part<FilePanel>(&*f.window, "file_list_panel")->file_table;
    // Row 3 is selected before the passes. A table reset would change the selection, which the
    // counter below would show.
    table->selectRow(3);
    int selection_changes = 0;
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [&] { ++selection_changes; });

    tab->txt_prefix->setText(QStringLiteral("旧_"));
    tab->chk_prefix_suffix->setChecked(true);
    // The first update_preview starts a pass for "旧_"; the prefix then changes and a second pass
    // is started before the first lands.
    f.window->update_preview();
    tab->txt_prefix->setText(QStringLiteral("新_"));
    f.window->update_preview();
    QVERIFY(f.settle());
    QCOMPARE(model->index(0, FileTableModel::NewNameColumn).data().toString(), QStringLiteral("新_0.txt"));
    // The first pass's names never reached row 0: the newer pass replaced it before its results
    // were shown.
    QVERIFY(!shown.contains(QStringLiteral("旧_0.txt")));
    // The pass changed the rows' data; it did not reset the table and so kept the highlight.
    QCOMPARE(selection_changes, 0);
    QVERIFY(table->selectionModel()->isRowSelected(3, {}));
}

void TestLivePreview::rows_on_screen_are_named_before_the_pass_lands()
{
    WindowFixture f;
    // 300 rows are added so that not all of them fit in a 1000×700 window; the check below insists
    // that the last visible row lies before row 299.
    add_numbered_files(f, tree_.path(), QStringLiteral("先行"), QStringLiteral("第%1页.txt"), 300);
    f.window->resize(1000, 700);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(&*f.window));
    FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    FileTableWidget* table = part<FilePanel>(&*f.window, "file_list_panel")->file_table;
    const int last_on_screen = table->rowAt(table->viewport()->height() - 1);
    QVERIFY(last_on_screen > 0 && last_on_screen < 299);
    const auto new_name = [&](int row) { return model->index(row, FileTableModel::NewNameColumn); };

    // The table as it stands when it is first told of new names, with the pass still on its way.
    QStringList early;
    bool top_marked = true;
    bool bottom_marked = false;
    QString status;
    RenameSession& session = f.window->session();
    // On the first rows_changed while the preview is still pending, records the visible rows'
    // names, whether the first changed row still carries a stale font, whether row 299 is still in
    // italics, and the status text.
    connect(&session, &RenameSession::rows_changed, this, [&](int first) {
        // Only the first notice during the pending pass is recorded; later ones, and any after the
        // pass, are skipped.
        if (!session.preview_pending() || !early.isEmpty()) {
            return;
        }
        for (int row = 0; row <= last_on_screen; ++row) {
            early.append(new_name(row).data().toString());
        }
        top_marked = new_name(first).data(Qt::FontRole).isValid();
        bottom_marked = new_name(299).data(Qt::FontRole).value<QFont>().italic();
        status = f.status_text();
    });
    BasicRulesTab* tab = part<BasicRulesTab>(&*f.window, "basic_rules_tab");
    tab->txt_prefix->setText(QStringLiteral("先_"));
    tab->chk_prefix_suffix->setChecked(true);
    f.window->update_preview();
    QVERIFY(f.settle());

    // The early names already equal the final ones and carry the prefix. The visible rows were
    // cleared of the stale mark first, while row 299 was still marked.
    QCOMPARE(early.size(), last_on_screen + 1);
    for (int row = 0; row <= last_on_screen; ++row) {
        QCOMPARE(early.at(row), new_name(row).data().toString());
        QVERIFY(early.at(row).startsWith(QStringLiteral("先_第")));
    }
    QVERIFY(!top_marked);
    QVERIFY(bottom_marked);
    QCOMPARE(status, QStringLiteral("正在预览…"));
    // Once the pass lands, the off-screen last row has its name too and its stale font is gone.
    QCOMPARE(new_name(299).data().toString(), QStringLiteral("先_") + model->items().at(299).original_name);
    QVERIFY(!new_name(299).data(Qt::FontRole).isValid());
}

void TestLivePreview::edits_during_a_pass_reach_the_newest_names()
{
    WindowFixture f;
    add_numbered_files(f, tree_.path(), QStringLiteral("途中"), QStringLiteral("%1号.txt"), 40);
    FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    BasicRulesTab* tab = part<BasicRulesTab>(&*f.window, "basic_rules_tab");
    tab->txt_prefix->setText(QStringLiteral("前_"));
    tab->chk_prefix_suffix->setChecked(true);
    f.window->update_preview();
    // update_preview leaves a pass pending, so the three edits below arrive while it is under way.
    QVERIFY(f.window->session().preview_pending());
    // While that pass is under way: a tick, a typed name and another rule change.
    QVERIFY(model->setData(model->index(3, FileTableModel::CheckColumn), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(model->setData(model->index(5, FileTableModel::NewNameColumn), QStringLiteral("手改.txt")));
    tab->txt_prefix->setText(QStringLiteral("后_"));
    QVERIFY(f.settle());

    for (int row = 0; row < 40; ++row) {
        const FileItem& item = model->items().at(row);
        // Row 5 keeps the typed name, every other row gets the newest prefix, and only row 3 is
        // unticked.
        QCOMPARE(item.new_name, row == 5 ? QStringLiteral("手改.txt") : QStringLiteral("后_") + item.original_name);
        QCOMPARE(model->index(row, FileTableModel::CheckColumn).data(Qt::CheckStateRole).toInt(),
                 int(row == 3 ? Qt::Unchecked : Qt::Checked));
    }
    // The summary counts all 40 rows as renamed, unticked row 3 among them; the tick only affects
    // which rows are requested.
    QCOMPARE(f.status_text(), QStringLiteral("总计: 40 | 将重命名: 40 | 有问题: 0"));
    int runnable = 0;
    // requested_rows leaves out unticked row 3, giving 39, and all 39 are runnable.
    const QVector<int> requested = f.window->session().requested_rows(&runnable);
    QCOMPARE(requested.size(), 39);
    QVERIFY(!requested.contains(3));
    QCOMPARE(runnable, 39);
}

QTEST_MAIN(TestLivePreview)
#include "test_live_preview.moc"
