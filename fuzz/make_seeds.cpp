// Writes the fuzzer's seed corpus into the folder given as the only argument.
#include "core/xlsx_fixture.h"
#include "stored_zip.h"
#include "utils/excel_manager.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Each seed is the mode byte the fuzzer reads first (0 for a whole workbook file, 1 for joined
// parts) followed by the bytes; true only when the file opens and every byte is written.
bool write_seed(const QDir& dir, const QString& name, char mode, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(1, mode) + bytes) == bytes.size() + 1;
}

// Joins the fixture's parts in part_names order with the marker between them, so that from_parts
// gives them back under the same names. A name the fixture lacks still gets its marker and an
// empty part, and parts not in the list are left out.
QByteArray joined_parts(const fixture::Workbook& wb)
{
    const fixture::Parts parts = fixture::parts(wb);
    QByteArray joined;
    for (int i = 0; i < stored_zip::part_names().size(); ++i) {
        if (i > 0) {
            joined += stored_zip::part_marker();
        }
        for (const auto& part : parts) {
            if (part.first == stored_zip::part_names().at(i)) {
                joined += part.second;
            }
        }
    }
    return joined;
}

// Three fixtures: rich mixes inline, shared and formatted strings, numbers, booleans, an error,
// formulas, gaps in rows and columns, column widths and an ISO date cell; openpyxl sets absolute
// relationship targets; empty keeps every default.
QList<fixture::Workbook> workbooks()
{
    using fixture::inline_text;
    using fixture::row;
    fixture::Workbook rich;
    rich.sheet_names = QStringList{QStringLiteral("说明"), QStringLiteral("映射")};
    rich.active_tab = 1;
    rich.date1904 = true;
    rich.shared_strings = "<si><t>共享</t></si><si><r><t>照</t></r><r><rPr><b/></rPr><t>片_x0009_</t></r>"
                          "<rPh sb=\"0\" eb=\"1\"><t>しゃしん</t></rPh></si>";
    rich.styles = fixture::styles_with_formats({14, 21, 164}, {{164, QStringLiteral("yyyy\"年\"m\"月\"d\"日\"")}});
    rich.before_sheet_data = {QByteArray(), "<cols><col min=\"1\" max=\"2\" width=\"30.7109375\" customWidth=\"1\"/></cols>"};
    rich.sheets = {row(1, {{"A1", inline_text(QStringLiteral("说明"))}}),
                   row(1, {{"A1", " t=\"s\"><v>0</v>"}, {"B1", " t=\"s\"><v>1</v>"}, {"C1", " s=\"1\"><v>45356</v>"}}) +
                       row(2, {{"A2", "><v>42</v>"}, {"B2", "><v>42.0</v>"}, {"C2", " s=\"2\"><v>0.5</v>"}}) +
                       row(3, {{"A3", " t=\"b\"><v>1</v>"}, {"B3", " t=\"e\"><v>#N/A</v>"}, {"D3", "><f>1+2</f><v>3</v>"}}) +
                       row(5, {{"B5", " t=\"str\"><f>A1</f><v>x</v>"}, {"C5", " s=\"3\"><v>1E-5</v>"}, {"E5", "><f>1</f>"}}) +
                       "<row><c t=\"d\"><v>2024-03-05T14:30:59</v></c><c><v>1</v></c></row>"};
    fixture::Workbook openpyxl;
    openpyxl.absolute_targets = true;
    openpyxl.sheets = {row(1, {{"A1", inline_text(QStringLiteral("原文件名"))}, {"B1", inline_text(QStringLiteral("新文件名"))}})};
    fixture::Workbook empty;
    return {rich, openpyxl, empty};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds <corpus folder>\n");
        return 2;
    }
    // mkpath(".") creates the folder itself when it is missing.
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        return 1;
    }
    // An export and a template are written by the program's own ExcelManager into a temporary
    // folder, then copied into seeds in whole-file form.
    QTemporaryDir temp;
    ExcelManager manager;
    FileItemList items;
    items << FileItem(QStringLiteral("/tmp/IMG_001.JPG"), QStringLiteral("IMG_001.JPG"), QStringLiteral("照片.JPG"));
    items << FileItem(QStringLiteral("/tmp/备份.2023"), QStringLiteral("备份.2023"), {}, 0, {}, {}, {}, true,
                      ItemStatus::Warning, true);
    const QString exported = temp.filePath(QStringLiteral("export.xlsx"));
    const QString template_path = temp.filePath(QStringLiteral("template.xlsx"));
    // ok is chained with &&, so every step after the first failure is skipped and the exit code
    // becomes 1.
    bool ok = manager.export_to_excel(items, exported).success && manager.write_template(template_path).success;
    for (const QString& path : {exported, template_path}) {
        QFile file(path);
        ok = ok && file.open(QIODevice::ReadOnly) &&
             write_seed(dir, QFileInfo(path).baseName() + QStringLiteral(".zip.seed"), 0, file.readAll());
    }
    int n = 0;
    for (const fixture::Workbook& wb : workbooks()) {
        // Each fixture gives two seeds, e.g. fixture0.zip.seed as a built file and
        // fixture0.parts.seed as joined parts for rich.
        ok = ok && write_seed(dir, QStringLiteral("fixture%1.zip.seed").arg(n), 0, fixture::build(wb));
        ok = ok && write_seed(dir, QStringLiteral("fixture%1.parts.seed").arg(n), 1, joined_parts(wb));
        ++n;
    }
    return ok ? 0 : 1;
}
