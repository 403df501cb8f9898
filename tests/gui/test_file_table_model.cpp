/*
 * Checks FileTableModel as a view over a RenameSession: each test builds a session, wraps it in a
 * model, and changes it either through the session (load, add, update, remove, clear, preview,
 * mapping) or through the model (setData, toggle_selected, set_all_selected). The model is always
 * built before items are loaded, so every expectation depends on the model following session
 * changes on its own. Cell text, tooltips, colours, header labels, flags, the cell_edited signal
 * and row removal are compared against fixed values, and QAbstractItemModelTester watches a long
 * run of structural changes.
 */
#include "ui/file_table_model.h"

#include "core/rename_session.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QSignalSpy>
#include <QtTest>

// Needed so FileItem can be a QTest data column and be read back with QFETCH in cells().
Q_DECLARE_METATYPE(FileItem)

namespace {

// Paths under /nonexistent/ keep the tests off the disk. When no new name is given, the cells and
// other_columns tests expect the new-name cell and new_name to equal the original name.
FileItem file_item(const QString& name, const QString& new_name = {}, ItemStatus status = ItemStatus::Pending,
                   ItemProblem problem = ItemProblem::None, const QString& detail = {})
{
    FileItem item(QStringLiteral("/nonexistent/") + name, name, new_name);
    item.set_status(status, problem, detail);
    return item;
}

FileItem folder_item(const QString& name)
{
    // The new name equals the name, so the row counts as unchanged; cells() expects this item to
    // show as a folder with a blue name.
    return FileItem(QStringLiteral("/nonexistent/") + name, name, name, 0, {}, {}, {}, true, ItemStatus::Pending, true);
}

QString colour_of(const QVariant& value)
{
    // Upper-case hex lets results match literals such as "#DCFCE7" exactly, and an unset role
    // becomes an empty string, so rows that expect no colour compare against QString().
    return value.isValid() ? value.value<QColor>().name(QColor::HexRgb).toUpper() : QString();
}

} // namespace

class TestFileTableModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cells_data();
    void cells();
    void headers_and_flags();
    void check_box_sets_selected();
    void typed_name_is_kept_and_marked();
    void untouched_editor_pins_nothing();
    void other_columns_reject_edits();
    void structure_changes_pass_the_model_tester();
    void remove_rows_skips_outside_rows();
    void toggle_ticks_rows_as_a_whole();
};

