/*
 * Tests the Excel import page and the list export: the page's widgets and defaults, the messages
 * each kind of workbook brings, the 100-row cap of the preview table, the header box, a mapping
 * kept before any list, failed loads, the template, and an export that is edited and imported
 * back. Workbooks are written with libxlsxwriter into tree_ or a local temporary folder. They are
 * chosen by queuing a file answer on the scripted prompter and clicking the select button, which
 * loads and previews at once. Every message the page shows is caught by the prompter and compared
 * as kind|title|message strings.
 */
#include "ui/excel_import_tab.h"
#include "ui/file_panel.h"
#include "ui/file_table_model.h"
#include "window_fixture.h"

#include <xlsxwriter.h>

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

using TextRows = QList<QStringList>;
// Registers the row list with the meta-type system so QTest data columns can hold it.
Q_DECLARE_METATYPE(TextRows)

namespace {

/// A workbook whose first sheet holds the rows as text cells (empty texts stay empty cells).
bool write_rows(const QString& path, const TextRows& rows)
{
    // encodeName gives the path in the local 8-bit file-name encoding the C library takes; a null
    // workbook means it could not be created.
    lxw_workbook* workbook = workbook_new(QFile::encodeName(path).constData());
    if (workbook == nullptr) {
        return false;
    }
    // A null name lets the library choose the sheet's name; the workbook has this one sheet only.
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows.at(r).size(); ++c) {
            // Empty texts are skipped, so those cells are absent from the file rather than empty
            // strings, which gives rows that end early.
            if (!rows.at(r).at(c).isEmpty()) {
                worksheet_write_string(sheet, lxw_row_t(r), lxw_col_t(c), rows.at(r).at(c).toUtf8().constData(),
                                       nullptr);
            }
        }
    }
    // Nothing is on disk until workbook_close, which also frees the workbook; any error it reports
    // fails the write.
    return workbook_close(workbook) == LXW_NO_ERROR;
}

// Joins each caught message as kind|title|message, so a whole run of prompts compares as one list.
QStringList shown(const ScriptedPrompter* prompter)
{
    QStringList texts;
    for (const ScriptedPrompter::Shown& s : prompter->shown) {
        texts.append(s.kind + QLatin1Char('|') + s.title + QLatin1Char('|') + s.message);
    }
    return texts;
}

// The new_name of each item in row order, i.e. the preview the tests check.
QStringList new_names(const MainWindow& window)
{
    QStringList names;
    for (const FileItem& item : part<FileTableModel>(&window, "file_model")->items()) {
        names.append(item.new_name);
    }
    return names;
}

// Entries actually on disk, folders included, sorted by name, for checking a run's result.
QStringList names_in(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// Header texts of the two columns, used as the first row of most workbooks below.
const QString kHeaderA = QStringLiteral("原文件名（不含后缀）");
const QString kHeaderB = QStringLiteral("新文件名（不含后缀）");

} // namespace

class TestExcelTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void page_layout();
    void messages_data();
    void messages();
    void preview_table_shows_at_most_100_rows();
    void header_box_and_same_column();
    void mapping_kept_while_list_is_empty();
    void failed_load_and_later_mappings_keep_earlier_state();
    void template_written_and_read_back();
    void export_command();
    void import_excel_brings_the_page_forward();
    void round_trip_export_edit_import_run();

private:
    /// Loads `rows` as a workbook through the file chooser, as the user would.
    void choose_workbook(WindowFixture& f, const QString& name, const TextRows& rows);
    // Temporary folder for workbooks and folders, alive as long as the test object.
    QTemporaryDir tree_;
};

// Writes the workbook under tree_, queues its path as the file chooser's answer and clicks the
// select button; the load and its messages happen within that click.
void TestExcelTab::choose_workbook(WindowFixture& f, const QString& name, const TextRows& rows)
{
    const QString path = QDir(tree_.path()).filePath(name);
    // QVERIFY only leaves this helper on failure, so the caller goes on after a failed write, with
    // the failure already recorded.
    QVERIFY(write_rows(path, rows));
    f.prompter->file_answers.enqueue(path);
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->btn_select_excel->click();
}

