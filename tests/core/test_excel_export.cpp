/*
 * Checks the writing side of ExcelManager. It formats file sizes as text, exports a file list,
 * writes the two-column template, honours the checked-only filter and reports failures for bad
 * output paths. Each export goes into the shared temporary directory dir_ and is reopened with the
 * xlsx reader through read_back. The assertions therefore cover values, widths, fills and borders
 * as a reader sees them; one test also inspects the raw styles and sheet XML. Failure cases
 * announce their expected critical log line with QTest::ignoreMessage before the call that emits
 * it.
 */
#include "core/status_keys.h"
#include "core/xlsx_fixture.h"
#include "utils/excel_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <limits>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

/// The system's own text for a folder that does not exist, as the export reports it.
QString missing_folder_text()
{
#ifdef Q_OS_WIN
    // The expected text comes from qt_error_string for the platform's missing-path code. The
    // assertion therefore matches the system's own wording in any locale instead of a fixed
    // string.
    return qt_error_string(ERROR_PATH_NOT_FOUND);
#else
    return qt_error_string(ENOENT);
#endif
}

// Gives every item the same fixed creation and modification times, so the exported date columns
// have known values. The status is passed as a key and turned into the enum by status_of. Items
// are selected unless told otherwise, so they count for the checked-only export.
FileItem listed(const QString& path, const QString& name, const QString& new_name, const QString& status,
                bool folder = false, qint64 size = 0, bool selected = true)
{
    const QDateTime created(QDate(2024, 3, 5), QTime(9, 8, 7));
    const QDateTime modified(QDate(2024, 12, 31), QTime(23, 59, 58));
    FileItem item(path, name, new_name, size, created, modified, {}, selected, status_of(status), folder);
    return item;
}

// format() needs both parts: the sheet to find a cell's style index, and the workbook to resolve
// that index into a CellFormat.
struct ReadBack
{
    xlsx::Workbook workbook;
    xlsx::Sheet sheet;
    QVector<QVector<QVariant>> rows;

    // value() at both levels returns an invalid QVariant when out of range, so a missing row or
    // column reads as an empty string instead of asserting.
    QString text(int row, int column) const { return rows.value(row).value(column).toString(); }
    xlsx::CellFormat format(int row, int column) const
    {
        // A cell absent from the sheet falls back to style 0, the first entry in the style table.
        // Blank cells can then still be checked for having no fill or no border.
        const xlsx::Cell* cell = sheet.cell(row, column);
        return workbook.format(cell != nullptr ? cell->style : 0);
    }
};

// Reads sheet 0 only. If either step fails, error holds the reader's message and out.rows keeps
// its previous contents.
bool read_back(const QString& path, ReadBack& out, QString& error)
{
    if (!out.workbook.open_file(path, error) || !out.workbook.read_sheet(0, out.sheet, error)) {
        return false;
    }
    out.rows = out.sheet.dense_values();
    return true;
}

// Stored widths come back as doubles such as 50.7109375. Worked example: 50.7109375 * 100 =
// 5071.09375, which rounds to 5071, and 5071 / 100 = 50.71, so the tests can compare against short
// literals.
double two_decimals(double value)
{
    return std::round(value * 100) / 100;
}

// True only when all four sides carry the thin style. A cell with any side missing or styled
// differently fails.
bool has_thin_box(const xlsx::CellFormat& f)
{
    const QString thin = QStringLiteral("thin");
    return f.border_left == thin && f.border_right == thin && f.border_top == thin && f.border_bottom == thin;
}

} // namespace

// dir_ is shared by every slot and by every data row. Files written by one test can still be
// present in the next, and some tests deliberately write to the same path twice.
class TestExcelExport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void format_size_data();
    void format_size();
    void export_reads_back();
    void export_fill_and_border_xml();
    void export_only_checked_items();
    void export_reads_back_as_mapping();
    void export_failures_data();
    void export_failures();
    void template_reads_back_as_mapping();
    void template_failure();

private:
    QTemporaryDir dir_;
};

