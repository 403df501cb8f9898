/*
 * Reads an xlsx workbook held in memory in two stages. open_file or open_data keep the bytes and
 * call read_structure, which follows the package relationships to the workbook part, lists its
 * sheets, and loads shared strings and styles through one Package and one TextBudget. read_sheet
 * later opens a fresh Package over the same bytes for one sheet part and turns each <c> element
 * into a Cell. It starts its text budget from text_left_, what the structure read left over. It
 * resolves values against the shared strings, the 1904 flag and the date styles gathered at open,
 * so open must succeed before any sheet is read.
 */
#include "utils/xlsx_reader.h"

#include "utils/xlsx_package.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>

namespace xlsx {

namespace {

// Excel's own grid: 1,048,576 rows and 16,384 columns (A to XFD).
constexpr int kExcelMaxRows = 1048576;
constexpr int kExcelMaxColumns = 16384;

bool is_name(const QXmlStreamReader& xml, const char* name)
{
    return xml.name() == QLatin1String(name);
}

QString attribute(const QXmlStreamReader& xml, const char* name)
{
    return xml.attributes().value(QLatin1String(name)).toString();
}

/// The relationship id attribute (r:id), whatever prefix the file gives its namespace.
QString relationship_id(const QXmlStreamReader& xml)
{
    // Only an id attribute that carries a namespace is taken, so an unprefixed id with no
    // namespace is passed over; the first match wins.
    const QXmlStreamAttributes attributes = xml.attributes();
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == QLatin1String("id") && !a.namespaceUri().isEmpty()) {
            return a.value().toString();
        }
    }
    return {};
}

