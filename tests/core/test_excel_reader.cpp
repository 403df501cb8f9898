/*
 * Tests the xlsx reader end to end. Each case builds a workbook package in memory with the fixture
 * helpers, opens it through xlsx::Workbook and reads one sheet into an xlsx::Sheet. It then checks
 * the dense value grid, the text from xlsx::cell_text, or the error message. Each data-driven slot
 * pairs a _data function that adds rows with a test function that QFETCHes them by column name.
 * open_data must succeed before read_sheet is called, and the sheet index comes from active_sheet
 * or is fixed. Limits tests shrink xlsx::Limits so that small inputs trip the XML, row, cell and
 * text budgets.
 */
#include "core/xlsx_fixture.h"
#include "utils/xlsx_reader.h"

#include <QtTest>

#include <limits>

using fixture::inline_text;
using fixture::row;

namespace {

// Styles shared by the cell table: s="1" built-in date, s="2" built-in time, s="3" a Chinese custom
// date, s="4" quoted letters only, s="5" a colour bracket only, s="6" built-in date and time.
QByteArray table_styles()
{
    // Format ids are listed in the order the s indices above follow. Ids 164 to 166 are custom, so
    // each needs a code string, while 14, 21 and 22 are built in and need none.
    return fixture::styles_with_formats({14, 21, 164, 165, 166, 22}, {{164, QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")},
                                                                      {165, QStringLiteral("0\" days\"")},
                                                                      {166, QStringLiteral("[Red]0.00")}});
}

// Entry 0 is plain text. Entry 1 has two rich-text runs plus a phonetic rPh run, which cell_values
// expects to be dropped, and its second run keeps a trailing space through xml:space="preserve".
QByteArray table_strings()
{
    return "<si><t>共享文本</t></si>"
           "<si><r><t>照</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\">片 </t></r>"
           "<rPh sb=\"0\" eb=\"1\"><t>しゃしん</t></rPh><phoneticPr fontId=\"1\"/></si>";
}

// Builds the package, opens it under the given limits and reads the active sheet. It returns false
// with error set by whichever step fails first, so callers can print error on failure.
bool read_single(const fixture::Workbook& wb, xlsx::Sheet& sheet, QString& error,
                 const xlsx::Limits& limits = xlsx::Limits())
{
    xlsx::Workbook workbook(limits);
    if (!workbook.open_data(fixture::build(wb), error)) {
        return false;
    }
    return workbook.read_sheet(workbook.active_sheet(), sheet, error);
}

} // namespace

// Qt Test runs each private slot in declaration order, and a slot with a matching _data slot runs
// once per row that _data adds.
class TestExcelReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cell_values_data();
    void cell_values();
    void shortest_double_data();
    void shortest_double();
    void date_formats_data();
    void date_formats();
    void active_sheet_and_names_data();
    void active_sheet_and_names();
    void openpyxl_layout();
    void used_range_keeps_empty_rows_and_columns();
    void cells_without_reference_or_out_of_order();
    void column_widths();
    void bad_input_data();
    void bad_input();
    void text_budget_data();
    void text_budget();
};

