/*
 * Tests the reading side of ExcelManager and the rename mappings built from what it reads.
 * load_excel runs on committed legacy .xls fixtures and on .xlsx files built in memory with
 * fixture::build. The tests compare how each reader renders numbers, booleans, dates, errors and
 * formulas, how a reader is chosen, and how failures and read limits are reported. After a
 * successful xlsx load the manager holds a workbook: get_sheet_names, select_sheet and
 * get_column_data work on it, and close drops it. The last group feeds text rows and typed cells
 * to create_mapping_dict, applies mappings to FileItems and validates new names against files in a
 * temporary tree.
 */
#include "core/xlsx_fixture.h"
#include "utils/excel_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using fixture::inline_text;
using fixture::row;

using TextRows = QList<QStringList>;
// These declarations let the data tables carry these container types through addColumn and QFETCH.
Q_DECLARE_METATYPE(TextRows)
Q_DECLARE_METATYPE(ExcelMapping)

namespace {

QString legacy_fixture(const char* name)
{
    // QFINDTESTDATA searches near the test source and binary and returns an empty string, with a
    // warning, when nothing is found. A load of that empty path then fails as a missing file.
    return QFINDTESTDATA(QStringLiteral("../fixtures/xls/%1").arg(QLatin1String(name)));
}

/// The row of a loaded sheet whose column A holds `label`.
QStringList row_labelled(const QList<QStringList>& rows, const QString& label)
{
    // Returns the first row whose column A matches. When no row matches it returns an empty list,
    // so value(1, '<缺行>') in conversion_table yields that marker instead of an empty string.
    for (const QStringList& r : rows) {
        if (!r.isEmpty() && r.first() == label) {
            return r;
        }
    }
    return {};
}

// The same cases as the committed legacy workbook (legacy_types.xls), column A naming each case.
fixture::Workbook conversion_workbook()
{
    fixture::Workbook wb;
    // The cells below use style indices 1 to 3, in the order of these three built-in Excel number
    // formats: 14 is a date, 22 is a date with time, and 21 is a time.
    wb.styles = fixture::styles_with_formats({14, 22, 21});
    // Each value is the tail of a <c> element after its cell reference. It begins either with
    // attributes such as t="b" or s="2", or with the closing '>', and then holds the <v> or <f>
    // content.
    const QList<QPair<QString, QByteArray>> cases = {
        {QStringLiteral("文本"), inline_text(QStringLiteral("照片001"))},
        {QStringLiteral("整数"), "><v>42</v>"},
        {QStringLiteral("整数值的小数"), "><v>42.0</v>"},
        {QStringLiteral("小数"), "><v>2.5</v>"},
        {QStringLiteral("零点一"), "><v>0.1</v>"},
        {QStringLiteral("很小的数"), "><v>1.0000000000000001E-5</v>"},
        {QStringLiteral("很大的整数"), "><v>1E+20</v>"},
        {QStringLiteral("负数"), "><v>-3</v>"},
        {QStringLiteral("真"), " t=\"b\"><v>1</v>"},
        {QStringLiteral("假"), " t=\"b\"><v>0</v>"},
        {QStringLiteral("午夜的日期"), " s=\"1\"><v>45356</v>"},
        {QStringLiteral("带时间的日期"), " s=\"2\"><v>45356.604849537037</v>"},
        {QStringLiteral("日期时间格式的午夜"), " s=\"2\"><v>45356</v>"},
        {QStringLiteral("一天中的时间"), " s=\"3\"><v>0.5</v>"},
        {QStringLiteral("错误值"), " t=\"e\"><v>#N/A</v>"},
        {QStringLiteral("空交集错误"), " t=\"e\"><v>#NULL!</v>"},
        {QStringLiteral("公式"), "><f>1+2</f><v>3</v>"},
    };
    QByteArray xml;
    // Rows are numbered from 1 in list order. The extra row after the loop puts text in A and D
    // and leaves B and C absent, to test how gaps are filled.
    int r = 1;
    for (const auto& c : cases) {
        const QByteArray n = QByteArray::number(r);
        xml += row(r, {{"A" + n, inline_text(c.first)}, {"B" + n, c.second}});
        ++r;
    }
    const QByteArray n = QByteArray::number(r);
    xml += row(r, {{"A" + n, inline_text(QStringLiteral("空单元格"))}, {"D" + n, inline_text(QStringLiteral("远处"))}});
    wb.sheets = {xml};
    return wb;
}

FileItem item_in(const QString& dir, const QString& name, bool folder = false)
{
    // The item is pending and selected, with no size, times or new name. Its path is joined onto
    // dir, so name checks see the real files in that tree.
    return FileItem(QDir(dir).filePath(name), name, {}, 0, {}, {}, {}, true, ItemStatus::Pending, folder);
}

bool touch(const QString& path)
{
    // Opening for writing creates an empty file; f closes it when it goes out of scope.
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

} // namespace

// dir_ is shared by all slots and all data rows, so output paths such as 类型.xlsx are rebuilt and
// overwritten row after row.
class TestExcelManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void conversion_table_data();
    void conversion_table();
    void legacy_reader_details();
    void missing_file_and_reader_choice_data();
    void missing_file_and_reader_choice();
    void active_sheet_against_first_sheet();
    void failed_loads_keep_held_workbook();
    void load_reports_reader_limits();
    void load_reports_text_limits_data();
    void load_reports_text_limits();
    void legacy_limits_data();
    void legacy_limits();
    void sheet_operations();
    void column_data_data();
    void column_data();
    void mapping_from_text_rows_data();
    void mapping_from_text_rows();
    void mapping_from_typed_cells();
    void mapping_from_legacy_workbook();
    void apply_mapping_data();
    void apply_mapping();
    void validate_item_data();
    void validate_item();

private:
    QTemporaryDir dir_;
};