void TestExcelTab::page_layout()
{
    WindowFixture f;
    ExcelImportTab* tab = part<ExcelImportTab>(&*f.window, "excel_import_tab");
    // The Excel page is the fourth tab, index 3, which import_excel later brings forward.
    QCOMPARE(part<QTabWidget>(&*f.window, "rules_tabs")->indexOf(tab), 3);
    QCOMPARE(part<QTabWidget>(&*f.window, "rules_tabs")->tabText(3), QStringLiteral("Excel导入"));
    QCOMPARE(tab->objectName(), QStringLiteral("excel_import_tab"));
    QCOMPARE(f.find<QPushButton>("btn_select_excel")->text(), QStringLiteral("选择Excel文件..."));
    QCOMPARE(f.find<QLabel>("excel_path_label")->text(), QStringLiteral("未选择文件"));
    QCOMPARE(f.find<QPushButton>("btn_export_template")->text(), QStringLiteral("导出Excel模板"));
    QCOMPARE(f.find<QCheckBox>("chk_excel_header")->text(), QStringLiteral("第一行是表头"));
    QVERIFY(f.find<QCheckBox>("chk_excel_header")->isChecked());
    QPushButton* preview = f.find<QPushButton>("btn_preview_mapping");
    QCOMPARE(preview->text(), QStringLiteral("预览映射"));
    QVERIFY(!preview->isEnabled());
    // Both column boxes list A to J, and their defaults pick A as source and B as target.
    const QStringList letters = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                 QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H"),
                                 QStringLiteral("I"), QStringLiteral("J")};
    for (const char* name : {"cmb_source_column", "cmb_target_column"}) {
        QComboBox* combo = f.find<QComboBox>(name);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            items.append(combo->itemText(i));
        }
        QCOMPARE(items, letters);
    }
    QCOMPARE(f.find<QComboBox>("cmb_source_column")->currentText(), QStringLiteral("A"));
    QCOMPARE(f.find<QComboBox>("cmb_target_column")->currentText(), QStringLiteral("B"));
    QTableWidget* table = f.find<QTableWidget>("mapping_preview");
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("原文件名"));
    QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("新文件名"));
    QVERIFY(table->alternatingRowColors());
    QCOMPARE(tab->findChild<QGroupBox*>()->title(), QStringLiteral("Excel映射设置"));
    // Nothing is loaded or mapped before a workbook is chosen, so a preview only warns.
    QVERIFY(!tab->excel_data.has_value());
    QVERIFY(f.window->session().mapping().isEmpty());
    tab->preview_mapping();
    QCOMPARE(shown(f.prompter), QStringList{QStringLiteral("warning|提示|请先选择Excel文件")});
}