void TestExcelReader::cell_values_data()
{
    QTest::addColumn<QByteArray>("cell");
    QTest::addColumn<bool>("date1904");
    QTest::addColumn<QString>("expected");

    QTest::newRow("内联文本") << inline_text(QStringLiteral("照片001")) << false << QStringLiteral("照片001");
    QTest::newRow("共享文本") << QByteArray(" t=\"s\"><v>0</v>") << false << QStringLiteral("共享文本");
    QTest::newRow("富文本的各段连起来，注音不算")
        << QByteArray(" t=\"s\"><v>1</v>") << false << QStringLiteral("照片 ");
    QTest::newRow("内联富文本") << QByteArray(" t=\"inlineStr\"><is><r><t>IMG</t></r><r><t>_7</t></r></is>") << false
                                << QStringLiteral("IMG_7");
    // _x0009_ decodes to a tab, while _x005F_ escapes the underscore itself, so _x005F_x0041_
    // yields the literal text _x0041_ rather than a decoded character.
    QTest::newRow("转义的控制字符") << inline_text(QStringLiteral("制表_x0009_符_x005F_x0041_")) << false
                                    << QStringLiteral("制表\t符_x0041_");
    // The stored text decides integer or float: 42 prints as 42, 42.0 keeps its decimal point, and
    // 007 parses as the integer 7.
    QTest::newRow("存为42的数") << QByteArray("><v>42</v>") << false << QStringLiteral("42");
    QTest::newRow("存为42.0的数") << QByteArray("><v>42.0</v>") << false << QStringLiteral("42.0");
    QTest::newRow("带前导零的整数") << QByteArray("><v>007</v>") << false << QStringLiteral("7");
    QTest::newRow("负整数") << QByteArray("><v>-3</v>") << false << QStringLiteral("-3");
    // This value is too large for qint64, yet the expected text keeps every digit rather than a
    // rounded double.
    QTest::newRow("超出64位的整数") << QByteArray("><v>123456789012345678901</v>") << false
                                    << QStringLiteral("123456789012345678901");
    QTest::newRow("小数") << QByteArray("><v>2.5</v>") << false << QStringLiteral("2.5");
    // 4.2E1 is parsed as a double, so it prints as 42.0 like the stored 42.0 above.
    QTest::newRow("指数写法的整数值") << QByteArray("><v>4.2E1</v>") << false << QStringLiteral("42.0");
    // Doubles follow the thresholds pinned in shortest_double: exponent form from 1e16 up and
    // below 1e-4.
    QTest::newRow("1e16起用指数") << QByteArray("><v>1E+16</v>") << false << QStringLiteral("1e+16");
    QTest::newRow("1e-4以下用指数") << QByteArray("><v>0.00001</v>") << false << QStringLiteral("1e-05");
    QTest::newRow("真") << QByteArray(" t=\"b\"><v>1</v>") << false << QStringLiteral("True");
    QTest::newRow("假") << QByteArray(" t=\"b\"><v>0</v>") << false << QStringLiteral("False");
    QTest::newRow("错误值") << QByteArray(" t=\"e\"><v>#N/A</v>") << false << QStringLiteral("#N/A");
    QTest::newRow("有缓存结果的公式") << QByteArray("><f>1+2</f><v>3</v>") << false << QStringLiteral("3");
    QTest::newRow("文本结果的公式") << QByteArray(" t=\"str\"><f>A2&amp;\"x\"</f><v>abx</v>") << false
                                    << QStringLiteral("abx");
    // Without a <v> there is no cached result, so the cell stays empty instead of showing the
    // formula text.
    QTest::newRow("没有缓存结果的公式") << QByteArray("><f>1+2</f>") << false << QString();
    // Style 1 is a date format, but with no value there is nothing to convert.
    QTest::newRow("只有样式的空单元格") << QByteArray(" s=\"1\">") << false << QString();
    QTest::newRow("午夜的日期") << QByteArray(" s=\"1\"><v>45356</v>") << false
                                << QStringLiteral("2024-03-05 00:00:00");
    // The fraction .604849537037 times 86400 is 52259 seconds, which is 14:30:59.
    QTest::newRow("带时间的日期") << QByteArray(" s=\"6\"><v>45356.604849537037</v>") << false
                                  << QStringLiteral("2024-03-05 14:30:59");
    // A fraction of .000005787037 of a day is 0.5 s, so the text gains six fractional digits:
    // .500000.
    QTest::newRow("带毫秒的日期") << QByteArray(" s=\"6\"><v>45356.500005787037</v>") << false
                                  << QStringLiteral("2024-03-05 12:00:00.500000");
    QTest::newRow("纯时间") << QByteArray(" s=\"2\"><v>0.5</v>") << false << QStringLiteral("12:00:00");
    // Serial 1 is 1900-01-01. Serial 60 stands for the nonexistent 1900-02-29, so 59 is Feb 28 and
    // 61 is Mar 1.
    QTest::newRow("1900年1月1日") << QByteArray(" s=\"1\"><v>1</v>") << false << QStringLiteral("1900-01-01 00:00:00");
    QTest::newRow("不存在的1900年2月29日之前")
        << QByteArray(" s=\"1\"><v>59</v>") << false << QStringLiteral("1900-02-28 00:00:00");
    QTest::newRow("1900年3月1日") << QByteArray(" s=\"1\"><v>61</v>") << false << QStringLiteral("1900-03-01 00:00:00");
    // In the 1904 system, 43894 plus the 1462-day offset between the systems gives 45356, the same
    // 2024-03-05 as in the 1900 rows.
    QTest::newRow("1904日期系统") << QByteArray(" s=\"1\"><v>43894</v>") << true
                                  << QStringLiteral("2024-03-05 00:00:00");
    QTest::newRow("同一序号在1900日期系统")
        << QByteArray(" s=\"1\"><v>43894</v>") << false << QStringLiteral("2020-03-04 00:00:00");
    QTest::newRow("中文自定义日期格式") << QByteArray(" s=\"3\"><v>45356</v>") << false
                                        << QStringLiteral("2024-03-05 00:00:00");
    // Style 4 is 0" days": its letters sit inside quotes, so they are not date tokens and 5 stays
    // a number.
    QTest::newRow("引号里的字母不算日期") << QByteArray(" s=\"4\"><v>5</v>") << false << QStringLiteral("5");
    QTest::newRow("颜色括号不算日期") << QByteArray(" s=\"5\"><v>5.5</v>") << false << QStringLiteral("5.5");
    // Style 1 is a date, but this serial lies past the convertible range, so the number is kept.
    QTest::newRow("超出日期范围的序号仍是数")
        << QByteArray(" s=\"1\"><v>99999999</v>") << false << QStringLiteral("99999999");
    // t="d" carries ISO 8601 text, which prints with a space in place of the T.
    QTest::newRow("ISO日期单元格") << QByteArray(" t=\"d\"><v>2024-03-05T14:30:59</v>") << false
                                   << QStringLiteral("2024-03-05 14:30:59");
}