// The rows pin the unit thresholds. 1023 bytes stays in B, 1024 becomes 1.00 KB, and 1048575 bytes
// is 1023.999 KiB, which rounds to 1024.00 KB without moving up to MB. PB is the largest unit:
// 2^61 bytes is 2048 PiB and prints as 2048.00 PB, and the qint64 maximum, just under 2^63, prints
// as 8192.00 PB.
void TestExcelExport::format_size_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("expected");

    QTest::newRow("零字节") << qint64(0) << QStringLiteral("0.00 B");
    QTest::newRow("1023字节") << qint64(1023) << QStringLiteral("1023.00 B");
    QTest::newRow("1024字节") << qint64(1024) << QStringLiteral("1.00 KB");
    QTest::newRow("1536字节") << qint64(1536) << QStringLiteral("1.50 KB");
    QTest::newRow("差一字节到1MiB") << qint64(1048575) << QStringLiteral("1024.00 KB");
    QTest::newRow("1GiB") << (qint64(1) << 30) << QStringLiteral("1.00 GB");
    QTest::newRow("1.5TiB") << (qint64(3) << 39) << QStringLiteral("1.50 TB");
    QTest::newRow("1PiB") << (qint64(1) << 50) << QStringLiteral("1.00 PB");
    QTest::newRow("超过1024PiB仍用PB") << (qint64(1) << 61) << QStringLiteral("2048.00 PB");
    QTest::newRow("最大的64位数") << std::numeric_limits<qint64>::max() << QStringLiteral("8192.00 PB");
}

void TestExcelExport::format_size()
{
    QFETCH(qint64, size);
    QFETCH(QString, expected);
    QCOMPARE(ExcelManager::_format_size(size), expected);
}