// Only "1" or "true" in any case counts as set; "0", an empty text or any other value reads as
// false.
bool xml_flag(const QString& value)
{
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

/// The text of a rich or plain string element (<si>, <is>): its runs joined, phonetic hints left out.
/// The reader stands on the element's start tag.
QString read_rich_text(QXmlStreamReader& xml)
{
    QString text;
    // depth counts the open elements from the start tag down. <t> and phonetic elements are
    // consumed whole by readElementText and skipCurrentElement, so only other elements (such as
    // <r> runs) change it, and the loop ends on the start element's own end tag.
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (is_name(xml, "t")) {
                text += xml.readElementText();
            } else if (is_name(xml, "rPh") || is_name(xml, "phoneticPr")) {
                xml.skipCurrentElement();
            } else {
                ++depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // Unescaping runs once on the joined text, not on each run.
    return unescape_ooxml(text);
}

/// A cell reference such as "B3" to 0-based row and column; false when it is no reference inside
/// Excel's grid.
bool parse_reference(const QString& ref, int& row, int& column)
{
    int i = 0;
    int col = 0;
    // At most four characters are scanned as letters; a fourth letter only lets i reach 4, so that
    // a reference such as "AAAA1" is refused below.
    while (i < ref.size() && i < 4) {
        const ushort c = ref.at(i).unicode();
        if (c >= 'A' && c <= 'Z') {
            // Letters form a bijective base-26 number, case ignored: "B" is 2, "AA" is 1·26+1 =
            // 27, and "XFD" is 24·676+6·26+4 = 16384, the last column allowed.
            col = col * 26 + (c - 'A' + 1);
        } else if (c >= 'a' && c <= 'z') {
            col = col * 26 + (c - 'a' + 1);
        } else {
            break;
        }
        ++i;
    }
    if (i == 0 || i > 3 || col > kExcelMaxColumns) {
        return false;
    }
    qint64 r = 0;
    int digits = 0;
    for (; i < ref.size(); ++i) {
        const ushort c = ref.at(i).unicode();
        // A '$' is skipped only before the first digit, so "B$3" reads as B3; a '$' after a digit,
        // or one in front of the letters, fails the parse.
        if (c == '$' && digits == 0) {
            continue;
        }
        // Eight digits keep r below 10^8, so it cannot overflow before the range test; a ninth
        // digit is refused outright.
        if (c < '0' || c > '9' || digits >= 8) {
            return false;
        }
        r = r * 10 + (c - '0');
        ++digits;
    }
    if (digits == 0 || r < 1 || r > kExcelMaxRows) {
        return false;
    }
    // Worked: "B3" gives column 2 and row 3, returned as row 2, column 1.
    row = int(r - 1);
    column = col - 1;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Sheet

double Sheet::column_width(int column) const
{
    // Ranges are checked in file order and a later match overrides an earlier one: with ranges 0–4
    // width 10 and then 2–2 width 20, column 2 gives 20.
    double width = -1;
    for (const ColumnRange& range : column_ranges) {
        if (column >= range.first && column <= range.last) {
            width = range.width;
        }
    }
    return width;
}

QVector<QVector<QVariant>> Sheet::dense_values() const
{
    // Every row is allocated at full width up front, row_count × column_count slots; all cells
    // fall inside because read_sheet derives both counts from them.
    QVector<QVector<QVariant>> rows(row_count, QVector<QVariant>(column_count));
    for (const Cell& cell : cells) {
        rows[cell.row][cell.column] = cell.value;
    }
    return rows;
}

const Cell* Sheet::cell(int row, int column) const
{
    // The binary search on (row, column) needs cells sorted and free of duplicates, which
    // read_sheet ensures before it returns.
    const auto it = std::lower_bound(
        cells.cbegin(), cells.cend(), std::make_pair(row, column),
        [](const Cell& c, const std::pair<int, int>& key) { return std::make_pair(c.row, c.column) < key; });
    if (it == cells.cend() || it->row != row || it->column != column) {
        return nullptr;
    }
    return &*it;
}

namespace {

struct Relationship
{
    QString type;
    QString target;
};

QString part_directory(const QString& part)
{
    // The folder of a part: "xl/workbook.xml" gives "xl", and a name at the root gives an empty
    // text.
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : part.left(slash);
}

QString rels_part_of(const QString& part)
{
    const int slash = part.lastIndexOf(QLatin1Char('/'));
    // E.g. "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels"; with no slash, left(0) is empty,
    // so "workbook.xml" gives "_rels/workbook.xml.rels".
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

/// A relationship target as a zip entry name: absolute targets (written by some tools, openpyxl
/// among them) start at the package root, the others at the source part's folder.
QString resolve_target(const QString& source_dir, QString target)
{
    // Backslashes become forward slashes first, so that cleanPath sees them as separators.
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString joined = target.startsWith(QLatin1Char('/')) ? target : source_dir + QLatin1Char('/') + target;
    // A leading slash makes the joined path rooted for cleanPath, and every slash left in front is
    // then stripped, since zip entry names carry none: dir "xl" with target "../docProps/app.xml"
    // gives "docProps/app.xml", and target "/xl/styles.xml" gives "xl/styles.xml".
    QString clean = QDir::cleanPath(QLatin1Char('/') + joined);
    while (clean.startsWith(QLatin1Char('/'))) {
        clean.remove(0, 1);
    }
    return clean;
}

bool ends_with_type(const QString& type, const char* suffix)
{
    // Only the last segment of the type URI is compared, so ".../relationships/styles" matches
    // "styles" whatever namespace comes before it; a type that merely ends in "styles" without the
    // slash does not match.
    return type.endsWith(QLatin1Char('/') + QLatin1String(suffix));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Workbook

Workbook::Workbook(const Limits& limits) : limits_(limits) {}

bool Workbook::open_file(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("无法打开文件: %1").arg(file.errorString());
        return false;
    }
    // The size is checked before readAll, so an oversized file is never read into memory; >> 20
    // turns the limit into whole MB for the message, so the default 64 << 20 shows 64.
    if (file.size() > limits_.max_file_bytes) {
        error = QStringLiteral("文件超过 %1 MB 的读取上限").arg(limits_.max_file_bytes >> 20);
        return false;
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error = QStringLiteral("读取文件失败: %1").arg(file.errorString());
        return false;
    }
    return open_data(data, error);
}

bool Workbook::open_data(const QByteArray& data, QString& error)
{
    // The same limit holds for bytes handed in directly, which do not pass through open_file.
    if (data.size() > limits_.max_file_bytes) {
        error = QStringLiteral("文件超过 %1 MB 的读取上限").arg(limits_.max_file_bytes >> 20);
        return false;
    }
    // Everything from a previous open is reset first, because read_structure and read_styles only
    // append to these lists.
    data_ = data;
    sheet_names_.clear();
    sheets_.clear();
    active_sheet_ = 0;
    date1904_ = false;
    shared_strings_.clear();
    xfs_.clear();
    fonts_.clear();
    fills_.clear();
    borders_.clear();
    xf_is_date_.clear();
    if (!read_structure(error)) {
        // On failure the bytes and sheet lists are dropped, so sheet_names() is empty and
        // read_sheet refuses every index.
        data_.clear();
        sheet_names_.clear();
        sheets_.clear();
        return false;
    }
    return true;
}

bool Workbook::read_structure(QString& error)
{
    // One budget and one Package cover every part read here, so the relationships, the workbook,
    // the shared strings and the styles all count against the same inflation and text limits.
    TextBudget text(limits_.max_text_bytes, limits_.max_text_run);
    Package reader(data_, limits_.max_xml_bytes, text);
    if (!reader.open(error)) {
        return false;
    }

    // Reads a .rels part into a map from relationship Id to type and target; a duplicate Id keeps
    // the last one written.
    const auto read_relationships = [&reader, &error](const QString& part, QHash<QString, Relationship>& out) {
        return reader.parse(
            part,
            [&out](QXmlStreamReader& xml, QString& err) {
                while (Package::advance(xml, err)) {
                    if (xml.isStartElement() && is_name(xml, "Relationship")) {
                        // External targets are links outside the package, not zip entries, so they
                        // are left out.
                        if (attribute(xml, "TargetMode") == QLatin1String("External")) {
                            continue;
                        }
                        out.insert(attribute(xml, "Id"), {attribute(xml, "Type"), attribute(xml, "Target")});
                    }
                }
                // err stays empty when advance stops at the end of the document; a failed parse is
                // reported by err or, when that is empty, by the reader's own XML error.
                return err.isEmpty();
            },
            error);
    };

    // The package's own relationships name the workbook part; xl/workbook.xml when they are missing.
    QString workbook_part = QStringLiteral("xl/workbook.xml");
    // Without a root .rels part the default path is used; with several officeDocument
    // relationships, the one met last in the hash's iteration wins.
    if (reader.has_part(QStringLiteral("_rels/.rels"))) {
        QHash<QString, Relationship> root;
        if (!read_relationships(QStringLiteral("_rels/.rels"), root)) {
            return false;
        }
        for (const Relationship& rel : qAsConst(root)) {
            if (ends_with_type(rel.type, "officeDocument")) {
                workbook_part = resolve_target(QString(), rel.target);
            }
        }
    }
    if (!reader.has_part(workbook_part)) {
        error = QStringLiteral("文件不是有效的Excel工作簿（缺少 %1）").arg(workbook_part);
        return false;
    }

    struct SheetEntry
    {
        QString name;
        QString rid;
    };
    QVector<SheetEntry> entries;
    int active_tab = 0;
    bool view_seen = false;
    const bool workbook_ok = reader.parse(
        workbook_part,
        [&](QXmlStreamReader& xml, QString& err) {
            while (Package::advance(xml, err)) {
                if (!xml.isStartElement()) {
                    continue;
                }
                if (is_name(xml, "workbookPr")) {
                    date1904_ = xml_flag(attribute(xml, "date1904"));
                } else if (is_name(xml, "workbookView") && !view_seen) {
                    // Only the first workbookView counts; an activeTab that is missing or not a
                    // number reads as 0.
                    view_seen = true;
                    active_tab = attribute(xml, "activeTab").toInt();
                } else if (is_name(xml, "sheet")) {
                    // Sheets are kept in document order, the tab order that the indexes of
                    // sheet_names() and read_sheet follow.
                    entries.append({attribute(xml, "name"), relationship_id(xml)});
                }
            }
            return err.isEmpty();
        },
        error);
    if (!workbook_ok) {
        return false;
    }
    if (entries.isEmpty()) {
        error = QStringLiteral("工作簿中没有工作表");
        return false;
    }

    const QString workbook_dir = part_directory(workbook_part);
    QHash<QString, Relationship> rels;
    if (!read_relationships(rels_part_of(workbook_part), rels)) {
        return false;
    }
    // Each sheet's rid is resolved through the workbook relationships; one id without a
    // relationship refuses the whole workbook rather than dropping that sheet.
    for (const SheetEntry& entry : qAsConst(entries)) {
        const auto it = rels.constFind(entry.rid);
        if (it == rels.cend()) {
            error = QStringLiteral("工作表“%1”缺少对应的部件").arg(entry.name);
            return false;
        }
        SheetRef ref{entry.name, {}};
        // A chart sheet keeps an empty part, which read_sheet answers with an empty Sheet; every
        // other type resolves against the workbook's folder.
        if (!ends_with_type(it->type, "chartsheet")) {
            ref.part = resolve_target(workbook_dir, it->target);
        }
        sheets_.append(ref);
        sheet_names_.append(entry.name);
    }
    // E.g. activeTab 5 in a workbook of three sheets, or a negative one, falls back to the first
    // sheet.
    active_sheet_ = (active_tab >= 0 && active_tab < sheets_.size()) ? active_tab : 0;

    QString strings_part;
    QString styles_part;
    for (const Relationship& rel : qAsConst(rels)) {
        if (ends_with_type(rel.type, "sharedStrings")) {
            strings_part = resolve_target(workbook_dir, rel.target);
        } else if (ends_with_type(rel.type, "styles")) {
            styles_part = resolve_target(workbook_dir, rel.target);
        }
    }

    // Both the shared strings and the styles part are optional and are read only when has_part
    // finds them.
    if (reader.has_part(strings_part)) {
        const bool ok = reader.parse(
            strings_part,
            [this, &text](QXmlStreamReader& xml, QString& err) {
                while (Package::advance(xml, err)) {
                    // Each <si> is charged a fixed string cost before its text is read, while its
                    // characters are charged by the package as they are inflated; its position in
                    // shared_strings_ is the index that type "s" cells use.
                    if (xml.isStartElement() && is_name(xml, "si")) {
                        if (!text.charge(TextBudget::string_cost)) {
                            err = text.spent_message();
                            return false;
                        }
                        shared_strings_.append(read_rich_text(xml));
                    }
                }
                return err.isEmpty();
            },
            error);
        if (!ok) {
            return false;
        }
    }

    if (reader.has_part(styles_part) && !read_styles(reader, styles_part, error)) {
        return false;
    }
    // What remains of the text budget is kept, so every later sheet read starts from it instead of
    // the full limit.
    text_left_ = text.remaining;
    return true;
}

bool Workbook::read_sheet(int index, Sheet& sheet, QString& error) const
{
    // The sheet is emptied first, so every failure path leaves it empty.
    sheet = Sheet();
    if (index < 0 || index >= sheets_.size()) {
        error = QStringLiteral("工作表不存在");
        return false;
    }
    const QString& part = sheets_.at(index).part;
    if (part.isEmpty()) {
        return true; // a chart sheet holds no cells
    }
    // Each read gets its own budget seeded with text_left_, so one sheet's read is not charged
    // against another's, only against what the structure read left; limit stays the full one for
    // the messages.
    TextBudget text(limits_.max_text_bytes, limits_.max_text_run);
    text.remaining = text_left_;
    Package reader(data_, limits_.max_xml_bytes, text);
    if (!reader.open(error)) {
        return false;
    }
    std::vector<Cell>& cells = sheet.cells;
    bool sorted = true;
    const bool ok = reader.parse(
        part,
        [&](QXmlStreamReader& xml, QString& err) {
            // row and column hold the position of the last row or cell seen (-1 before any) for
            // elements that have no r attribute.
            int row = -1;
            int column = -1;
            while (Package::advance(xml, err)) {
                if (!xml.isStartElement()) {
                    continue;
                }
                if (is_name(xml, "row")) {
                    const QString r = attribute(xml, "r");
                    // A row without r follows the previous row, so the first such row is row 0.
                    if (r.isEmpty()) {
                        ++row;
                    } else {
                        bool num = false;
                        const qint64 n = r.toLongLong(&num);
                        // r must be a whole number from 1 to 1,048,576; "0", "-3" or "2x" refuse
                        // the whole sheet.
                        if (!num || n < 1 || n > kExcelMaxRows) {
                            err = QStringLiteral("行号无效: %1").arg(r);
                            return false;
                        }
                        row = int(n - 1);
                    }
                    // The column resets, so a cell without r at the start of a row lands in column
                    // A.
                    column = -1;
                    continue;
                }
                if (is_name(xml, "col")) {
                    // min and max are clamped into the grid, and max is kept at or above min: min
                    // 0 with max 0 becomes the single column A, and a missing width reads as 0.
                    const int first = std::clamp(attribute(xml, "min").toInt(), 1, kExcelMaxColumns);
                    const int last = std::clamp(attribute(xml, "max").toInt(), first, kExcelMaxColumns);
                    sheet.column_ranges.push_back({first - 1, last - 1, attribute(xml, "width").toDouble()});
                    continue;
                }
                if (!is_name(xml, "c")) {
                    continue;
                }
                Cell cell;
                const QString ref = attribute(xml, "r");
                if (ref.isEmpty()) {
                    // A cell without r takes the next column of the current row, or row 0 before
                    // any <row>; the column after XFD refuses the sheet.
                    cell.row = std::max(row, 0);
                    cell.column = column + 1;
                    if (cell.column >= kExcelMaxColumns) {
                        err =
                            QStringLiteral("单元格位置无效: 第%1行超过 %2 列").arg(cell.row + 1).arg(kExcelMaxColumns);
                        return false;
                    }
                } else if (!parse_reference(ref, cell.row, cell.column)) {
                    err = QStringLiteral("单元格位置无效: %1").arg(ref.left(40));
                    return false;
                }
                // These checks run before anything is stored, so cells.size() never passes
                // max_cells, and each cell's fixed cost is charged even when its value stays
                // empty.
                if (cell.row >= limits_.max_rows) {
                    err = QStringLiteral("工作表超过 %1 行的读取上限").arg(limits_.max_rows);
                    return false;
                }
                if (qint64(cells.size()) >= limits_.max_cells) {
                    err = QStringLiteral("工作表超过 %1 个单元格的读取上限").arg(limits_.max_cells);
                    return false;
                }
                if (!text.charge(TextBudget::cell_cost)) {
                    err = text.spent_message();
                    return false;
                }
                // The position moves to this cell, so the following cells without r continue after
                // it.
                row = cell.row;
                column = cell.column;
                // A missing or non-numeric s gives style 0.
                cell.style = attribute(xml, "s").toInt();
                const QString type = attribute(xml, "t");

                QString stored;
                bool has_value = false;
                QString inline_text;
                bool has_inline = false;
                // readNextStartElement walks the cell's children up to its end tag; <f> and any
                // other child are skipped, so only the stored result counts.
                while (xml.readNextStartElement()) {
                    if (is_name(xml, "v")) {
                        stored = xml.readElementText();
                        has_value = true;
                    } else if (is_name(xml, "is")) {
                        inline_text = read_rich_text(xml);
                        has_inline = true;
                    } else {
                        xml.skipCurrentElement();
                    }
                }
                // An XML error leaves err empty, so the caller reports the reader's own error.
                if (xml.hasError()) {
                    return false;
                }

                // An inline string prefers its <is> text and falls back to <v>; with neither, the
                // value stays invalid.
                if (type == QLatin1String("inlineStr")) {
                    if (has_inline) {
                        cell.value = inline_text;
                    } else if (has_value) {
                        cell.value = stored;
                    }
                } else if (!has_value) {
                    // A formula without a stored result, or a cell that only carries a style.
                } else if (type == QLatin1String("s")) {
                    bool num = false;
                    const qint64 i = stored.trimmed().toLongLong(&num);
                    // The trimmed index must fall inside the shared strings read at open: with 3
                    // strings, "3" or "-1" refuse the sheet, and both texts are cut to 40
                    // characters in the message.
                    if (!num || i < 0 || i >= shared_strings_.size()) {
                        err = QStringLiteral("单元格 %1 引用的共享字符串索引 %2 超出范围（共 %3 个）")
                                  .arg(ref.left(40), stored.left(40), QString::number(shared_strings_.size()));
                        return false;
                    }
                    cell.value = shared_strings_.at(int(i));
                } else if (type == QLatin1String("b")) {
                    cell.value = xml_flag(stored.trimmed());
                } else if (type == QLatin1String("e") || type == QLatin1String("str")) {
                    cell.value = unescape_ooxml(stored);
                } else if (type == QLatin1String("d")) {
                    cell.value = parse_iso_date(stored);
                } else {
                    // Untyped cells and type "n" are numbers. Only an integer or double with a
                    // date style becomes a date, using the workbook's 1904 flag, and a serial that
                    // yields no valid date keeps its number.
                    cell.value = parse_number(stored);
                    const int vt = int(cell.value.type());
                    if ((vt == QMetaType::LongLong || vt == QMetaType::Double) && is_date_style(cell.style)) {
                        const QVariant date = date_from_serial(cell.value.toDouble(), date1904_);
                        if (date.isValid()) {
                            cell.value = date;
                        }
                    }
                }
                // A text of the cell's own, not one of the shared strings, is one more string held.
                if (type != QLatin1String("s") && int(cell.value.type()) == QMetaType::QString &&
                    !text.charge(TextBudget::string_cost)) {
                    err = text.spent_message();
                    return false;
                }
                // sorted stays true only while each cell comes strictly after the previous one, so
                // a repeated position also sends the list through the sort.
                if (!cells.empty()) {
                    const Cell& prev = cells.back();
                    sorted = sorted && std::make_pair(prev.row, prev.column) < std::make_pair(cell.row, cell.column);
                }
                cells.push_back(std::move(cell));
            }
            return err.isEmpty();
        },
        error);
    if (!ok) {
        sheet = Sheet();
        return false;
    }
    if (!sorted) {
        // Cells out of order or written twice: the last one written counts.
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            return std::make_pair(a.row, a.column) < std::make_pair(b.row, b.column);
        });
        // The stable sort keeps cells at one position in file order, and each later one replaces
        // the kept one: B1, A1, B1' sorts to A1, B1, B1' and keeps A1 and B1'.
        std::vector<Cell> unique;
        unique.reserve(cells.size());
        for (Cell& c : cells) {
            if (!unique.empty() && unique.back().row == c.row && unique.back().column == c.column) {
                unique.back() = std::move(c);
            } else {
                unique.push_back(std::move(c));
            }
        }
        cells.swap(unique);
    }
    // The counts run from A1 to the farthest row and column used, so empty leading rows and
    // columns are included.
    for (const Cell& c : cells) {
        sheet.row_count = std::max(sheet.row_count, c.row + 1);
        sheet.column_count = std::max(sheet.column_count, c.column + 1);
    }
    // The dense rectangle is checked as well, since dense_values fills every slot: one cell at row
    // 1,000,000 in column CW gives 1,000,000 × 101 slots, over the default 10,000,000.
    if (qint64(sheet.row_count) * sheet.column_count > limits_.max_cells) {
        error = QStringLiteral("工作表过大（%1 行 × %2 列），超过 %3 个单元格的读取上限")
                    .arg(sheet.row_count)
                    .arg(sheet.column_count)
                    .arg(limits_.max_cells);
        sheet = Sheet();
        return false;
    }
    // Each slot of the loaded rows is charged 8 bytes: 1,000 rows × 50 columns take 400,000 bytes
    // of what the cells left.
    if (!text.charge(qint64(sheet.row_count) * sheet.column_count * TextBudget::slot_cost)) {
        error = text.spent_message();
        sheet = Sheet();
        return false;
    }
    return true;
}

} // namespace xlsx