void TestExcelReader::cell_values()
{
    QFETCH(QByteArray, cell);
    QFETCH(bool, date1904);
    QFETCH(QString, expected);

    fixture::Workbook wb;
    // The cell stands at B2 after a filled A1, so that its own reference is what places it.
    wb.sheets = {row(1, {{"A1", inline_text(QStringLiteral("前"))}}) + row(2, {{"B2", cell}})};
    wb.shared_strings = table_strings();
    wb.styles = table_styles();
    wb.date1904 = date1904;
    xlsx::Sheet sheet;
    QString error;
    QVERIFY2(read_single(wb, sheet, error), qPrintable(error));
    // A1 and B2 make the used range 2 by 2, and A2 is never written, so it must read as an invalid
    // QVariant.
    QCOMPARE(sheet.row_count, 2);
    QCOMPARE(sheet.column_count, 2);
    const QVector<QVector<QVariant>> rows = sheet.dense_values();
    QCOMPARE(xlsx::cell_text(rows.at(1).at(1)), expected);
    QVERIFY(!rows.at(1).at(0).isValid());
}

// Each row pins one formatting rule of shortest_double_text.
void TestExcelReader::shortest_double_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("0.1") << 0.1 << QStringLiteral("0.1");
    QTest::newRow("整数值保留.0") << 42.0 << QStringLiteral("42.0");
    // 1e15 is still shown in fixed notation, with .0 appended like any integral value.
    QTest::newRow("1e15仍是定点") << 1e15 << QStringLiteral("1000000000000000.0");
    QTest::newRow("1e16用指数") << 1e16 << QStringLiteral("1e+16");
    // 0.0001 is the fixed-notation lower bound. Below it, 1.5e-05 uses an exponent padded to two
    // digits, while 1e+100 shows that three digits are kept whole.
    QTest::newRow("0.0001仍是定点") << 0.0001 << QStringLiteral("0.0001");
    QTest::newRow("1.5e-05") << 1.5e-05 << QStringLiteral("1.5e-05");
    QTest::newRow("负数") << -2.5 << QStringLiteral("-2.5");
    // 0.1 + 0.2 is not exactly 0.3 in binary, so 17 significant digits are needed to round-trip
    // it.
    QTest::newRow("最短往返位数") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
    QTest::newRow("最大的double") << std::numeric_limits<double>::max() << QStringLiteral("1.7976931348623157e+308");
    // The smallest subnormal round-trips from the single digit 5e-324.
    QTest::newRow("最小的次正规数") << std::numeric_limits<double>::denorm_min() << QStringLiteral("5e-324");
    QTest::newRow("三位指数") << 1e100 << QStringLiteral("1e+100");
}

void TestExcelReader::shortest_double()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(xlsx::shortest_double_text(value), expected);
}