void TestExcelTab::messages_data()
{
    // rows is the workbook, target_column the target box's index (1 for B, 2 for C), listed the
    // files added first, expected the prompts in order and names_after the new names afterwards.
    QTest::addColumn<TextRows>("rows");
    QTest::addColumn<int>("target_column");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QStringList>("names_after");

    // A header and two data pairs; suffixes in both columns are dropped in matching, so
    // IMG_001.png matches IMG_001.JPG and 总结.v2 gives 总结 plus the file's own suffix.
    const TextRows mapping = {{kHeaderA, kHeaderB},
                              {QStringLiteral("IMG_001.png"), QStringLiteral("照片")},
                              {QStringLiteral("报告"), QStringLiteral("总结.v2")}};
    const QString loaded3 = QStringLiteral("information|成功|已加载 3 行数据");
    // An empty sheet loads 0 rows, then warns that the data is empty.
    QTest::newRow("空工作表") << TextRows() << 1 << QStringList()
                              << QStringList{QStringLiteral("information|成功|已加载 0 行数据"),
                                             QStringLiteral("warning|提示|Excel文件数据为空")}
                              << QStringList();
    // A header-only sheet loads 1 row and has nothing to preview.
    QTest::newRow("只有表头一行") << TextRows{{kHeaderA, kHeaderB}} << 1 << QStringList()
                                  << QStringList{QStringLiteral("information|成功|已加载 1 行数据"),
                                                 QStringLiteral("warning|提示|没有可预览的数据（总行数: 1）")}
                                  << QStringList();
    // Target column C lies past every row, so no valid pair is found; the unmapped IMG_001.JPG is
    // previewed as IMG_001.jpg.
    QTest::newRow("新文件名列超出数据") << mapping << 2 << QStringList{QStringLiteral("IMG_001.JPG")}
                                        << QStringList{loaded3,
                                                       QStringLiteral(
                                                           "warning|提示|没有找到有效的映射关系，请检查原文件名"
                                                           "列和新文件名列的设置")}
                                        << QStringList{QStringLiteral("IMG_001.jpg")};
    // With no files listed the 2 pairs are kept, and the warning says they apply once files are
    // loaded.
    QTest::newRow("文件列表为空") << mapping << 1 << QStringList()
                                  << QStringList{loaded3,
                                                 QStringLiteral("warning|提示|文件列表为空！\n\n请先选择一个文件夹加载"
                                                                "文件。\n找到 2 个映射关系，将在加载文件后自动应用。")}
                                  << QStringList();
    // Two of the three files match: IMG_001.JPG and 报告.pdf; img_001.jpg differs by case and keeps
    // its name.
    QTest::newRow("有匹配") << mapping << 1
                            << QStringList{QStringLiteral("IMG_001.JPG"), QStringLiteral("img_001.jpg"),
                                           QStringLiteral("报告.pdf")}
                            << QStringList{loaded3, QStringLiteral("information|映射成功|已成功匹配并映射 2 个文件"),
                                           QStringLiteral("information|成功|找到 2 个映射，已匹配 2 个文件")}
                            << QStringList{QStringLiteral("照片.JPG"), QStringLiteral("img_001.jpg"),
                                           QStringLiteral("总结.pdf")};
    // Pairs exist but no listed file matches, so the page shows a failure warning then an
    // information note, and the name stays.
    QTest::newRow("没有匹配")
        << mapping << 1 << QStringList{QStringLiteral("其他.txt")}
        << QStringList{loaded3, QStringLiteral("warning|映射失败|没有找到匹配的文件，请检查文件名是否一致"),
                       QStringLiteral("information|提示|找到 2 个映射关系，但没有文件匹配。\n请确保文件"
                                      "列表中的文件名与Excel中的原文件名一致。")}
        << QStringList{QStringLiteral("其他.txt")};
}

void TestExcelTab::messages()
{
    QFETCH(TextRows, rows);
    QFETCH(int, target_column);
    QFETCH(QStringList, listed);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, names_after);

    WindowFixture f;
    QTemporaryDir dir;
    QStringList paths;
    for (const QString& name : listed) {
        paths.append(WindowFixture::make_file(dir.path(), name));
    }
    // With nothing listed no files are added, so the list stays empty.
    if (!paths.isEmpty()) {
        f.add_files(paths);
    }
    // Prompts from adding files are dropped so only the workbook's own are compared.
    f.prompter->shown.clear();
    // The target column is set before the choice, as the choice itself runs the preview.
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->cmb_target_column->setCurrentIndex(target_column);
    choose_workbook(f, QStringLiteral("映射.xlsx"), rows);
    QCOMPARE(shown(f.prompter), expected);
    QCOMPARE(new_names(*f.window), names_after);
    int mapped = 0;
    for (const FileItem& item : part<FileTableModel>(&*f.window, "file_model")->items()) {
        mapped += item.excel_mapped ? 1 : 0;
    }
    // Only the case with a success prompt second maps items, 2 of them; every other case maps
    // none.
    QCOMPARE(mapped, expected.size() == 3 && expected.at(1).contains(QStringLiteral("映射成功")) ? 2 : 0);
    if (target_column == 2) {
        // The table gets its rows, but no row has column C.
        QTableWidget* table = part<ExcelImportTab>(&*f.window, "excel_import_tab")->mapping_preview;
        // The two data rows below the header still get table rows.
        QCOMPARE(table->rowCount(), 2);
        QVERIFY(table->item(0, 0) == nullptr && table->item(1, 1) == nullptr);
    }
}