void TestExcelExport::export_reads_back()
{
    QTemporaryDir tree;
    const QString root = tree.path();
    // photo.tar.gz is listed with size 0, yet its row expects 1.50 KB, which is the 1536 bytes
    // written here. README is never created on disk and shows its item size of 5. The empty file,
    // at 0 bytes, shows '-'. So the export measures files that exist and uses the item's own size
    // otherwise.
    QFile file(QDir(root).filePath(QStringLiteral("photo.tar.gz")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1536, 'x'));
    file.close();
    QFile empty(QDir(root).filePath(QStringLiteral("空文件.txt")));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();

    FileItemList items;
    items << listed(QDir(root).filePath(QStringLiteral("photo.tar.gz")), QStringLiteral("photo.tar.gz"),
                    QStringLiteral("相片.tar.gz"), QStringLiteral("warning"));
    items << listed(QDir(root).filePath(QStringLiteral("空文件.txt")), QStringLiteral("空文件.txt"), {},
                    QStringLiteral("pending"));
    items << listed(QDir(root).filePath(QStringLiteral("backup.2023")), QStringLiteral("backup.2023"), {},
                    QStringLiteral("error"), true);
    // Built from path and name only, so its times are unset and both date columns expect '-'.
    FileItem no_times(QDir(root).filePath(QStringLiteral("README")), QStringLiteral("README"));
    no_times.size = 5;
    items << no_times;

    const QString path = dir_.filePath(QStringLiteral("文件列表.xlsx"));
    ExcelManager manager;
    const ExcelWriteResult result = manager.export_to_excel(items, path);
    QVERIFY2(result.success, qPrintable(result.message));
    // The success message carries the path with native separators, so on Windows the forward
    // slashes from QDir appear as backslashes.
    QCOMPARE(result.message, QStringLiteral("导出成功: %1").arg(QDir::toNativeSeparators(path)));

    ReadBack back;
    QString error;
    QVERIFY2(read_back(path, back, error), qPrintable(error));
    QCOMPARE(back.workbook.sheet_names(), QStringList{QStringLiteral("文件列表")});
    // Seven rows: the header, four items, one blank separator and the statistics row.
    QCOMPARE(back.sheet.row_count, 7);
    QCOMPARE(back.sheet.column_count, 7);
    const QStringList headers = {QStringLiteral("原文件名（不含后缀）"),
                                 QStringLiteral("新文件名（不含后缀）"),
                                 QStringLiteral("文件路径"),
                                 QStringLiteral("文件类型"),
                                 QStringLiteral("文件大小"),
                                 QStringLiteral("创建时间"),
                                 QStringLiteral("修改时间")};
    const QList<double> widths = {30.71, 30.71, 50.71, 10.71, 15.71, 20.71, 20.71}; // Excel adds its padding
    for (int c = 0; c < 7; ++c) {
        QCOMPARE(back.text(0, c), headers.at(c));
        QCOMPARE(two_decimals(back.sheet.column_width(c)), widths.at(c));
    }
    // Only the last extension is dropped: photo.tar.gz becomes photo.tar, and the new name
    // 相片.tar.gz becomes 相片.tar. The path column uses native separators.
    QCOMPARE(back.rows.at(1).toList(),
             (QVariantList{QStringLiteral("photo.tar"), QStringLiteral("相片.tar"),
                           QDir::toNativeSeparators(items.at(0).original_path), QStringLiteral("file"),
                           QStringLiteral("1.50 KB"), QStringLiteral("2024-03-05 09:08:07"),
                           QStringLiteral("2024-12-31 23:59:58")}));
    QCOMPARE(back.text(2, 0), QStringLiteral("空文件"));
    QCOMPARE(back.text(2, 4), QStringLiteral("-"));
    // The folder backup.2023 also loses its last dot segment, and it shows '-' as its size.
    QCOMPARE(back.text(3, 0), QStringLiteral("backup"));
    QCOMPARE(back.text(3, 3), QStringLiteral("folder"));
    QCOMPARE(back.text(3, 4), QStringLiteral("-"));
    QCOMPARE(back.text(4, 0), QStringLiteral("README"));
    QCOMPARE(back.text(4, 4), QStringLiteral("5.00 B"));
    QCOMPARE(back.text(4, 5), QStringLiteral("-"));
    QCOMPARE(back.text(4, 6), QStringLiteral("-"));
    // One empty row, then the statistics.
    for (int c = 0; c < 7; ++c) {
        QVERIFY(!back.rows.at(5).at(c).isValid());
    }
    // Four items in total. One will be renamed, since only photo.tar.gz has a new name. Two have
    // problems, matching the warning and error statuses of rows 1 and 3. Columns E to G stay
    // empty.
    QCOMPARE(back.rows.at(6).toList(),
             (QVariantList{QStringLiteral("统计信息"), QStringLiteral("总文件数: 4"), QStringLiteral("将重命名: 1"),
                           QStringLiteral("有问题: 2"), QVariant(), QVariant(), QVariant()}));

    for (int c = 0; c < 7; ++c) {
        const xlsx::CellFormat h = back.format(0, c);
        QVERIFY(h.bold);
        QCOMPARE(h.font_color, QStringLiteral("FFFFFFFF"));
        QCOMPARE(h.fill_pattern, QStringLiteral("solid"));
        QCOMPARE(h.fill_fg, QStringLiteral("FF2563EB"));
        QCOMPARE(h.fill_bg, QStringLiteral("FF2563EB"));
        QCOMPARE(h.horizontal, QStringLiteral("center"));
        QCOMPARE(h.vertical, QStringLiteral("center"));
        QVERIFY(has_thin_box(h));
    }
    // Every data cell has a thin box and vertical centring, with no bold and no horizontal
    // alignment. The green fill marks only the new-name cell of the renamed row. The red fill
    // marks only the original-name cell of the warning and error rows. The pending rows 2 and 4
    // have no fill at all.
    for (int r = 1; r <= 4; ++r) {
        for (int c = 0; c < 7; ++c) {
            const xlsx::CellFormat f = back.format(r, c);
            QVERIFY(has_thin_box(f));
            QCOMPARE(f.vertical, QStringLiteral("center"));
            QVERIFY(f.horizontal.isEmpty());
            QVERIFY(!f.bold);
            const bool green = c == 1 && r == 1;
            const bool red = c == 0 && (r == 1 || r == 3);
            QCOMPARE(f.fill_pattern, green || red ? QStringLiteral("solid") : QStringLiteral("none"));
            if (green) {
                QCOMPARE(f.fill_fg, QStringLiteral("FFDCFCE7"));
            }
            if (red) {
                QCOMPARE(f.fill_fg, QStringLiteral("FFFEE2E2"));
            }
        }
    }
    // The statistics cells carry no border, fill or bold, unlike the table above them.
    for (int c = 0; c < 4; ++c) {
        const xlsx::CellFormat s = back.format(6, c);
        QVERIFY(s.border_left.isEmpty() && s.border_bottom.isEmpty());
        QCOMPARE(s.fill_pattern, QStringLiteral("none"));
        QVERIFY(!s.bold);
    }
}