// Each row gives the text expected from the legacy reader and from the xlsx reader for one
// labelled case. The legacy reader prints 42.0 as 42 and 1E+20 in full, while the xlsx reader
// gives 42.0 and 1e+20. Only the xlsx reader adds seconds to date-times. A time-only value keeps a
// zero date part in the legacy reader.
void TestExcelManager::conversion_table_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("legacy");
    QTest::addColumn<QString>("xlsx");

    QTest::newRow("文本") << QStringLiteral("文本") << QStringLiteral("照片001") << QStringLiteral("照片001");
    QTest::newRow("整数") << QStringLiteral("整数") << QStringLiteral("42") << QStringLiteral("42");
    QTest::newRow("整数值的小数") << QStringLiteral("整数值的小数") << QStringLiteral("42") << QStringLiteral("42.0");
    QTest::newRow("小数") << QStringLiteral("小数") << QStringLiteral("2.5") << QStringLiteral("2.5");
    QTest::newRow("零点一") << QStringLiteral("零点一") << QStringLiteral("0.1") << QStringLiteral("0.1");
    QTest::newRow("很小的数") << QStringLiteral("很小的数") << QStringLiteral("1e-05") << QStringLiteral("1e-05");
    QTest::newRow("很大的整数") << QStringLiteral("很大的整数") << QStringLiteral("100000000000000000000")
                                << QStringLiteral("1e+20");
    QTest::newRow("负数") << QStringLiteral("负数") << QStringLiteral("-3") << QStringLiteral("-3");
    // FreeXL hands booleans and error cells over as whole numbers.
    QTest::newRow("真") << QStringLiteral("真") << QStringLiteral("1") << QStringLiteral("True");
    QTest::newRow("假") << QStringLiteral("假") << QStringLiteral("0") << QStringLiteral("False");
    QTest::newRow("午夜的日期") << QStringLiteral("午夜的日期") << QStringLiteral("2024-03-05")
                                << QStringLiteral("2024-03-05 00:00:00");
    QTest::newRow("带时间的日期") << QStringLiteral("带时间的日期") << QStringLiteral("2024-03-05 14:30")
                                  << QStringLiteral("2024-03-05 14:30:59");
    QTest::newRow("日期时间格式的午夜") << QStringLiteral("日期时间格式的午夜") << QStringLiteral("2024-03-05")
                                        << QStringLiteral("2024-03-05 00:00:00");
    QTest::newRow("一天中的时间") << QStringLiteral("一天中的时间") << QStringLiteral("0-00-00 12:00")
                                  << QStringLiteral("12:00:00");
    QTest::newRow("错误值") << QStringLiteral("错误值") << QStringLiteral("1") << QStringLiteral("#N/A");
    QTest::newRow("空交集错误") << QStringLiteral("空交集错误") << QStringLiteral("0") << QStringLiteral("#NULL!");
    // xlwt stores no formula results and FreeXL would not return one.
    QTest::newRow("公式") << QStringLiteral("公式") << QString() << QStringLiteral("3");
}

void TestExcelManager::conversion_table()
{
    // Both workbooks are loaded for every row. An empty cell compares as an empty string, as in
    // the formula row, while a missing row or a row shorter than two columns yields the '<缺行>'
    // marker.
    QFETCH(QString, label);
    QFETCH(QString, legacy);
    QFETCH(QString, xlsx);

    ExcelManager manager;
    const ExcelLoadResult old_format = manager.load_excel(legacy_fixture("legacy_types.xls"));
    QVERIFY2(old_format.success, qPrintable(old_format.message));
    QCOMPARE(row_labelled(old_format.rows, label).value(1, QStringLiteral("<缺行>")), legacy);

    const QString path = dir_.filePath(QStringLiteral("类型.xlsx"));
    QVERIFY(fixture::save(path, fixture::build(conversion_workbook())));
    const ExcelLoadResult new_format = manager.load_excel(path);
    QVERIFY2(new_format.success, qPrintable(new_format.message));
    QCOMPARE(row_labelled(new_format.rows, label).value(1, QStringLiteral("<缺行>")), xlsx);
}