void TestExcelTab::preview_table_shows_at_most_100_rows()
{
    WindowFixture f;
    TextRows rows{{kHeaderA, kHeaderB}};
    // 250 data rows under the header; arg pads the number to three digits, so 1 becomes
    // IMG_001.JPG.
    for (int i = 1; i <= 250; ++i) {
        rows.append(
            {QStringLiteral("IMG_%1.JPG").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("照片%1.jpg").arg(i)});
    }
    QTemporaryDir dir;
    // The one listed file matches row 200, beyond the first 100 the table shows.
    f.add_files({WindowFixture::make_file(dir.path(), QStringLiteral("IMG_200.JPG"))});
    choose_workbook(f, QStringLiteral("大表.xlsx"), rows);
    QTableWidget* table = part<ExcelImportTab>(&*f.window, "excel_import_tab")->mapping_preview;
    // The table stops at 100 rows and shows both columns without suffix, while the mapping keeps
    // all 250 pairs and excel_data all 251 rows.
    QCOMPARE(table->rowCount(), 100);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("IMG_001"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("照片1"));
    QCOMPARE(table->item(99, 0)->text(), QStringLiteral("IMG_100"));
    QCOMPARE(f.window->session().mapping().size(), 250);
    QCOMPARE(new_names(*f.window), QStringList{QStringLiteral("照片200.JPG")});
    QCOMPARE(part<ExcelImportTab>(&*f.window, "excel_import_tab")->excel_data->size(), 251);
}

void TestExcelTab::header_box_and_same_column()
{
    WindowFixture f;
    choose_workbook(f, QStringLiteral("表头.xlsx"), {{kHeaderA, kHeaderB}, {QStringLiteral("a"), QStringLiteral("b")}});
    // The header box starts checked, so the header row is skipped and one pair remains.
    QCOMPARE(f.window->session().mapping(), (ExcelMapping{{QStringLiteral("a"), QStringLiteral("b")}}));

    // The box is read by the next preview only; unchecked, the header pair is data too.
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->chk_excel_header->setChecked(false);
    QCOMPARE(f.window->session().mapping().size(), 1);
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->btn_preview_mapping->click();
    QCOMPARE(f.window->session().mapping(),
             (ExcelMapping{{kHeaderA, kHeaderB}, {QStringLiteral("a"), QStringLiteral("b")}}));

    // Source and target in the same column: matched items get their own names back.
    QTemporaryDir dir;
    f.add_files({WindowFixture::make_file(dir.path(), QStringLiteral("a.txt"))});
    // Target index 0 is column A, the source column, so each pair maps a name to itself.
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->cmb_target_column->setCurrentIndex(0);
    f.prompter->shown.clear();
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->btn_preview_mapping->click();
    QCOMPARE(shown(f.prompter).value(0), QStringLiteral("information|映射成功|已成功匹配并映射 1 个文件"));
    const FileItem& item = part<FileTableModel>(&*f.window, "file_model")->items().first();
    QCOMPARE(item.new_name, QStringLiteral("a.txt"));
    QVERIFY(item.excel_mapped);
    // The item counts as mapped, yet has_change is false as its new name equals the original.
    QVERIFY(!item.has_change());
}

void TestExcelTab::mapping_kept_while_list_is_empty()
{
    WindowFixture f;
    choose_workbook(f, QStringLiteral("先映射.xlsx"),
                    {{kHeaderA, kHeaderB},
                     {QStringLiteral("IMG_001"), QStringLiteral("海滩")},
                     {QStringLiteral("备份"), QStringLiteral("归档")}});
    // With the list empty the two pairs are kept in the session.
    QCOMPARE(f.window->session().mapping().size(), 2);

    // Adding files does not apply the kept mapping; the preview button does.
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("待加载"));
    const QString photo = WindowFixture::make_file(dir, QStringLiteral("IMG_001.JPG"));
    WindowFixture::make_dir(dir, QStringLiteral("备份.2023"));
    f.add_files({photo});
    // Adding files leaves the default preview, which shows IMG_001.JPG as IMG_001.jpg.
    QCOMPARE(new_names(*f.window), QStringList{QStringLiteral("IMG_001.jpg")});
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->btn_preview_mapping->click();
    QCOMPARE(new_names(*f.window), QStringList{QStringLiteral("海滩.JPG")});

    // Loading a directory applies it to the fresh list, folders included.
    f.prompter->directory_answers.enqueue(dir);
    // Loading the folder applies the kept pairs to the fresh list: the photo and the folder
    // 备份.2023 both get new names.
    f.window->load_folder();
    QVERIFY(f.settle());
    QStringList loaded = new_names(*f.window);
    loaded.sort();
    QCOMPARE(loaded, (QStringList{QStringLiteral("归档.2023"), QStringLiteral("海滩.JPG")}));
    for (const FileItem& item : part<FileTableModel>(&*f.window, "file_model")->items()) {
        QVERIFY(item.excel_mapped);
    }
}