void TestExcelReader::date_formats_data()
{
    QTest::addColumn<int>("num_fmt_id");
    QTest::addColumn<QString>("code"); // empty: a built-in format, not listed in styles.xml
    QTest::addColumn<bool>("is_date");

    // Built-in ids 14 to 22 and 45 to 47 count as date or time, while the neighbouring ids in the
    // second list do not.
    for (int id : {14, 15, 16, 17, 18, 19, 20, 21, 22, 45, 46, 47}) {
        QTest::addRow("内置日期格式 %d", id) << id << QString() << true;
    }
    for (int id : {0, 1, 2, 9, 10, 11, 12, 37, 44, 48, 49}) {
        QTest::addRow("内置非日期格式 %d", id) << id << QString() << false;
    }
    // 31 is an East Asian built-in date id with no code in styles.xml.
    QTest::newRow("东亚内置格式31（年月日）") << 31 << QString() << true;
    QTest::newRow("自定义 yyyy/mm/dd") << 170 << QStringLiteral("yyyy/mm/dd") << true;
    QTest::newRow("自定义 上午/下午h时mm分") << 171 << QStringLiteral("上午/下午h\"时\"mm\"分\"") << true;
    // [h] elapsed hours still counts as a date format, whereas the [Red] colour bracket in
    // table_styles does not.
    QTest::newRow("自定义 [h]:mm 经过时间") << 172 << QStringLiteral("[h]:mm") << true;
    // The [$-804] locale prefix does not stop yyyy-mm-dd from being recognised.
    QTest::newRow("自定义 [$-804]带区域的日期") << 173 << QStringLiteral("[$-804]yyyy-mm-dd") << true;
    // Only the first section counts, so yyyy in the second section does not make this a date.
    QTest::newRow("自定义 只在第二段有日期") << 174 << QStringLiteral("0.00;yyyy") << false;
    // The backslash makes d literal text, not a day token.
    QTest::newRow("自定义 转义的字母") << 175 << QStringLiteral("0\\d") << false;
    // General and E+00 contain letters, but neither is a date token.
    QTest::newRow("自定义 General") << 176 << QStringLiteral("General") << false;
    QTest::newRow("自定义 科学计数") << 177 << QStringLiteral("0.00E+00") << false;
    // A code listed in styles.xml takes precedence over the built-in meaning of id 14.
    QTest::newRow("重定义内置编号14为数字") << 14 << QStringLiteral("0.00") << false;
}

// One cell with style 1 and serial 45356.25: a quarter of a day is 06:00, so a date format yields
// 2024-03-05 06:00:00 and any other format yields the number text.
void TestExcelReader::date_formats()
{
    QFETCH(int, num_fmt_id);
    QFETCH(QString, code);
    QFETCH(bool, is_date);

    fixture::Workbook wb;
    wb.styles = fixture::styles_with_formats(
        {num_fmt_id}, code.isEmpty() ? QList<QPair<int, QString>>() : QList<QPair<int, QString>>{{num_fmt_id, code}});
    wb.sheets = {row(1, {{"A1", " s=\"1\"><v>45356.25</v>"}})};
    xlsx::Sheet sheet;
    QString error;
    QVERIFY2(read_single(wb, sheet, error), qPrintable(error));
    const QVariant value = sheet.dense_values().at(0).at(0);
    QCOMPARE(xlsx::cell_text(value), is_date ? QStringLiteral("2024-03-05 06:00:00") : QStringLiteral("45356.25"));
}

void TestExcelReader::active_sheet_and_names_data()
{
    QTest::addColumn<int>("active_tab");
    QTest::addColumn<int>("expected");
    QTest::newRow("第二个工作表是活动的") << 1 << 1;
    // -1 stands for a workbook with no workbook view. Both that and an index past the two sheets
    // fall back to sheet 0.
    QTest::newRow("没有工作簿视图") << -1 << 0;
    QTest::newRow("活动序号超出范围") << 7 << 0;
}

void TestExcelReader::active_sheet_and_names()
{
    QFETCH(int, active_tab);
    QFETCH(int, expected);

    fixture::Workbook wb;
    // The second name contains &, so it must survive XML escaping in workbook.xml and come back
    // unchanged.
    wb.sheet_names = QStringList{QStringLiteral("说明"), QStringLiteral("映射 & 名单")};
    wb.sheets = {row(1, {{"A1", inline_text(QStringLiteral("第一页"))}}),
                 row(1, {{"A1", inline_text(QStringLiteral("第二页"))}})};
    wb.active_tab = active_tab;
    xlsx::Workbook workbook;
    QString error;
    QVERIFY2(workbook.open_data(fixture::build(wb), error), qPrintable(error));
    QCOMPARE(workbook.sheet_names(), wb.sheet_names);
    QCOMPARE(workbook.active_sheet(), expected);
    xlsx::Sheet sheet;
    QVERIFY(workbook.read_sheet(workbook.active_sheet(), sheet, error));
    // The first cell proves which sheet read_sheet actually read, not just which index
    // active_sheet returned.
    QCOMPARE(sheet.dense_values().at(0).at(0).toString(),
             expected == 1 ? QStringLiteral("第二页") : QStringLiteral("第一页"));
}