void TestExcelManager::legacy_reader_details()
{
    ExcelManager manager;
    const ExcelLoadResult types = manager.load_excel(legacy_fixture("legacy_types.xls"));
    QVERIFY2(types.success, qPrintable(types.message));
    QCOMPARE(types.message, QStringLiteral("加载成功"));
    // The 17 cases plus the empty-cell row make 18 rows. Every row is padded to four columns
    // because the last row has text in D, and the absent cells in between come back as empty
    // strings.
    QCOMPARE(types.rows.size(), 18);
    for (const QStringList& r : types.rows) {
        QCOMPARE(r.size(), 4);
    }
    QCOMPARE(row_labelled(types.rows, QStringLiteral("空单元格")),
             (QStringList{QStringLiteral("空单元格"), QString(), QString(), QStringLiteral("远处")}));

    const ExcelLoadResult dates = manager.load_excel(legacy_fixture("legacy_1904.xls"));
    QVERIFY2(dates.success, qPrintable(dates.message));
    // This workbook gives a date without time as yyyy-MM-dd and a date with time as yyyy-MM-dd
    // HH:mm, one column per row.
    QCOMPARE(dates.rows, (TextRows{{QStringLiteral("2024-03-05")}, {QStringLiteral("1999-12-31 23:59")}}));
    QVERIFY(!manager.current_wb); // a legacy load holds no workbook
}

void TestExcelManager::missing_file_and_reader_choice_data()
{
    QTest::addColumn<QString>("name");
    // Besides fixture names and "text:", the value xlsx writes an empty workbook built by
    // fixture::build, and folder creates a directory at the path.
    QTest::addColumn<QString>("source"); // fixture copied to name; "text:" writes text; empty: no file
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message_start");

    QTest::newRow("不存在的路径")
        << QStringLiteral("没有这个文件.xlsx") << QString() << false
        << QStringLiteral("文件不存在: %1").arg(dir_.filePath(QStringLiteral("没有这个文件.xlsx")));
    // The existence check comes before any reader is chosen, even for an .xls name.
    QTest::newRow("不存在的xls路径也先报不存在")
        << QStringLiteral("没有.xls") << QString() << false << QStringLiteral("文件不存在: ");
    // The reader is chosen by extension alone, ignoring case. .XLS goes to the legacy reader.
    // Legacy content named .dat and plain text named .txt both go to the xlsx reader and fail
    // there. xlsx content named .xls fails in the legacy reader.
    QTest::newRow("大写XLS由旧格式读取") << QStringLiteral("映射表.XLS") << QStringLiteral("legacy_mapping.xls") << true
                                         << QStringLiteral("加载成功");
    QTest::newRow("旧格式内容但扩展名不是xls") << QStringLiteral("映射表.dat") << QStringLiteral("legacy_mapping.xls")
                                               << false << QStringLiteral("加载Excel失败: 文件不是.xlsx格式的工作簿");
    QTest::newRow("文本文件交给xlsx读取") << QStringLiteral("说明.txt") << QStringLiteral("text:原文件名,新文件名")
                                          << false << QStringLiteral("加载Excel失败: 文件不是有效的Excel工作簿");
    QTest::newRow("xlsx内容却叫xls") << QStringLiteral("伪装.xls") << QStringLiteral("xlsx") << false
                                     << QStringLiteral("加载Excel失败: 文件不是有效的.xls工作簿");
    QTest::newRow("文件夹") << QStringLiteral("目录.xlsx") << QStringLiteral("folder") << false
                            << QStringLiteral("加载Excel失败: 路径是文件夹");
}

void TestExcelManager::missing_file_and_reader_choice()
{
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(bool, success);
    QFETCH(QString, message_start);

    const QString path = dir_.filePath(name);
    if (source.startsWith(QLatin1String("text:"))) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(source.mid(5).toUtf8());
    } else if (source == QLatin1String("xlsx")) {
        QVERIFY(fixture::save(path, fixture::build(fixture::Workbook())));
    } else if (source == QLatin1String("folder")) {
        QVERIFY(QDir(dir_.path()).mkpath(name));
    } else if (!source.isEmpty()) {
        // QFile::copy does not overwrite an existing file, and dir_ is shared across rows, so any
        // earlier copy is removed first.
        QFile::remove(path);
        QVERIFY(QFile::copy(legacy_fixture(qPrintable(source)), path));
    }
    ExcelManager manager;
    const ExcelLoadResult result = manager.load_excel(path);
    QCOMPARE(result.success, success);
    QVERIFY2(result.message.startsWith(message_start), qPrintable(result.message));
    // A failed load returns no rows. The successful row copies the mapping fixture, whose first
    // cell is its header.
    if (!success) {
        QVERIFY(result.rows.isEmpty());
    } else {
        QCOMPARE(result.rows.first().first(), QStringLiteral("原文件名（不含后缀）"));
    }
}

void TestExcelManager::active_sheet_against_first_sheet()
{
    ExcelManager manager;
    // The legacy workbook was saved with its second sheet active, yet its first sheet is read.
    const ExcelLoadResult legacy = manager.load_excel(legacy_fixture("legacy_types.xls"));
    QCOMPARE(legacy.rows.first().first(), QStringLiteral("文本"));

    // For xlsx, load_excel reads the workbook's active tab, index 1 here, and records it in
    // current_ws.
    fixture::Workbook wb;
    wb.sheet_names = QStringList{QStringLiteral("第一页"), QStringLiteral("第二页")};
    wb.sheets = {row(1, {{"A1", inline_text(QStringLiteral("一"))}}),
                 row(1, {{"A1", inline_text(QStringLiteral("二"))}})};
    wb.active_tab = 1;
    const QString path = dir_.filePath(QStringLiteral("活动页.xlsx"));
    QVERIFY(fixture::save(path, fixture::build(wb)));
    const ExcelLoadResult modern = manager.load_excel(path);
    QCOMPARE(modern.rows, (TextRows{{QStringLiteral("二")}}));
    QCOMPARE(manager.current_ws, 1);

    // A workbook built with defaults has no cells. It loads successfully with no rows rather than
    // failing.
    fixture::Workbook empty;
    const QString empty_path = dir_.filePath(QStringLiteral("空表.xlsx"));
    QVERIFY(fixture::save(empty_path, fixture::build(empty)));
    const ExcelLoadResult none = manager.load_excel(empty_path);
    QVERIFY(none.success);
    QCOMPARE(none.message, QStringLiteral("加载成功"));
    QVERIFY(none.rows.isEmpty());
}

