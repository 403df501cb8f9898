/*
 * Produces .xlsx workbooks in memory from a plain Workbook description, so a test can state every
 * byte the reader will meet. parts() turns the description into an ordered list of package parts:
 * content types, root relationships, workbook, workbook relationships, one worksheet per sheet,
 * then shared strings and styles only when given. zip() packs that list through minizip, and
 * build() chains the two. row(), inline_text() and styles_with_formats() produce the XML fragments
 * a Workbook carries, save() writes the result to disk, and entry() reads one member back out of a
 * written zip for checking.
 */
#ifndef KESTRUNE_TESTS_XLSX_FIXTURE_H
#define KESTRUNE_TESTS_XLSX_FIXTURE_H

// Workbooks for the spreadsheet tests, zipped at test time from hand-written XML, so that each test
// shows exactly what the file holds.

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

namespace fixture {

using Parts = QList<QPair<QString, QByteArray>>;

/// Zips the parts in order; `stored` writes them uncompressed (so a test can damage their bytes).
inline QByteArray zip(const Parts& parts, bool stored = false)
{
    // The archive lives in this temporary file only for the length of the call. minizip writes to
    // it by name, while the Qt handle never moves, so readAll() later starts at offset 0.
    QTemporaryFile file;
    if (!file.open()) {
        // Any failure here or in opening the archive yields an empty array, which a reader sees as
        // a file that is not a zip at all.
        return {};
    }
    const QByteArray path = QFile::encodeName(file.fileName());
    zipFile archive = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
    if (archive == nullptr) {
        return {};
    }
    // Entries are written in list order, so the archive begins with [Content_Types].xml as parts()
    // puts it first.
    for (const auto& part : parts) {
        zip_fileinfo info{};
        // Method 0 stores the bytes as they are, while Z_DEFLATED compresses them. The final 1
        // asks minizip for zip64 headers.
        zipOpenNewFileInZip64(archive, part.first.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              stored ? 0 : Z_DEFLATED, Z_DEFAULT_COMPRESSION, 1);
        zipWriteInFileInZip(archive, part.second.constData(), unsigned(part.second.size()));
        zipCloseFileInZip(archive);
    }
    // zipClose() writes the central directory; the bytes are read only after it, so the returned
    // archive is complete.
    zipClose(archive, nullptr);
    return file.readAll();
}

/// Everything a small workbook consists of; each sheet is the inner XML of its <sheetData>.
struct Workbook
{
    // The default is one sheet named Sheet1 with an empty sheetData. parts() walks sheet_names and
    // sheets in separate loops, each by its own size: names give the <sheet> entries and
    // relationships, sheets give the worksheet parts.
    QStringList sheet_names = {QStringLiteral("Sheet1")};
    QList<QByteArray> sheets = {QByteArray()};
    // Read with value(i), so a list shorter than sheets leaves the later sheets with nothing
    // before <sheetData>.
    QList<QByteArray> before_sheet_data; // extra XML before <sheetData>, per sheet (e.g. <cols>)
    QByteArray shared_strings;           // the <si> elements; empty: no shared-string part
    QByteArray styles;                   // the whole styles.xml; empty: no styles part
    int active_tab = -1;                 // -1: no workbook view
    bool date1904 = false;
    bool absolute_targets = false; // relationship targets as openpyxl writes them (/xl/...)
};

// Style index 0 is always the general format (numFmtId 0), and each id in num_fmt_ids becomes the
// next index. For example, {14, 22} makes s="1" use format 14 and s="2" use format 22. Each pair
// in custom is declared under <numFmts> with its id and code.
inline QByteArray styles_with_formats(const QList<int>& num_fmt_ids, const QList<QPair<int, QString>>& custom = {})
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                     "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    if (!custom.isEmpty()) {
        xml += "<numFmts count=\"" + QByteArray::number(custom.size()) + "\">";
        for (const auto& f : custom) {
            // Escaping keeps quotes and ampersands in a format code from ending the formatCode
            // attribute early.
            QString code = f.second.toHtmlEscaped();
            xml += "<numFmt numFmtId=\"" + QByteArray::number(f.first) + "\" formatCode=\"" + code.toUtf8() + "\"/>";
        }
        xml += "</numFmts>";
    }
    xml += "<fonts count=\"1\"><font><sz val=\"11\"/></font></fonts>"
           "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
           "<borders count=\"1\"><border/></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs><cellXfs>"
           "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>";
    for (int id : num_fmt_ids) {
        xml += "<xf numFmtId=\"" + QByteArray::number(id) + "\" applyNumberFormat=\"1\"/>";
    }
    xml += "</cellXfs><dxfs count=\"1\"><dxf><font><b/></font></dxf></dxfs></styleSheet>";
    return xml;
}