// Reads the written archive's XML parts directly through fixture::entry. This checks exact markup
// that the parsed CellFormat does not show: each fill sets fgColor and bgColor to the same colour,
// and the border element uses automatic colours.
void TestExcelExport::export_fill_and_border_xml()
{
    FileItemList items;
    // One error item that also has a new name brings the header fill, the green fill and the red
    // fill into the same file.
    items << listed(dir_.filePath(QStringLiteral("a.txt")), QStringLiteral("a.txt"), QStringLiteral("b.txt"),
                    QStringLiteral("error"));
    const QString path = dir_.filePath(QStringLiteral("样式.xlsx"));
    QVERIFY(ExcelManager().export_to_excel(items, path).success);
    const QByteArray styles = fixture::entry(path, QStringLiteral("xl/styles.xml"));
    QVERIFY(!styles.isEmpty());
    for (const char* color : {"FF2563EB", "FFDCFCE7", "FFFEE2E2"}) {
        const QByteArray fill = QByteArray("<fill><patternFill patternType=\"solid\"><fgColor rgb=\"") + color +
                                "\"/><bgColor rgb=\"" + color + "\"/></patternFill></fill>";
        QVERIFY2(styles.contains(fill), fill.constData());
    }
    QVERIFY(styles.contains("<border><left style=\"thin\"><color auto=\"1\"/></left><right style=\"thin\"><color "
                            "auto=\"1\"/></right><top style=\"thin\"><color auto=\"1\"/></top><bottom "
                            "style=\"thin\"><color auto=\"1\"/></bottom><diagonal/></border>"));
    const QByteArray sheet = fixture::entry(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    // Column C, which is column 3 in the one-based min and max, is stored at 50.7109375.
    // two_decimals turns that into 50.71 in export_reads_back.
    QVERIFY(sheet.contains("<col min=\"3\" max=\"3\" width=\"50.7109375\" customWidth=\"1\"/>"));
    QVERIFY(!sheet.contains("<pane")); // no frozen panes
    QVERIFY(!sheet.contains("autoFilter"));
}

// Both items are unselected, so with the checked-only flag set the sheet holds just the header,
// the blank separator and the statistics row, with all counts at zero.
void TestExcelExport::export_only_checked_items()
{
    FileItemList items;
    items << listed(dir_.filePath(QStringLiteral("甲.txt")), QStringLiteral("甲.txt"), QStringLiteral("乙.txt"),
                    QStringLiteral("warning"), false, 0, false);
    items << listed(dir_.filePath(QStringLiteral("丙.txt")), QStringLiteral("丙.txt"), {}, QStringLiteral("pending"),
                    false, 0, false);
    const QString path = dir_.filePath(QStringLiteral("都没勾选.xlsx"));
    const ExcelWriteResult result = ExcelManager().export_to_excel(items, path, true);
    QVERIFY2(result.success, qPrintable(result.message));
    ReadBack back;
    QString error;
    QVERIFY2(read_back(path, back, error), qPrintable(error));
    QCOMPARE(back.sheet.row_count, 3);
    QCOMPARE(back.text(0, 0), QStringLiteral("原文件名（不含后缀）"));
    QCOMPARE(back.rows.at(2).mid(0, 4).toList(),
             (QVariantList{QStringLiteral("统计信息"), QStringLiteral("总文件数: 0"), QStringLiteral("将重命名: 0"),
                           QStringLiteral("有问题: 0")}));

    // Without the flag every item is written, in list order.
    QVERIFY(ExcelManager().export_to_excel(items, path, false).success);
    // The second export overwrites the same path, and back is read again from it.
    QVERIFY2(read_back(path, back, error), qPrintable(error));
    QCOMPARE(back.text(1, 0), QStringLiteral("甲"));
    QCOMPARE(back.text(2, 0), QStringLiteral("丙"));
    // Two item rows push the separator down to row 3 and the statistics down to row 4.
    QCOMPARE(back.text(4, 1), QStringLiteral("总文件数: 2"));
}

void TestExcelExport::export_reads_back_as_mapping()
{
    FileItemList items;
    items << listed(dir_.filePath(QStringLiteral("IMG_001.JPG")), QStringLiteral("IMG_001.JPG"),
                    QStringLiteral("照片001.JPG"), QStringLiteral("pending"));
    items << listed(dir_.filePath(QStringLiteral("报告.final.pdf")), QStringLiteral("报告.final.pdf"), {},
                    QStringLiteral("pending"));
    const QString path = dir_.filePath(QStringLiteral("回读.xlsx"));
    QVERIFY(ExcelManager().export_to_excel(items, path).success);
    ExcelManager manager;
    const ExcelLoadResult loaded = manager.load_excel(path);
    QVERIFY2(loaded.success, qPrintable(loaded.message));
    // mid(1) drops the header row. With extension stripping on, the exported base name 报告.final
    // loses .final on reading and becomes 报告, and its target column also reduces to 报告.
    const ExcelMapping mapping = ExcelManager::create_mapping_dict(loaded.rows.mid(1), 0, 1, true);
    // The statistics row is a pair too; the empty separator row is not.
    QCOMPARE(mapping, (ExcelMapping{{QStringLiteral("IMG_001"), QStringLiteral("照片001")},
                                    {QStringLiteral("报告"), QStringLiteral("报告")},
                                    {QStringLiteral("统计信息"), QStringLiteral("总文件数: 2")}}));
}

void TestExcelExport::export_failures_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");

    // The second row uses the temporary directory itself as the output file. Its reason is empty,
    // and every string contains the empty string, so that row only requires some text after the
    // prefix.
    QTest::newRow("目录不存在") << dir_.filePath(QStringLiteral("没有这个目录/列表.xlsx")) << missing_folder_text();
    QTest::newRow("路径是一个文件夹") << dir_.path() << QString();
}