void TestExcelManager::failed_loads_keep_held_workbook()
{
    // Neither a failed load nor a legacy load replaces the workbook held from an earlier xlsx
    // load, so get_sheet_names still reports that first file's sheet.
    ExcelManager manager;
    fixture::Workbook wb;
    wb.sheet_names = QStringList{QStringLiteral("映射")};
    const QString path = dir_.filePath(QStringLiteral("保留.xlsx"));
    QVERIFY(fixture::save(path, fixture::build(wb)));
    QVERIFY(manager.load_excel(path).success);

    const QString broken = dir_.filePath(QStringLiteral("坏的.xlsx"));
    // The bytes start with the zip local-header signature but are not a valid archive, so the
    // failure comes from the zip layer.
    QVERIFY(fixture::save(broken, "PK\x03\x04 not really"));
    QTest::ignoreMessage(QtCriticalMsg, "加载Excel失败: 文件不是有效的Excel工作簿（无法作为zip压缩包打开）");
    QVERIFY(!manager.load_excel(broken).success);
    QVERIFY(manager.load_excel(legacy_fixture("legacy_mapping.xls")).success);
    QCOMPARE(manager.get_sheet_names(), QStringList{QStringLiteral("映射")});
}

void TestExcelManager::load_reports_reader_limits()
{
    ExcelManager manager;
    xlsx::Limits limits;
    // The only cell sits in row 4, past max_rows of 3, so the whole load fails and the message
    // names the limit.
    limits.max_rows = 3;
    manager.set_read_limits(limits);
    fixture::Workbook wb;
    wb.sheets = {row(4, {{"A4", "><v>1</v>"}})};
    const QString path = dir_.filePath(QStringLiteral("太多行.xlsx"));
    QVERIFY(fixture::save(path, fixture::build(wb)));
    const ExcelLoadResult result = manager.load_excel(path);
    QVERIFY(!result.success);
    QCOMPARE(result.message, QStringLiteral("加载Excel失败: 工作表超过 3 行的读取上限"));
}

void TestExcelManager::load_reports_text_limits_data()
{
    QTest::addColumn<QByteArray>("shared_strings");
    QTest::addColumn<int>("max_text_kib"); // 0: the default limit
    QTest::addColumn<QString>("expected");

    // The first row uses the default per-text limit, reported as 1 MB, against one shared string
    // of 3 MiB. The second row sets the total text limit to 2048 KiB, which the message reports as
    // 2 MB.
    QTest::newRow("一段1 MB以上的文本") << "<si><t>" + QByteArray(3 << 20, 'z') + "</t></si>" << 0
                                        << QStringLiteral("加载Excel失败: 工作簿中有一段文本超过 1 MB 的读取上限");
    QTest::newRow("文本合计超过上限") << QByteArray("<si><t>名字</t></si>").repeated(40000) << 2048
                                      << QStringLiteral("加载Excel失败: 工作簿中的文本超过 2 MB 的读取上限");
}

void TestExcelManager::load_reports_text_limits()
{
    QFETCH(QByteArray, shared_strings);
    QFETCH(int, max_text_kib);
    QFETCH(QString, expected);

    ExcelManager manager;
    if (max_text_kib > 0) {
        xlsx::Limits limits;
        // A shift by 10 turns KiB into bytes: 2048 << 10 = 2097152.
        limits.max_text_bytes = qint64(max_text_kib) << 10;
        manager.set_read_limits(limits);
    }
    fixture::Workbook wb;
    wb.shared_strings = shared_strings;
    // The only cell refers to shared string 0, so loading the sheet must read the shared strings
    // and reach the limit.
    wb.sheets = {row(1, {{"A1", " t=\"s\"><v>0</v>"}})};
    const QString path = dir_.filePath(QStringLiteral("文本太多.xlsx"));
    QVERIFY(fixture::save(path, fixture::build(wb)));
    QTest::ignoreMessage(QtCriticalMsg, qUtf8Printable(expected));
    const ExcelLoadResult result = manager.load_excel(path);
    QVERIFY(!result.success);
    QCOMPARE(result.message, expected);
    QVERIFY(result.rows.isEmpty());
}