void TestExcelReader::openpyxl_layout()
{
    // openpyxl writes inline strings only and names every part from the package root.
    fixture::Workbook wb;
    wb.absolute_targets = true;
    wb.styles = fixture::styles_with_formats({14});
    // s="1" maps to the single listed id 14, so B1 reads as a date even with absolute part
    // targets.
    wb.sheets = {row(1, {{"A1", inline_text(QStringLiteral("原名"))}, {"B1", " s=\"1\"><v>45356</v>"}})};
    xlsx::Sheet sheet;
    QString error;
    QVERIFY2(read_single(wb, sheet, error), qPrintable(error));
    const QVector<QVector<QVariant>> rows = sheet.dense_values();
    QCOMPARE(rows.at(0).at(0).toString(), QStringLiteral("原名"));
    QCOMPARE(xlsx::cell_text(rows.at(0).at(1)), QStringLiteral("2024-03-05 00:00:00"));
}

void TestExcelReader::used_range_keeps_empty_rows_and_columns()
{
    fixture::Workbook wb;
    wb.styles = fixture::styles_with_formats({14});
    // The used range starts at A1, not at the first filled cell, and the style-only A6 still
    // extends it: B2, D4 and A6 give 6 rows by 4 columns.
    wb.sheets = {row(2, {{"B2", "><v>1</v>"}}) + row(4, {{"D4", inline_text(QStringLiteral("末"))}}) +
                     row(6, {{"A6", " s=\"1\">"}}),
                 QByteArray()};
    wb.sheet_names = QStringList{QStringLiteral("有数据"), QStringLiteral("空表")};
    xlsx::Workbook workbook;
    QString error;
    QVERIFY2(workbook.open_data(fixture::build(wb), error), qPrintable(error));
    xlsx::Sheet sheet;
    QVERIFY2(workbook.read_sheet(0, sheet, error), qPrintable(error));
    QCOMPARE(sheet.row_count, 6);
    QCOMPARE(sheet.column_count, 4);
    const QVector<QVector<QVariant>> rows = sheet.dense_values();
    QCOMPARE(rows.size(), 6);
    for (const QVector<QVariant>& r : rows) {
        QCOMPARE(r.size(), 4);
    }
    QCOMPARE(rows.at(1).at(1).toLongLong(), 1LL);
    QCOMPARE(rows.at(3).at(3).toString(), QStringLiteral("末"));
    // A1 and A6 hold no value, so both are invalid QVariants even though A6 has a style.
    QVERIFY(!rows.at(0).at(0).isValid());
    QVERIFY(!rows.at(5).at(0).isValid());

    // Reading the empty second sheet into the same Sheet must leave 0 rows and no grid, not the 6
    // rows read before.
    QVERIFY2(workbook.read_sheet(1, sheet, error), qPrintable(error));
    QCOMPARE(sheet.row_count, 0);
    QVERIFY(sheet.dense_values().isEmpty());
}

void TestExcelReader::cells_without_reference_or_out_of_order()
{
    fixture::Workbook wb;
    // Cells without r take the next column of their row, and the first row, with no r, becomes row
    // 1, so its values land in A1 and B1.
    wb.sheets = {"<row><c><v>1</v></c><c><v>2</v></c></row>"
                 "<row r=\"3\"><c r=\"C3\"><v>33</v></c><c r=\"A3\"><v>31</v></c><c r=\"C3\"><v>34</v></c></row>"};
    xlsx::Sheet sheet;
    QString error;
    QVERIFY2(read_single(wb, sheet, error), qPrintable(error));
    const QVector<QVector<QVariant>> rows = sheet.dense_values();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).at(0).toLongLong(), 1LL);
    QCOMPARE(rows.at(0).at(1).toLongLong(), 2LL);
    QCOMPARE(rows.at(2).at(0).toLongLong(), 31LL);
    QCOMPARE(rows.at(2).at(2).toLongLong(), 34LL); // the cell written last counts
    // Row 3 writes C3 twice, and the later write replaces the earlier one instead of adding a
    // cell, so four cells remain: A1, B1, A3 and C3.
    QCOMPARE(int(sheet.cells.size()), 4);
}