// Each row pairs one item with the five expected texts of columns 1 to 5 and three expected
// colours; an empty string means the cell must leave that role unset.
void TestFileTableModel::cells_data()
{
    QTest::addColumn<FileItem>("item");
    QTest::addColumn<QStringList>("texts");      // columns 1 to 5
    QTest::addColumn<QString>("name_colour");    // column 1 text colour
    QTest::addColumn<QString>("new_background"); // column 2 background
    QTest::addColumn<QString>("problem_colour"); // columns 4 and 5 text colour

    QTest::newRow("未改名的文件") << file_item(QStringLiteral("照片.jpg"))
                                  << QStringList{QStringLiteral("照片.jpg"), QStringLiteral("照片.jpg"),
                                                 QStringLiteral("文件"), QStringLiteral("待处理"),
                                                 QStringLiteral("文件名无变化")}
                                  << QString() << QString() << QString();
    QTest::newRow("改名的文件绿色背景") << file_item(QStringLiteral("a.txt"), QStringLiteral("b.txt"))
                                        << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                                                       QStringLiteral("文件"), QStringLiteral("待处理"), QString()}
                                        << QString() << QStringLiteral("#DCFCE7") << QString();
    QTest::newRow("文件夹蓝色") << folder_item(QStringLiteral("资料"))
                                << QStringList{QStringLiteral("资料"), QStringLiteral("资料"), QStringLiteral("文件夹"),
                                               QStringLiteral("待处理"), QStringLiteral("文件名无变化")}
                                << QStringLiteral("#2563EB") << QString() << QString();
    QTest::newRow("警告橙色") << file_item(QStringLiteral("README"), QStringLiteral("README"), ItemStatus::Warning,
                                           ItemProblem::NoExtension)
                              << QStringList{QStringLiteral("README"), QStringLiteral("README"), QStringLiteral("文件"),
                                             QStringLiteral("警告"), QStringLiteral("原文件无扩展名")}
                              << QString() << QString() << QStringLiteral("#F59E0B");
    QTest::newRow("错误红色") << file_item(QStringLiteral("a.txt"), QStringLiteral("con.txt"), ItemStatus::Error,
                                           ItemProblem::ReservedName, QStringLiteral("CON"))
                              << QStringList{QStringLiteral("a.txt"), QStringLiteral("con.txt"), QStringLiteral("文件"),
                                             QStringLiteral("错误"), QStringLiteral("'CON' 是Windows保留名称")}
                              << QString() << QStringLiteral("#DCFCE7") << QStringLiteral("#EF4444");
    QTest::newRow("成功") << file_item(QStringLiteral("a.txt"), QStringLiteral("b.txt"), ItemStatus::Success)
                          << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("文件"),
                                         QStringLiteral("成功"), QString()}
                          << QString() << QStringLiteral("#DCFCE7") << QString();
    // The new name differs only in case, yet the row still gets the changed-name background, so
    // the comparison is case-sensitive.
    QTest::newRow("只差大小写也算改名") << file_item(QStringLiteral("a.txt"), QStringLiteral("A.txt"))
                                        << QStringList{QStringLiteral("a.txt"), QStringLiteral("A.txt"),
                                                       QStringLiteral("文件"), QStringLiteral("待处理"), QString()}
                                        << QString() << QStringLiteral("#DCFCE7") << QString();
}

void TestFileTableModel::cells()
{
    QFETCH(FileItem, item);
    QFETCH(QStringList, texts);
    QFETCH(QString, name_colour);
    QFETCH(QString, new_background);
    QFETCH(QString, problem_colour);

    RenameSession session;
    FileTableModel model(&session);
    session.load_items({item});
    // Column 0 holds only a check box, ticked as soon as the item is loaded, and has no display
    // text.
    QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(!model.index(0, 0).data(Qt::DisplayRole).isValid());
    for (int column = 1; column <= 5; ++column) {
        QCOMPARE(model.index(0, column).data().toString(), texts.at(column - 1));
        // Only the name cells say where the item lies.
        if (column <= 2) {
            // The tooltip is the parent folder of original_path, written with the platform's
            // separators.
            QCOMPARE(model.index(0, column).data(Qt::ToolTipRole).toString(),
                     QStringLiteral("所在文件夹: ") + QDir::toNativeSeparators(QStringLiteral("/nonexistent")));
        } else {
            QVERIFY(!model.index(0, column).data(Qt::ToolTipRole).isValid());
        }
    }
    QCOMPARE(colour_of(model.index(0, 1).data(Qt::ForegroundRole)), name_colour);
    QCOMPARE(colour_of(model.index(0, 2).data(Qt::BackgroundRole)), new_background);
    QCOMPARE(colour_of(model.index(0, 4).data(Qt::ForegroundRole)), problem_colour);
    QCOMPARE(colour_of(model.index(0, 5).data(Qt::ForegroundRole)), problem_colour);
    // The type column is never coloured, not even in the warning and error rows.
    QCOMPARE(colour_of(model.index(0, 3).data(Qt::ForegroundRole)), QString());
}

void TestFileTableModel::headers_and_flags()
{
    RenameSession session;
    FileTableModel model(&session);
    session.load_items({file_item(QStringLiteral("a.txt"))});
    const QStringList headers = {QString(),
                                 QStringLiteral("原文件名"),
                                 QStringLiteral("新文件名"),
                                 QStringLiteral("类型"),
                                 QStringLiteral("状态"),
                                 QStringLiteral("信息")};
    QCOMPARE(model.columnCount(), 6);
    for (int column = 0; column < 6; ++column) {
        QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), headers.at(column));
    }
    // Vertical headers are 1-based row numbers: row 0 shows 1.
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
    QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
    QVERIFY(model.flags(model.index(0, 2)) & Qt::ItemIsEditable);
    // Only the new-name column is editable; the tick column is user-checkable instead.
    for (const int column : {0, 1, 3, 4, 5}) {
        QVERIFY2(!(model.flags(model.index(0, column)) & Qt::ItemIsEditable), qPrintable(QString::number(column)));
    }
}