void TestExcelTab::failed_load_and_later_mappings_keep_earlier_state()
{
    WindowFixture f;
    QTemporaryDir dir;
    f.add_files({WindowFixture::make_file(dir.path(), QStringLiteral("甲.txt")),
                 WindowFixture::make_file(dir.path(), QStringLiteral("乙.txt"))});
    choose_workbook(f, QStringLiteral("第一份.xlsx"),
                    {{kHeaderA, kHeaderB}, {QStringLiteral("甲"), QStringLiteral("一")}});
    // The first workbook maps 甲 and leaves 乙.
    QCOMPARE(new_names(*f.window), (QStringList{QStringLiteral("一.txt"), QStringLiteral("乙.txt")}));

    // A second workbook without 甲 leaves 甲's earlier mapped name in place.
    choose_workbook(f, QStringLiteral("第二份.xlsx"),
                    {{kHeaderA, kHeaderB}, {QStringLiteral("乙"), QStringLiteral("二")}});
    // The session now holds only the second workbook's pair, yet 甲's new name from the first
    // stays.
    QCOMPARE(new_names(*f.window), (QStringList{QStringLiteral("一.txt"), QStringLiteral("二.txt")}));
    QCOMPARE(f.window->session().mapping(), (ExcelMapping{{QStringLiteral("乙"), QStringLiteral("二")}}));

    // A load that fails shows its message, names the file and keeps the earlier rows.
    const QString broken = WindowFixture::make_file(tree_.path(), QStringLiteral("坏的.xlsx"), "不是工作簿");
    f.prompter->shown.clear();
    f.prompter->file_answers.enqueue(broken);
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->btn_select_excel->click();
    QCOMPARE(f.prompter->shown.size(), 1);
    QCOMPARE(f.prompter->shown.first().kind, QStringLiteral("warning"));
    QCOMPARE(f.prompter->shown.first().title, QStringLiteral("错误"));
    QVERIFY(f.prompter->shown.first().message.startsWith(QStringLiteral("加载Excel失败: ")));
    // The label shows the failed file's name, while excel_data keeps the second workbook's 2 rows.
    QCOMPARE(part<ExcelImportTab>(&*f.window, "excel_import_tab")->excel_path_label->text(),
             QStringLiteral("坏的.xlsx"));
    QCOMPARE(part<ExcelImportTab>(&*f.window, "excel_import_tab")->excel_data->size(), 2);
    // The folder of the chosen file is stored in settings even though the load failed.
    QCOMPARE(f.window->settings.value(QStringLiteral("last_excel_directory")).toString(), tree_.path());

    // The chooser starts where the last workbook was chosen; cancelling changes nothing.
    f.prompter->shown.clear();
    // No answer queued, so the chooser is cancelled; it opened in the stored folder and nothing
    // else changes.
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->btn_select_excel->click();
    QCOMPARE(f.prompter->last_start_dir, tree_.path());
    QVERIFY(f.prompter->shown.isEmpty());
    QCOMPARE(part<ExcelImportTab>(&*f.window, "excel_import_tab")->excel_path_label->text(),
             QStringLiteral("坏的.xlsx"));
}