void TestExcelManager::legacy_limits_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("max_text_kib"); // 0: the default limit
    QTest::addColumn<int>("max_file_kib"); // 0: the default limit
    QTest::addColumn<QString>("expected");

    // Refused before FreeXL opens it, which would take a quarter of a gigabyte for its cells.
    QTest::newRow("几KB的文件声明了一千六百万个单元格")
        << QStringLiteral("legacy_wide.xls") << 0 << 0
        << QStringLiteral("加载Excel失败: 工作簿中的文本超过 96 MB 的读取上限");
    // This row expects the same refusal under the default text limit, shown as 96 MB.
    QTest::newRow("工作簿流在小数据区中") << QStringLiteral("legacy_wide_small_stream.xls") << 0 << 0
                                          << QStringLiteral("加载Excel失败: 工作簿中的文本超过 96 MB 的读取上限");
    // Within the limit by what the file declares, beyond it by the texts read.
    QTest::newRow("读取中的文本超过上限") << QStringLiteral("legacy_mapping.xls") << 2 << 0
                                          << QStringLiteral("加载Excel失败: 工作簿中的文本超过 0 MB 的读取上限");
    // The limits in the last two rows, 2 KiB of text and 1 KiB of file, both print as 0 MB because
    // the messages show whole megabytes: 2048 / 1048576 rounds down to 0.
    QTest::newRow("文件超过大小上限") << QStringLiteral("legacy_mapping.xls") << 0 << 1
                                      << QStringLiteral("加载Excel失败: 文件超过 0 MB 的读取上限");
}

void TestExcelManager::legacy_limits()
{
    QFETCH(QString, fixture);
    QFETCH(int, max_text_kib);
    QFETCH(int, max_file_kib);
    QFETCH(QString, expected);

    xlsx::Limits limits;
    // Only nonzero columns override a field, so the other limits keep their defaults.
    if (max_text_kib > 0) {
        limits.max_text_bytes = qint64(max_text_kib) << 10;
    }
    if (max_file_kib > 0) {
        limits.max_file_bytes = qint64(max_file_kib) << 10;
    }
    ExcelManager manager;
    manager.set_read_limits(limits);
    QTest::ignoreMessage(QtCriticalMsg, qUtf8Printable(expected));
    const ExcelLoadResult result = manager.load_excel(legacy_fixture(qPrintable(fixture)));
    QVERIFY(!result.success);
    QCOMPARE(result.message, expected);
    QVERIFY(result.rows.isEmpty());
}

void TestExcelManager::sheet_operations()
{
    ExcelManager manager;
    // Before any load there are no sheet names and select_sheet fails.
    QVERIFY(manager.get_sheet_names().isEmpty());
    QVERIFY(!manager.select_sheet(QStringLiteral("映射")));

    fixture::Workbook wb;
    wb.sheet_names = QStringList{QStringLiteral("说明"), QStringLiteral("映射")};
    wb.sheets = {row(1, {{"A1", inline_text(QStringLiteral("说明文字"))}}),
                 row(1, {{"A1", inline_text(QStringLiteral("原名"))}})};
    const QString path = dir_.filePath(QStringLiteral("两页.xlsx"));
    QVERIFY(fixture::save(path, fixture::build(wb)));
    QVERIFY(manager.load_excel(path).success);
    QCOMPARE(manager.get_sheet_names(), wb.sheet_names);
    // This workbook's active tab is the first, so current_ws starts at 0. select_sheet then
    // switches by exact name and leaves current_ws as it was on a miss.
    QCOMPARE(manager.current_ws, 0);
    QVERIFY(manager.select_sheet(QStringLiteral("映射")));
    QCOMPARE(manager.current_ws, 1);
    QVERIFY(!manager.select_sheet(QStringLiteral("映射 "))); // exact names only
    QCOMPARE(manager.current_ws, 1);

    // A sheet that cannot be read gives empty column data and a logged reason.
    fixture::Workbook damaged = wb;
    // The <c> element is never closed. load_excel still succeeds because it reads only the active
    // first sheet; the parse error appears when get_column_data asks for sheet 1, which logs it.
    damaged.sheets[1] = "<row r=\"1\"><c r=\"A1\"><v>1</v></row>";
    const QString damaged_path = dir_.filePath(QStringLiteral("第二页坏了.xlsx"));
    QVERIFY(fixture::save(damaged_path, fixture::build(damaged)));
    QVERIFY(manager.load_excel(damaged_path).success);
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression(QStringLiteral("^获取列数据失败: xl/worksheets/sheet2.xml 的XML格式错误")));
    const ExcelColumnData unread = manager.get_column_data(1);
    QVERIFY(unread.headers.isEmpty() && unread.data.isEmpty());
    // Sheet 0 still reads after the failure on sheet 1.
    QCOMPARE(manager.get_column_data(0).headers, QStringList{QStringLiteral("说明文字")});

    // After close, get_column_data with its default arguments returns empty headers.
    manager.close();
    QVERIFY(manager.get_sheet_names().isEmpty());
    QVERIFY(manager.get_column_data().headers.isEmpty());
    manager.close(); // closing twice is harmless
}

void TestExcelManager::column_data_data()
{
    QTest::addColumn<int>("sheet_index");
    QTest::addColumn<bool>("has_header");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("data_rows");
    QTest::addColumn<QVariant>("first_value");

    const QVariant named = QStringLiteral("IMG_001");
    // An empty or zero header cell becomes 列 plus its one-based column number: B1 is absent and
    // gives 列2, C1 holds 0 and gives 列3. The boolean true in D1 becomes the text True.
    QTest::newRow("表头第二格为空得到列2")
        << 0 << true
        << QStringList{QStringLiteral("原名"), QStringLiteral("列2"), QStringLiteral("列3"), QStringLiteral("True")}
        << 2 << named;
    // Without a header, every row is data and all four headers are generated.
    QTest::newRow("没有表头时全部是数据")
        << 0 << false
        << QStringList{QStringLiteral("列1"), QStringLiteral("列2"), QStringLiteral("列3"), QStringLiteral("列4")} << 3
        << QVariant(QStringLiteral("原名"));
    // An index past the last sheet falls back to the active sheet, the second one here. It holds
    // only its header, so there are no data rows.
    QTest::newRow("超出范围的序号读活动工作表")
        << 5 << true << QStringList{QStringLiteral("活动页")} << 0 << QVariant();
    QTest::newRow("第二个工作表") << 1 << true << QStringList{QStringLiteral("活动页")} << 0 << QVariant();
}