void TestFileTableModel::check_box_sets_selected()
{
    RenameSession session;
    FileTableModel model(&session);
    session.load_items({file_item(QStringLiteral("一.txt")), file_item(QStringLiteral("二.txt"))});
    QSignalSpy edited(&model, &FileTableModel::cell_edited);
    // Unticking row 1 leaves row 0 ticked, and cell_edited carries the row as its first argument.
    QVERIFY(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(model.items().at(0).selected);
    QVERIFY(!model.items().at(1).selected);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(0).toInt(), 1);
    QCOMPARE(model.get_selected_items().size(), 1);
    QCOMPARE(model.get_selected_items().first().original_name, QStringLiteral("一.txt"));
    QVERIFY(!model.all_selected());
    model.set_all_selected(true);
    QVERIFY(model.all_selected());
}

void TestFileTableModel::typed_name_is_kept_and_marked()
{
    RenameSession session;
    FileTableModel model(&session);
    session.load_items({file_item(QStringLiteral("旧.txt"))});
    QSignalSpy edited(&model, &FileTableModel::cell_edited);
    // setData with the default edit role stores the typed name and marks it as edited, and the
    // info column is then expected to be empty.
    QVERIFY(model.setData(model.index(0, 2), QStringLiteral("新.txt")));
    QCOMPARE(model.items().at(0).new_name, QStringLiteral("新.txt"));
    QVERIFY(model.items().at(0).name_edited);
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.at(0).at(1).toInt(), int(FileTableModel::NewNameColumn));
    QCOMPARE(model.index(0, 5).data().toString(), QString());
}

void TestFileTableModel::untouched_editor_pins_nothing()
{
    RenameSession session;
    FileTableModel model(&session);
    session.load_items({file_item(QStringLiteral("旧.txt"), QStringLiteral("规则.txt"))});
    QSignalSpy edited(&model, &FileTableModel::cell_edited);
    // Writing back the name the rules already produced returns false, does not set name_edited and
    // emits nothing, so an editor closed without changes leaves the rule-made name free to change
    // later.
    QVERIFY(!model.setData(model.index(0, 2), QStringLiteral("规则.txt")));
    QVERIFY(!model.items().at(0).name_edited);
    QCOMPARE(edited.count(), 0);
}

void TestFileTableModel::other_columns_reject_edits()
{
    RenameSession session;
    FileTableModel model(&session);
    session.load_items({file_item(QStringLiteral("a.txt"))});
    // The original name, type, status and info columns all refuse text.
    for (const int column : {1, 3, 4, 5}) {
        QVERIFY(!model.setData(model.index(0, column), QStringLiteral("x")));
    }
    QCOMPARE(model.items().at(0).original_name, QStringLiteral("a.txt"));
    QCOMPARE(model.items().at(0).new_name, QStringLiteral("a.txt"));
    // get_item returns null for rows past the end and for negative rows.
    QVERIFY(!model.get_item(1));
    QVERIFY(!model.get_item(-1));
}