void TestExcelTab::template_written_and_read_back()
{
    WindowFixture f;
    // Cancelled: nothing written, nothing shown.
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->btn_export_template->click();
    QCOMPARE(f.prompter->last_start_dir, QDir::home().filePath(QStringLiteral("重命名模板.xlsx")));
    QVERIFY(f.prompter->shown.isEmpty());

    const QString path = QDir(tree_.path()).filePath(QStringLiteral("重命名模板.xlsx"));
    f.prompter->save_answers.enqueue(path);
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->btn_export_template->click();
    QCOMPARE(shown(f.prompter),
             QStringList{QStringLiteral("information|成功|已导出模板到:\n%1\n\n请在模板中填写原文件名和新"
                                        "文件名，然后导入使用。")
                             .arg(path)});

    f.prompter->shown.clear();
    f.prompter->file_answers.enqueue(path);
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->btn_select_excel->click();
    // The template reads back as 3 rows: the header and the two sample pairs the mapping then
    // holds.
    QCOMPARE(shown(f.prompter).value(0), QStringLiteral("information|成功|已加载 3 行数据"));
    QCOMPARE(f.window->session().mapping(), (ExcelMapping{{QStringLiteral("image_001"), QStringLiteral("照片001")},
                                                          {QStringLiteral("image_002"), QStringLiteral("照片002")}}));

    f.prompter->shown.clear();
    // A folder that does not exist makes the write fail.
    f.prompter->save_answers.enqueue(QDir(tree_.path()).filePath(QStringLiteral("没有的目录/模板.xlsx")));
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->btn_export_template->click();
    QCOMPARE(f.prompter->shown.size(), 1);
    QCOMPARE(f.prompter->shown.first().title, QStringLiteral("错误"));
    // The prefix is 8 characters, newline included, so a longer message carries the error text
    // after it.
    QVERIFY2(f.prompter->shown.first().message.startsWith(QStringLiteral("导出模板失败:\n")) &&
                 f.prompter->shown.first().message.size() > 8,
             qPrintable(f.prompter->shown.first().message));
}

void TestExcelTab::export_command()
{
    WindowFixture f;
    // With an empty list both the panel button and the menu action only warn.
    part<FilePanel>(&*f.window, "file_list_panel")->btn_export_excel->click();
    part<QAction>(&*f.window, "action_export_excel")->trigger();
    QCOMPARE(shown(f.prompter), (QStringList{QStringLiteral("warning|提示|没有可导出的文件"),
                                             QStringLiteral("warning|提示|没有可导出的文件")}));

    QTemporaryDir dir;
    f.add_files({WindowFixture::make_file(dir.path(), QStringLiteral("留下.txt")),
                 WindowFixture::make_file(dir.path(), QStringLiteral("不导出.txt"))});
    // Row 1 is unticked; only the ticked row is exported.
    f.window->session().set_selected(1, false);
    f.prompter->shown.clear();
    part<QAction>(&*f.window, "action_export_excel")->trigger();
    // The save chooser proposes a name holding today's date as yyyyMMdd, in the home folder; no
    // answer is queued, so it is cancelled.
    const QString proposed =
        QStringLiteral("文件列表_%1.xlsx").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    QCOMPARE(f.prompter->last_start_dir, QDir::home().filePath(proposed));
    QVERIFY(f.prompter->shown.isEmpty());

    const QString path = QDir(tree_.path()).filePath(QStringLiteral("导出.xlsx"));
    f.prompter->save_answers.enqueue(path);
    part<FilePanel>(&*f.window, "file_list_panel")->btn_export_excel->click();
    QCOMPARE(shown(f.prompter),
             QStringList{QStringLiteral("information|成功|导出成功: %1").arg(QDir::toNativeSeparators(path))});
    ExcelManager reader;
    const ExcelLoadResult back = reader.load_excel(path);
    QVERIFY(back.success);
    QCOMPARE(back.rows.size(), 4); // header, the checked item, the empty row, the statistics
    // Column A holds the name without its suffix.
    QCOMPARE(back.rows.at(1).first(), QStringLiteral("留下"));
    // The statistics row counts only the 1 exported item.
    QCOMPARE(back.rows.at(3).at(1), QStringLiteral("总文件数: 1"));

    f.prompter->shown.clear();
    f.prompter->save_answers.enqueue(QDir(tree_.path()).filePath(QStringLiteral("没有的目录/导出.xlsx")));
    part<QAction>(&*f.window, "action_export_excel")->trigger();
    QCOMPARE(f.prompter->shown.size(), 1);
    QCOMPARE(f.prompter->shown.first().kind, QStringLiteral("warning"));
    QCOMPARE(f.prompter->shown.first().title, QStringLiteral("错误"));
    // Export to a folder that does not exist fails with a warning.
    QVERIFY(f.prompter->shown.first().message.startsWith(QStringLiteral("导出Excel失败: ")));
}