void TestExcelReader::column_widths()
{
    fixture::Workbook wb;
    // col min and max are 1-based and inclusive while column_width takes a 0-based index. min=1
    // max=2 covers indices 0 and 1, index 2 has no entry and reports -1.0, and the width on column
    // 4 counts even without customWidth.
    wb.before_sheet_data = {"<cols><col min=\"1\" max=\"2\" width=\"30.7109375\" customWidth=\"1\"/>"
                            "<col min=\"4\" max=\"4\" width=\"10.5\"/></cols>"};
    wb.sheets = {row(1, {{"A1", "><v>1</v>"}})};
    xlsx::Sheet sheet;
    QString error;
    QVERIFY2(read_single(wb, sheet, error), qPrintable(error));
    QCOMPARE(sheet.column_width(0), 30.7109375);
    QCOMPARE(sheet.column_width(1), 30.7109375);
    QCOMPARE(sheet.column_width(2), -1.0);
    QCOMPARE(sheet.column_width(3), 10.5);
}

void TestExcelReader::bad_input_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("max_xml_kib"); // 0: default limits
    // A zero in max_rows or max_cells also keeps that default.
    QTest::addColumn<int>("max_rows");
    QTest::addColumn<int>("max_cells");
    QTest::addColumn<QString>("expected");

    fixture::Workbook good;
    good.sheets = {row(1, {{"A1", inline_text(QStringLiteral("名字"))}})};
    // A valid package that the damaged rows below start from.
    const QByteArray valid = fixture::build(good);

    // Open fails at the zip layer, before any XML is read.
    QTest::newRow("不是zip的文本文件") << QByteArray("原文件名,新文件名\na,b\n") << 0 << 0 << 0
                                       << QStringLiteral("文件不是有效的Excel工作簿（无法作为zip压缩包打开）");
    QTest::newRow("截断的zip") << valid.left(valid.size() / 2) << 0 << 0 << 0
                               << QStringLiteral("文件不是有效的Excel工作簿（无法作为zip压缩包打开）");
    // Eight signature bytes that the row name ties to legacy .xls files and password-protected
    // workbooks, padded with 600 zero bytes. They must get a more specific message than plain
    // non-zip data.
    QTest::newRow("旧版xls或加密工作簿") << QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(600, '\0') << 0 << 0
                                         << 0
                                         << QStringLiteral(
                                                "文件不是.xlsx格式的工作簿（它是旧版.xls文件或受密码保护的工作簿）");
    QTest::newRow("没有workbook部件的zip") << fixture::zip({{QStringLiteral("readme.txt"), "hello"}}) << 0 << 0 << 0
                                           << QStringLiteral("文件不是有效的Excel工作簿（缺少 xl/workbook.xml）");

    {
        // Stored parts, so that changing a byte of the sheet's XML breaks its checksum only.
        QByteArray damaged = fixture::build(good, true);
        // Both characters are three bytes in UTF-8, so the stored part keeps its size and only its
        // CRC no longer matches.
        damaged.replace(QStringLiteral("名字").toUtf8(), QStringLiteral("名子").toUtf8());
        QTest::newRow("损坏的压缩数据") << damaged << 0 << 0 << 0
                                        << QStringLiteral("xl/worksheets/sheet1.xml 的压缩数据已损坏（校验失败）");
    }
    {
        fixture::Workbook wb = good;
        // The c element is never closed before </row>.
        wb.sheets = {"<row r=\"1\"><c r=\"A1\"><v>1</v></row>"};
        QTest::newRow("格式错误的XML") << fixture::build(wb) << 0 << 0 << 0
                                       << QStringLiteral("xl/worksheets/sheet1.xml 的XML格式错误");
    }
    {
        fixture::Parts parts = fixture::parts(good);
        for (auto& part : parts) {
            if (part.first == QLatin1String("xl/workbook.xml")) {
                // Replaces the XML declaration with one followed by a DOCTYPE that declares nested
                // entities. The expected message rejects the DOCTYPE itself.
                part.second.replace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                    "<?xml version=\"1.0\"?><!DOCTYPE workbook [<!ENTITY a \"aaaaaaaaaa\">"
                                    "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>");
            }
        }
        QTest::newRow("带实体声明的DTD") << fixture::zip(parts) << 0 << 0 << 0
                                         << QStringLiteral("XML中含有文档类型声明（DTD），不是有效的工作簿内容");
    }
    {
        fixture::Workbook wb = good;
        wb.shared_strings = "<si><t>唯一</t></si>";
        // Index 5 against a table of one entry; the message names the cell, the index and the
        // table size.
        wb.sheets = {row(1, {{"A1", " t=\"s\"><v>5</v>"}})};
        QTest::newRow("共享字符串索引超出范围")
            << fixture::build(wb) << 0 << 0 << 0
            << QStringLiteral("单元格 A1 引用的共享字符串索引 5 超出范围（共 1 个）");
    }
    {
        fixture::Workbook wb = good;
        // XFE is one column past XFD, the last of Excel's 16384 columns.
        wb.sheets = {row(1, {{"XFE1", "><v>1</v>"}})};
        QTest::newRow("超出Excel列数的位置")
            << fixture::build(wb) << 0 << 0 << 0 << QStringLiteral("单元格位置无效: XFE1");
    }
    {
        fixture::Workbook wb = good;
        // 2 << 20 gives 2 MiB of spaces inside one value, over the 1024 KiB limit set on this row.
        wb.sheets = {row(1, {{"A1", "><v>" + QByteArray(2 << 20, ' ') + "1</v>"}})};
        QTest::newRow("解压后超过XML上限")
            << fixture::build(wb) << 1024 << 0 << 0
            << QStringLiteral("解压后的XML数据超过 1 MB 的读取上限，文件可能已损坏或是恶意构造的");
    }
    {
        fixture::Workbook wb = good;
        // One cell on row 11 is enough, because the row count comes from its position rather than
        // from how many rows hold data.
        wb.sheets = {row(11, {{"A11", "><v>1</v>"}})};
        QTest::newRow("超过行数上限") << fixture::build(wb) << 0 << 10 << 0
                                      << QStringLiteral("工作表超过 10 行的读取上限");
    }
    {
        fixture::Workbook wb = good;
        // Only two cells, but A1 to J11 spans 11 × 10 = 110 positions, over the 100-cell limit.
        wb.sheets = {row(1, {{"A1", "><v>1</v>"}}) + row(11, {{"J11", "><v>1</v>"}})};
        QTest::newRow("稀疏但范围过大") << fixture::build(wb) << 0 << 0 << 100
                                        << QStringLiteral("工作表过大（11 行 × 10 列），超过 100 个单元格的读取上限");
    }
}