// Sheet relationships get ids rId1 to rIdN, the shared strings rIdS and the styles rIdT. Worksheet
// targets carry the same 1-based number as their part names.
inline Parts parts(const Workbook& wb)
{
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // With absolute_targets, the workbook relationships point at "/xl/worksheets/sheet1.xml"
    // rather than "worksheets/sheet1.xml", and the root relationship at "/xl/workbook.xml".
    const QByteArray prefix = wb.absolute_targets ? "/xl/" : "";
    Parts out;
    QByteArray types = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                       "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Default Extension=\"rels\" "
                       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/></Types>";
    out.append({QStringLiteral("[Content_Types].xml"), types});
    out.append({QStringLiteral("_rels/.rels"),
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
                "Type=\"" +
                    rel + "/officeDocument\" Target=\"" + (wb.absolute_targets ? "/" : "") +
                    "xl/workbook.xml\"/></Relationships>"});
    // date1904 is written only when set, so the default workbookPr is empty.
    QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + main + "\" xmlns:r=\"" +
                          rel + "\"><workbookPr" + (wb.date1904 ? " date1904=\"1\"" : "") + "/>";
    if (wb.active_tab >= 0) {
        workbook += "<bookViews><workbookView activeTab=\"" + QByteArray::number(wb.active_tab) + "\"/></bookViews>";
    }
    workbook += "<sheets>";
    QByteArray rels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                      "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 0; i < wb.sheet_names.size(); ++i) {
        // Numbers are 1-based: the sheet at index 0 gets sheetId 1, r:id rId1 and the part
        // xl/worksheets/sheet1.xml.
        const QByteArray n = QByteArray::number(i + 1);
        workbook += "<sheet name=\"" + wb.sheet_names.at(i).toHtmlEscaped().toUtf8() + "\" sheetId=\"" + n +
                    "\" r:id=\"rId" + n + "\"/>";
        rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"" + prefix +
                "worksheets/sheet" + n + ".xml\"/>";
    }
    workbook += "</sheets></workbook>";
    // The relationship is added only when the part itself is added below, so an empty
    // shared_strings leaves neither behind.
    if (!wb.shared_strings.isEmpty()) {
        rels +=
            "<Relationship Id=\"rIdS\" Type=\"" + rel + "/sharedStrings\" Target=\"" + prefix + "sharedStrings.xml\"/>";
    }
    if (!wb.styles.isEmpty()) {
        rels += "<Relationship Id=\"rIdT\" Type=\"" + rel + "/styles\" Target=\"" + prefix + "styles.xml\"/>";
    }
    rels += "</Relationships>";
    out.append({QStringLiteral("xl/workbook.xml"), workbook});
    out.append({QStringLiteral("xl/_rels/workbook.xml.rels"), rels});
    // Each entry of sheets is wrapped in <sheetData> after its before_sheet_data fragment.
    for (int i = 0; i < wb.sheets.size(); ++i) {
        out.append({QStringLiteral("xl/worksheets/sheet%1.xml").arg(i + 1),
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                        "\">" + wb.before_sheet_data.value(i) + "<sheetData>" + wb.sheets.at(i) +
                        "</sheetData></worksheet>"});
    }
    if (!wb.shared_strings.isEmpty()) {
        out.append({QStringLiteral("xl/sharedStrings.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" +
                                                                main + "\">" + wb.shared_strings + "</sst>"});
    }
    if (!wb.styles.isEmpty()) {
        out.append({QStringLiteral("xl/styles.xml"), wb.styles});
    }
    return out;
}

inline QByteArray build(const Workbook& wb, bool stored = false)
{
    return zip(parts(wb), stored);
}

// True only when the file opens and every byte is written.
inline bool save(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// One row of cells, each given as its attributes-and-content XML after the reference.
inline QByteArray row(int r, const QList<QPair<QByteArray, QByteArray>>& cells)
{
    // Each cell's first string is its reference, and its second must close the start tag itself.
    // For example, row(2, {{"A2", inline_text("x")}}) gives <row r="2"><c r="A2"
    // t="inlineStr"><is><t>x</t></is></c></row>.
    QByteArray xml = "<row r=\"" + QByteArray::number(r) + "\">";
    for (const auto& c : cells) {
        xml += "<c r=\"" + c.first + "\"" + c.second + "</c>";
    }
    return xml + "</row>";
}

inline QByteArray inline_text(const QString& text)
{
    // Starts with the type attribute and the ">" that closes the cell's start tag, as row()
    // expects. The text is escaped so <, > and & stay literal.
    return " t=\"inlineStr\"><is><t>" + text.toHtmlEscaped().toUtf8() + "</t></is>";
}

/// The bytes of one zip entry, or an empty array.
inline QByteArray entry(const QString& zip_path, const QString& name)
{
    // minizip opens files by their narrow name, which on Windows cannot spell every name: it reads a
    // copy under a temporary file's plain name.
    QTemporaryFile copy;
    // The whole source is copied into the temporary file and flushed, so minizip, opening it by
    // name, sees every byte. A short write returns an empty array.
    QFile source(zip_path);
    if (!copy.open() || !source.open(QIODevice::ReadOnly) || copy.write(source.readAll()) != source.size() ||
        !copy.flush()) {
        return {};
    }
    unzFile archive = unzOpen64(QFile::encodeName(copy.fileName()).constData());
    if (archive == nullptr) {
        return {};
    }
    QByteArray bytes;
    // The third argument 1 makes the name match case-sensitive; an absent entry leaves the result
    // empty.
    if (unzLocateFile(archive, name.toUtf8().constData(), 1) == UNZ_OK && unzOpenCurrentFile(archive) == UNZ_OK) {
        char buffer[4096];
        int n = 0;
        // A negative return is a read error; the loop stops and keeps the bytes read so far.
        while ((n = unzReadCurrentFile(archive, buffer, sizeof buffer)) > 0) {
            bytes.append(buffer, n);
        }
        unzCloseCurrentFile(archive);
    }
    unzClose(archive);
    return bytes;
}

} // namespace fixture

#endif