void TestExcelTab::import_excel_brings_the_page_forward()
{
    WindowFixture f;
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->import_excel(); // cancelled, nothing held
    // A cancelled chooser with no rows ever loaded leaves the first tab current.
    QCOMPARE(part<QTabWidget>(&*f.window, "rules_tabs")->currentIndex(), 0);
    const QString path = QDir(tree_.path()).filePath(QStringLiteral("导入.xlsx"));
    QVERIFY(write_rows(path, {{kHeaderA, kHeaderB}, {QStringLiteral("x"), QStringLiteral("y")}}));
    f.prompter->file_answers.enqueue(path);
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->import_excel();
    // Loading a workbook switches to the Excel page, index 3.
    QCOMPARE(part<QTabWidget>(&*f.window, "rules_tabs")->currentIndex(), 3);
    part<QTabWidget>(&*f.window, "rules_tabs")->setCurrentIndex(1);
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->import_excel(); // cancelled, but rows are held from before
    // Rows held from the earlier load are enough: the page comes forward although this choice was
    // cancelled.
    QCOMPARE(part<QTabWidget>(&*f.window, "rules_tabs")->currentIndex(), 3);
}

void TestExcelTab::round_trip_export_edit_import_run()
{
    WindowFixture f;
    const QString dir = WindowFixture::make_dir(tree_.path(), QStringLiteral("相册"));
    WindowFixture::make_file(dir, QStringLiteral("IMG_001.JPG"));
    WindowFixture::make_file(dir, QStringLiteral("IMG_002.JPG"));
    WindowFixture::make_file(dir, QStringLiteral("说明.txt"));
    f.prompter->directory_answers.enqueue(dir);
    f.window->load_folder();
    QVERIFY(f.settle());
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->size(), 3);

    const QString exported = QDir(tree_.path()).filePath(QStringLiteral("相册列表.xlsx"));
    f.prompter->save_answers.enqueue(exported);
    // Export writes the three files as rows, their names without suffix in column A.
    f.window->export_excel();

    // The user renames in column B of the exported workbook and saves it.
    ExcelManager reader;
    ExcelLoadResult sheet = reader.load_excel(exported);
    QVERIFY(sheet.success);
    // Column B of the two photo rows gets new text; every other row, 说明 and the summary rows
    // included, is written back as read.
    for (QStringList& row : sheet.rows) {
        if (row.value(0) == QLatin1String("IMG_001")) {
            row[1] = QStringLiteral("海边日落");
        } else if (row.value(0) == QLatin1String("IMG_002")) {
            row[1] = QStringLiteral("山顶");
        }
    }
    // write_rows overwrites the export with the edited rows.
    QVERIFY(write_rows(exported, sheet.rows));

    f.prompter->shown.clear();
    f.prompter->file_answers.enqueue(exported);
    part<ExcelImportTab>(&*f.window, "excel_import_tab")->btn_select_excel->click();
    // All three files match, 说明.txt included through its unedited row.
    QVERIFY2(shown(f.prompter).contains(QStringLiteral("information|映射成功|已成功匹配并映射 3 个文件")),
             qPrintable(shown(f.prompter).join(QLatin1Char('\n'))));

    part<QComboBox>(&*f.window, "save_mode_combo")->setCurrentIndex(1);
    f.prompter->confirm_answers.enqueue(true);
    f.window->execute_rename();
    // On disk the photos have the new names with their suffix kept, and 说明.txt is unchanged.
    QCOMPARE(names_in(dir),
             (QStringList{QStringLiteral("山顶.JPG"), QStringLiteral("海边日落.JPG"), QStringLiteral("说明.txt")}));
}

QTEST_MAIN(TestExcelTab)
#include "test_excel_tab.moc"