void TestExcelReader::bad_input()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, max_xml_kib);
    QFETCH(int, max_rows);
    QFETCH(int, max_cells);
    QFETCH(QString, expected);

    xlsx::Limits limits;
    if (max_xml_kib > 0) {
        // Converts KiB to bytes: 1024 << 10 = 1048576, which the message reports as 1 MB.
        limits.max_xml_bytes = qint64(max_xml_kib) << 10;
    }
    if (max_rows > 0) {
        limits.max_rows = max_rows;
    }
    if (max_cells > 0) {
        limits.max_cells = max_cells;
    }
    xlsx::Workbook workbook(limits);
    QString error;
    bool ok = workbook.open_data(bytes, error);
    // When open succeeds, the failure must come from read_sheet, and it must leave the sheet with
    // no rows.
    if (ok) {
        xlsx::Sheet sheet;
        ok = workbook.read_sheet(workbook.active_sheet(), sheet, error);
        QVERIFY(!ok);
        QCOMPARE(sheet.row_count, 0);
    }
    QVERIFY(!ok);
    // Only a prefix is compared, so a message may carry details after the expected text.
    QVERIFY2(error.startsWith(expected), qPrintable(error));
}

void TestExcelReader::text_budget_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("max_text_kib"); // 0: the default limit
    QTest::addColumn<QString>("expected"); // empty: the sheet is read

    const auto repeated = [](const QByteArray& element, int count) {
        QByteArray xml;
        for (int i = 0; i < count; ++i) {
            xml += element;
        }
        return xml;
    };
    const QString spent = QStringLiteral("工作簿中的文本超过 1 MB 的读取上限");
    const QString run = QStringLiteral("工作簿中有一段文本超过 1 MB 的读取上限");
    // One cell that shows shared string 0, so the sheet stays small while the string table varies.
    const QByteArray one_cell = row(1, {{"A1", " t=\"s\"><v>0</v>"}});

    fixture::Workbook wb;
    wb.sheets = {one_cell};
    // 10000 one-character entries pass and 20000 fail under 1024 KiB, so each entry costs well
    // over its single character. If every entry costs the same, that is roughly 53 to 104 bytes
    // each.
    wb.shared_strings = repeated("<si><t>x</t></si>", 10000);
    QTest::newRow("一万个共享字符串在上限内") << fixture::build(wb) << 1024 << QString();
    wb.shared_strings = repeated("<si><t>x</t></si>", 20000);
    QTest::newRow("两万个很短的共享字符串超过上限") << fixture::build(wb) << 1024 << spent;
    // 2000 entries of 300 characters, each far below the per-run limit, still fail on their total.
    wb.shared_strings = repeated("<si><t>" + QByteArray(300, 'a') + "</t></si>", 2000);
    QTest::newRow("共享字符串的字符合计超过上限") << fixture::build(wb) << 1024 << spent;
    // With default limits, one 2 MiB entry trips the per-run limit, which reports 1 MB, rather
    // than the total.
    wb.shared_strings = "<si><t>" + QByteArray(2 << 20, 'a') + "</t></si>";
    QTest::newRow("一个很长的共享字符串") << fixture::build(wb) << 0 << run;
    // 60000 repeats of a five-character phrase make 300000 characters, 900000 bytes of UTF-8,
    // still under that per-run limit.
    wb.shared_strings = "<si><t>" + QStringLiteral("很长的文本").toUtf8().repeated(60000) + "</t></si>";
    QTest::newRow("一个中文长文本在单段上限内") << fixture::build(wb) << 0 << QString();

    fixture::Workbook cells;
    // The per-run limit applies to inline cell text as well as to shared strings.
    cells.sheets = {row(1, {{"A1", inline_text(QString(QLatin1Char('b')).repeated(2 << 20))}})};
    QTest::newRow("单元格中很长的内联文本") << fixture::build(cells) << 0 << run;
    QByteArray rows;
    // 6000 rows of two numeric cells, 12000 cells in all, exceed 1024 KiB with no text at all, so
    // cells count against the budget too.
    for (int r = 1; r <= 6000; ++r) {
        rows += row(r, {{QByteArray("A") + QByteArray::number(r), "><v>1</v>"},
                        {QByteArray("B") + QByteArray::number(r), "><v>2</v>"}});
    }
    cells.sheets = {rows};
    QTest::newRow("一万二千个数字单元格超过上限") << fixture::build(cells) << 1024 << spent;
    cells.shared_strings = repeated("<si><t>x</t></si>", 9000);
    // repeated(one_cell, 1) is a single copy. 9000 strings plus three cells pass, while the next
    // row swaps in 6000 cells and fails, so strings and cells share one total.
    cells.sheets = {repeated(one_cell, 1) + row(2, {{"A2", "><v>1</v>"}, {"B2", "><v>2</v>"}})};
    QTest::newRow("共享字符串与工作表合计在上限内") << fixture::build(cells) << 1024 << QString();
    cells.sheets = {rows.left(rows.size() / 2)};
    QTest::newRow("共享字符串与工作表合计超过上限") << fixture::build(cells) << 1024 << spent;
    cells.shared_strings.clear();
    // A1 and J20000 span 20000 × 10 = 200000 positions, and the row expects the empty ones to
    // count.
    cells.sheets = {row(1, {{"A1", "><v>1</v>"}}) + row(20000, {{"J20000", "><v>1</v>"}})};
    QTest::newRow("稀疏工作表的空位也计入") << fixture::build(cells) << 1024 << spent;
}

void TestExcelReader::text_budget()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, max_text_kib);
    QFETCH(QString, expected);

    // Text limits are checked against the exact message, and a failed read must leave the sheet at
    // zero rows.
    xlsx::Limits limits;
    if (max_text_kib > 0) {
        limits.max_text_bytes = qint64(max_text_kib) << 10;
    }
    xlsx::Workbook workbook(limits);
    QString error;
    xlsx::Sheet sheet;
    // The && skips read_sheet when open_data fails, so either step may report the error.
    const bool ok = workbook.open_data(bytes, error) && workbook.read_sheet(workbook.active_sheet(), sheet, error);
    if (expected.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        // A successful read must yield cells, not merely report no error.
        QVERIFY(!sheet.cells.empty());
    } else {
        QVERIFY(!ok);
        QCOMPARE(error, expected);
        QCOMPARE(sheet.row_count, 0);
    }
}

// Runs the slots without a GUI application. The moc include supplies the Q_OBJECT code for a class
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestExcelReader)
#include "test_excel_reader.moc"