void TestFileTableModel::structure_changes_pass_the_model_tester()
{
    RenameSession session;
    FileTableModel model(&session);
    // In QtTest mode any broken model rule the tester sees is reported as a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    session.load_items({file_item(QStringLiteral("a.txt")), folder_item(QStringLiteral("目录"))});
    FileItemList more;
    for (int i = 0; i < 200; ++i) {
        more.append(file_item(QStringLiteral("文件%1.txt").arg(i)));
    }
    // 2 loaded rows plus 200 added gives the 202 checked next.
    session.add_items(more);
    QCOMPARE(model.rowCount(), 202);
    model.setData(model.index(3, 0), Qt::Unchecked, Qt::CheckStateRole);
    model.setData(model.index(4, 2), QStringLiteral("x.txt"));
    // update_item replaces row 5 in place, and get_item shows the new item at once.
    session.update_item(5, file_item(QStringLiteral("换.txt")));
    QCOMPARE(model.get_item(5)->original_name, QStringLiteral("换.txt"));
    model.refresh();
    // A preview pass and a mapping reach the view as changed rows.
    session.set_rules(RenameRules());
    session.preview();
    // Rows 0 and 1 come from load_items, so "文件7" sits at row 2 + 7 = 9; the mapping matches one
    // item and its new name keeps the ".txt" extension.
    QCOMPARE(session.apply_mapping({{QStringLiteral("文件7"), QStringLiteral("第七")}}), 1);
    QCOMPARE(model.index(9, FileTableModel::NewNameColumn).data().toString(), QStringLiteral("第七.txt"));
    model.toggle_selected({6, 7});

    // A contiguous block, then many scattered rows (the rebuild path), then the rest.
    QCOMPARE(session.remove_rows({10, 11, 12}), 3);
    QList<int> every_other;
    for (int row = 0; row < model.rowCount(); row += 2) {
        every_other.append(row);
    }
    const int before = model.rowCount();
    QCOMPARE(session.remove_rows(every_other), every_other.size());
    QCOMPARE(model.rowCount(), before - every_other.size());
    // Row 0 ("a.txt") was among the removed rows, so the folder from row 1 moves up to the top.
    QCOMPARE(model.items().at(0).original_name, QStringLiteral("目录"));
    session.clear();
    QCOMPARE(model.rowCount(), 0);
    QVERIFY(model.is_empty());
}

void TestFileTableModel::remove_rows_skips_outside_rows()
{
    RenameSession session;
    FileTableModel model(&session);
    session.load_items(
        {file_item(QStringLiteral("a.txt")), file_item(QStringLiteral("b.txt")), file_item(QStringLiteral("c.txt"))});
    // The duplicate 2 counts once and rows 7 and -1 are skipped, so only rows 0 and 2 go and
    // "b.txt" is left.
    QCOMPARE(session.remove_rows({2, 0, 2, 7, -1}), 2);
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.items().at(0).original_name, QStringLiteral("b.txt"));
}

void TestFileTableModel::toggle_ticks_rows_as_a_whole()
{
    RenameSession session;
    FileTableModel model(&session);
    session.load_items(
        {file_item(QStringLiteral("a.txt")), file_item(QStringLiteral("b.txt")), file_item(QStringLiteral("c.txt"))});
    QSignalSpy edited(&model, &FileTableModel::cell_edited);
    QSignalSpy changed(&model, &FileTableModel::dataChanged);
    // Rows 0 and 2 are both ticked, so toggling unticks both; row 9 does not exist and is ignored.
    model.toggle_selected({2, 0, 9});
    QCOMPARE(model.get_selected_items().size(), 1);
    QCOMPARE(model.get_selected_items().first().original_name, QStringLiteral("b.txt"));
    // One notice for the whole change, however many rows it touched.
    QCOMPARE(edited.count(), 1);
    QCOMPARE(edited.first().at(1).toInt(), int(FileTableModel::CheckColumn));
    // One dataChanged covers both rows even though they are not next to each other.
    QCOMPARE(changed.count(), 1);
    model.toggle_selected({0, 1}); // one of them unticked: both become ticked
    QVERIFY(model.items().at(0).selected && model.items().at(1).selected);
    model.toggle_selected({0, 1});
    QVERIFY(!model.items().at(0).selected && !model.items().at(1).selected);
    // Neither row exists, so no cell_edited is sent: the count stays at the 3 from the three
    // earlier toggles.
    model.toggle_selected({-1, 5});
    QCOMPARE(edited.count(), 3);
}

QTEST_MAIN(TestFileTableModel)
#include "test_file_table_model.moc"