void TestExcelExport::export_failures()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);

    FileItemList items;
    items << listed(dir_.filePath(QStringLiteral("a.txt")), QStringLiteral("a.txt"), {}, QStringLiteral("pending"));
    // Announcing the critical log line first stops it from being reported as unexpected output.
    // QTest also fails the test if the announced message never appears.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^导出Excel失败: .+")));
    const ExcelWriteResult result = ExcelManager().export_to_excel(items, path);
    QVERIFY(!result.success);
    QVERIFY2(result.message.startsWith(QStringLiteral("导出Excel失败: ")), qPrintable(result.message));
    QVERIFY(result.message.size() > QStringLiteral("导出Excel失败: ").size());
    QVERIFY2(result.message.contains(reason), qPrintable(result.message));
    // A failed export leaves nothing new behind: the folder is still a folder, and the path under
    // the missing folder still does not exist.
    QVERIFY(QFileInfo(path).isDir() || !QFileInfo::exists(path));
}

void TestExcelExport::template_reads_back_as_mapping()
{
    const QString path = dir_.filePath(QStringLiteral("重命名模板.xlsx"));
    // Filling the target with arbitrary bytes first checks that write_template replaces an
    // existing file instead of failing on it.
    QVERIFY(fixture::save(path, "an older file that the template replaces"));
    const ExcelWriteResult result = ExcelManager().write_template(path);
    QVERIFY2(result.success, qPrintable(result.message));

    ReadBack back;
    QString error;
    QVERIFY2(read_back(path, back, error), qPrintable(error));
    QCOMPARE(back.workbook.sheet_names(), QStringList{QStringLiteral("重命名映射")});
    QCOMPARE(back.sheet.row_count, 3);
    QCOMPARE(back.sheet.column_count, 2);
    // Both template columns read back as 25.71 after rounding. Unlike the export's header, no
    // template cell has bold, borders, alignment or a fill.
    QCOMPARE(two_decimals(back.sheet.column_width(0)), 25.71);
    QCOMPARE(two_decimals(back.sheet.column_width(1)), 25.71);
    for (const xlsx::Cell& cell : back.sheet.cells) {
        const xlsx::CellFormat f = back.workbook.format(cell.style);
        QVERIFY(!f.bold && f.border_left.isEmpty() && f.horizontal.isEmpty());
        QCOMPARE(f.fill_pattern, QStringLiteral("none"));
    }

    ExcelManager manager;
    const ExcelLoadResult loaded = manager.load_excel(path);
    QVERIFY2(loaded.success, qPrintable(loaded.message));
    // load_excel returns text rows. The first row holds the two headers, and the remaining rows
    // give the sample pairs image_001 and image_002.
    QCOMPARE(loaded.rows.first(),
             (QStringList{QStringLiteral("原文件名（不含后缀）"), QStringLiteral("新文件名（不含后缀）")}));
    QCOMPARE(ExcelManager::create_mapping_dict(loaded.rows.mid(1), 0, 1, true),
             (ExcelMapping{{QStringLiteral("image_001"), QStringLiteral("照片001")},
                           {QStringLiteral("image_002"), QStringLiteral("照片002")}}));
}

void TestExcelExport::template_failure()
{
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^导出模板失败: .+")));
    // The parent folder does not exist, so the message must contain the same system text used in
    // the export failures.
    const ExcelWriteResult result = ExcelManager().write_template(dir_.filePath(QStringLiteral("不存在/模板.xlsx")));
    QVERIFY(!result.success);
    QVERIFY2(result.message.contains(missing_folder_text()), qPrintable(result.message));
}

QTEST_GUILESS_MAIN(TestExcelExport)
#include "test_excel_export.moc"