void TestExcelManager::column_data()
{
    QFETCH(int, sheet_index);
    QFETCH(bool, has_header);
    QFETCH(QStringList, headers);
    QFETCH(int, data_rows);
    QFETCH(QVariant, first_value);

    fixture::Workbook wb;
    wb.sheet_names = QStringList{QStringLiteral("数据"), QStringLiteral("活动页")};
    wb.styles = fixture::styles_with_formats({14});
    // Header: text, empty, zero (counts as empty), true.
    wb.sheets = {
        row(1, {{"A1", inline_text(QStringLiteral("原名"))}, {"C1", "><v>0</v>"}, {"D1", " t=\"b\"><v>1</v>"}}) +
            row(2, {{"A2", inline_text(QStringLiteral("IMG_001"))},
                    {"B2", "><v>42</v>"},
                    {"C2", "><v>42.0</v>"},
                    {"D2", " s=\"1\"><v>45356</v>"}}) +
            row(3, {{"A3", " t=\"b\"><v>0</v>"}}),
        row(1, {{"A1", inline_text(QStringLiteral("活动页"))}})};
    wb.active_tab = 1;
    const QString path = dir_.filePath(QStringLiteral("列数据.xlsx"));
    QVERIFY(fixture::save(path, fixture::build(wb)));
    ExcelManager manager;
    QVERIFY(manager.load_excel(path).success);
    const ExcelColumnData data = manager.get_column_data(sheet_index, has_header);
    QCOMPARE(data.headers, headers);
    QCOMPARE(data.data.size(), data_rows);
    if (data_rows > 0) {
        QCOMPARE(data.data.first().first(), first_value);
    }
    if (sheet_index == 0 && has_header) {
        // Raw typed values: whole number, double, date, and an absent cell.
        const QVariantList& r = data.data.first();
        QCOMPARE(r.at(1).userType(), int(QMetaType::LongLong));
        QCOMPARE(r.at(2).userType(), int(QMetaType::Double));
        QCOMPARE(r.at(3).toDateTime().date(), QDate(2024, 3, 5));
        // The second data row comes from sheet row 3, which has only A3. Its B cell reads back
        // invalid rather than as an empty string, and A3 keeps its boolean type.
        QVERIFY(!data.data.at(1).at(1).isValid());
        QCOMPARE(data.data.at(1).at(0), QVariant(false));
    }
}

void TestExcelManager::mapping_from_text_rows_data()
{
    QTest::addColumn<TextRows>("rows");
    QTest::addColumn<int>("source_col");
    QTest::addColumn<int>("target_col");
    QTest::addColumn<bool>("strip_extension");
    QTest::addColumn<ExcelMapping>("expected");

    const auto s = [](const char* text) { return QString::fromUtf8(text); };
    // Both cells are trimmed before stripping, and with stripping on the last extension goes from
    // each side.
    QTest::newRow("去掉空白和扩展名") << TextRows{{s("  IMG_1.JPG  "), s("photo.png")}} << 0 << 1 << true
                                      << ExcelMapping{{s("IMG_1"), s("photo")}};
    QTest::newRow("不去扩展名时原样保留") << TextRows{{s("IMG_1.JPG"), s("photo.png")}} << 0 << 1 << false
                                          << ExcelMapping{{s("IMG_1.JPG"), s("photo.png")}};
    QTest::newRow("目标只有空格的行跳过")
        << TextRows{{s("a"), s("   ")}, {s("b"), s("乙")}} << 0 << 1 << true << ExcelMapping{{s("b"), s("乙")}};
    // Trimming also removes the ideographic space U+3000.
    QTest::newRow("全角空格也去掉") << TextRows{{s("\u3000甲\u3000"), s("\u3000乙 ")}} << 0 << 1 << true
                                    << ExcelMapping{{s("甲"), s("乙")}};
    // A later row with the same source replaces the earlier one.
    QTest::newRow("同一原名取后一行") << TextRows{{s("照片"), s("一")}, {s("照片"), s("二")}} << 0 << 1 << true
                                      << ExcelMapping{{s("照片"), s("二")}};
    // A row too short to hold the larger of the two column indices is skipped.
    QTest::newRow("缺少较大列的行跳过") << TextRows{{s("a")}, {s("b"), s("x"), s("y")}} << 0 << 2 << false
                                        << ExcelMapping{{s("b"), s("y")}};
    QTest::newRow("原名和新名同一列") << TextRows{{s("照片.jpg")}} << 0 << 0 << true
                                      << ExcelMapping{{s("照片"), s("照片")}};
    // An extension is stripped only when a non-empty stem precedes the dot. .jpg is kept whole,
    // while name. loses its trailing dot.
    QTest::newRow("只有去掉扩展名后才空的行跳过") << TextRows{{s(".jpg"), s("x")}, {s("y"), s("name.")}} << 0 << 1
                                                  << true << ExcelMapping{{s(".jpg"), s("x")}, {s("y"), s("name")}};
    // Only the last path segment can lose an extension: a.b/c keeps its dot, and dir\x.txt becomes
    // dir\x.
    QTest::newRow("路径里只有最后一段能有扩展名")
        << TextRows{{s("a.b/c"), s("dir\\x.txt")}} << 0 << 1 << true << ExcelMapping{{s("a.b/c"), s("dir\\x")}};
    QTest::newRow("文字0不算空") << TextRows{{s("0"), s("零")}} << 0 << 1 << true << ExcelMapping{{s("0"), s("零")}};
    // A negative column index produces no pairs at all.
    QTest::newRow("负的列序号没有映射") << TextRows{{s("a"), s("b")}} << -1 << 1 << true << ExcelMapping();
}

void TestExcelManager::mapping_from_text_rows()
{
    QFETCH(TextRows, rows);
    QFETCH(int, source_col);
    QFETCH(int, target_col);
    QFETCH(bool, strip_extension);
    QFETCH(ExcelMapping, expected);
    QCOMPARE(ExcelManager::create_mapping_dict(rows, source_col, target_col, strip_extension), expected);
}

void TestExcelManager::mapping_from_typed_cells()
{
    ExcelColumnData data;
    // With typed cells, a source of false, 0.0 or an invalid value, and a target of integer 0,
    // each count as empty and skip the row. The text 0 in the earlier table was kept. A whole
    // number prints as 42, the double 42.0 keeps its decimal, and a date-time prints as yyyy-MM-dd
    // HH:mm:ss.
    data.data = {{QVariant(QStringLiteral("零")), QVariant(0LL)},
                 {QVariant(false), QVariant(QStringLiteral("假"))},
                 {QVariant(0.0), QVariant(QStringLiteral("零点零"))},
                 {QVariant(42LL), QVariant(42.0)},
                 {QVariant(QStringLiteral("日期")), QVariant(QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC))},
                 {QVariant(), QVariant(QStringLiteral("无"))}};
    const ExcelMapping mapping = ExcelManager::create_mapping_dict(data, 0, 1);
    QCOMPARE(mapping, (ExcelMapping{{QStringLiteral("42"), QStringLiteral("42.0")},
                                    {QStringLiteral("日期"), QStringLiteral("2024-03-05 00:00:00")}}));
    ExcelColumnData without_data;
    QVERIFY(ExcelManager::create_mapping_dict(without_data, 0, 1).isEmpty());
}

void TestExcelManager::mapping_from_legacy_workbook()
{
    ExcelManager manager;
    const ExcelLoadResult result = manager.load_excel(legacy_fixture("legacy_mapping.xls"));
    QVERIFY2(result.success, qPrintable(result.message));
    // mid(1) drops the fixture's header row, and the remaining rows give two pairs with extensions
    // stripped.
    const ExcelMapping mapping = ExcelManager::create_mapping_dict(result.rows.mid(1), 0, 1, true);
    QCOMPARE(mapping, (ExcelMapping{{QStringLiteral("IMG_001"), QStringLiteral("照片001")},
                                    {QStringLiteral("IMG_002"), QStringLiteral("照片二")}}));
}

void TestExcelManager::apply_mapping_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<ExcelMapping>("mapping");
    QTest::addColumn<QString>("new_name");
    QTest::addColumn<bool>("mapped");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");

    const QString p = QStringLiteral("pending");
    const QString e = QStringLiteral("error");
    // The whole file name is looked up first and its target is used as is. Otherwise the base name
    // is looked up and the original extension is appended with its original case. Matching is
    // case-sensitive, and folders match by base name as well.
    QTest::newRow("整个文件名匹配时不加扩展名")
        << QStringLiteral("a.jpg") << false << ExcelMapping{{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}}
        << QStringLiteral("b.jpg") << true << p << QString();
    QTest::newRow("基本名匹配时保留原扩展名的大小写")
        << QStringLiteral("a.JPG") << false << ExcelMapping{{QStringLiteral("a"), QStringLiteral("b")}}
        << QStringLiteral("b.JPG") << true << p << QString();
    QTest::newRow("整个文件名优先于基本名") << QStringLiteral("照片.jpg") << false
                                            << ExcelMapping{{QStringLiteral("照片.jpg"), QStringLiteral("整名.jpg")},
                                                            {QStringLiteral("照片"), QStringLiteral("基本名")}}
                                            << QStringLiteral("整名.jpg") << true << p << QString();
    QTest::newRow("大小写不同不匹配") << QStringLiteral("IMG_001.JPG") << false
                                      << ExcelMapping{{QStringLiteral("img_001"), QStringLiteral("x")}}
                                      << QStringLiteral("IMG_001.JPG") << false << p << QString();
    QTest::newRow("文件夹按基本名匹配") << QStringLiteral("备份.2023") << true
                                        << ExcelMapping{{QStringLiteral("备份"), QStringLiteral("存档")}}
                                        << QStringLiteral("存档.2023") << true << p << QString();
    // The mapped name is validated after it is applied. Separators, names made only of dots and
    // blank names give error status with the message shown, yet new_name and excel_mapped are
    // still set.
    QTest::newRow("目标是上级路径被拒绝")
        << QStringLiteral("a.txt") << false << ExcelMapping{{QStringLiteral("a"), QStringLiteral("../x")}}
        << QStringLiteral("../x.txt") << true << e << QStringLiteral("文件名不能包含路径分隔符");
    QTest::newRow("目标含子目录被拒绝") << QStringLiteral("a.txt") << false
                                        << ExcelMapping{{QStringLiteral("a.txt"), QStringLiteral("a\\b.txt")}}
                                        << QStringLiteral("a\\b.txt") << true << e
                                        << QStringLiteral("文件名不能包含路径分隔符");
    QTest::newRow("目标只有点被拒绝") << QStringLiteral("a") << false
                                      << ExcelMapping{{QStringLiteral("a"), QStringLiteral("..")}}
                                      << QStringLiteral("..") << true << e << QStringLiteral("文件名无效");
    QTest::newRow("目标只有空白") << QStringLiteral("a.txt") << false
                                  << ExcelMapping{{QStringLiteral("a.txt"), QStringLiteral("\u3000 ")}}
                                  << QStringLiteral("\u3000 ") << true << e << QStringLiteral("新文件名为空");
    // The target file exists, yet the item stays pending, so applying a mapping allows
    // overwriting.
    QTest::newRow("目标已存在但允许覆盖")
        << QStringLiteral("a.txt") << false << ExcelMapping{{QStringLiteral("a"), QStringLiteral("已存在")}}
        << QStringLiteral("已存在.txt") << true << p << QString();
}

void TestExcelManager::apply_mapping()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    QFETCH(ExcelMapping, mapping);
    QFETCH(QString, new_name);
    QFETCH(bool, mapped);
    QFETCH(QString, status);
    QFETCH(QString, message);

    QTemporaryDir tree;
    // 已存在.txt is created in every row so the overwrite case has a real target.
    QVERIFY(touch(tree.filePath(QStringLiteral("已存在.txt"))));
    if (folder) {
        QVERIFY(QDir(tree.path()).mkdir(name));
    } else {
        QVERIFY(touch(tree.filePath(name)));
    }
    FileItemList items{item_in(tree.path(), name, folder)};
    ExcelManager manager;
    // apply_excel_mapping changes the list in place and returns a reference to that same list.
    FileItemList& same = manager.apply_excel_mapping(items, mapping);
    QCOMPARE(&same, &items);
    QCOMPARE(items.first().new_name, new_name);
    QCOMPARE(items.first().excel_mapped, mapped);
    QCOMPARE(status_key(items.first().status), status);
    QCOMPARE(items.first().error_message(), message);
}

void TestExcelManager::validate_item_data()
{
    QTest::addColumn<QString>("new_name");
    QTest::addColumn<bool>("allow_overwrite");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");

    // Keeping the item's own name is not a conflict even though that file exists. A name taken by
    // another file gives a warning unless overwriting is allowed.
    QTest::newRow("名字不变") << QStringLiteral("原名.txt") << false << QStringLiteral("pending") << QString();
    QTest::newRow("空名字") << QString() << false << QStringLiteral("error") << QStringLiteral("新文件名为空");
    QTest::newRow("目标已存在") << QStringLiteral("别的.txt") << false << QStringLiteral("warning")
                                << QStringLiteral("目标文件已存在");
    QTest::newRow("目标已存在但允许覆盖")
        << QStringLiteral("别的.txt") << true << QStringLiteral("pending") << QString();
    QTest::newRow("目标空闲") << QStringLiteral("新名.txt") << false << QStringLiteral("pending") << QString();
    // An empty name or a name with a separator gives error even when overwriting is allowed, and
    // the separator is rejected although 子目录/新名.txt exists.
    QTest::newRow("路径分隔符") << QStringLiteral("子目录/新名.txt") << true << QStringLiteral("error")
                                << QStringLiteral("文件名不能包含路径分隔符");
}

void TestExcelManager::validate_item()
{
    QFETCH(QString, new_name);
    QFETCH(bool, allow_overwrite);
    QFETCH(QString, status);
    QFETCH(QString, message);

    QTemporaryDir tree;
    QVERIFY(touch(tree.filePath(QStringLiteral("原名.txt"))));
    QVERIFY(touch(tree.filePath(QStringLiteral("别的.txt"))));
    QVERIFY(QDir(tree.path()).mkdir(QStringLiteral("子目录")));
    QVERIFY(touch(tree.filePath(QStringLiteral("子目录/新名.txt"))));
    FileItem item = item_in(tree.path(), QStringLiteral("原名.txt"));
    item.new_name = new_name;
    // The item starts in warning with an old message, so each row also checks that validation
    // replaces or clears the earlier status and message.
    item.set_status(ItemStatus::Warning, ItemProblem::SystemFailure, QStringLiteral("旧消息"));
    ExcelManager()._validate_item(item, allow_overwrite);
    QCOMPARE(status_key(item.status), status);
    QCOMPARE(item.error_message(), message);
}

QTEST_GUILESS_MAIN(TestExcelManager)
#include "test_excel_manager.moc"
