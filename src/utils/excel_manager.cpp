/*
 * Reads spreadsheets and turns two of their columns into a rename mapping. load_excel() dispatches
 * by extension. A .xls file goes through FreeXL, when it is built in, after a size probe, and only
 * its first sheet is read into text rows. Any other file opens as an xlsx::Workbook whose active
 * sheet is read, and the workbook and sheet index are kept for get_sheet_names(), select_sheet()
 * and get_column_data() until close(). create_mapping_dict() builds the mapping from typed columns
 * or text rows, and apply_excel_mapping() sets each item's new name and validates it.
 */
#include "utils/excel_manager.h"

#include "core/native_name.h"
#include "core/platform_fs.h"
#include "utils/excel_log.h"
#include "utils/xls_probe.h"
#include "utils/xlsx_package.h"

#ifdef KESTRUNE_HAVE_FREEXL
#include <freexl.h>
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

Q_LOGGING_CATEGORY(lc_excel_manager, "src.utils.excel_manager")

namespace {

/// White space as the mapping trims it: Unicode spaces (U+3000 included) and the ASCII
/// information separators U+001C to U+001F.
bool is_trim_space(QChar c)
{
    return c.isSpace() || (c.unicode() >= 0x1C && c.unicode() <= 0x1F);
}

// Trims only at both ends with is_trim_space: a leading U+3000 and a trailing U+001F around "a b"
// leave "a b", inner spaces stay, and all-space text becomes empty.
QString trim_text(const QString& text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && is_trim_space(text.at(begin))) {
        ++begin;
    }
    while (end > begin && is_trim_space(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

/// A typed cell counts as empty when it holds nothing, empty text, the number zero or false.
bool is_empty_value(const QVariant& value)
{
    // Types not listed, such as dates, count as non-empty. A Double of -0.0 also counts as empty,
    // since it compares equal to 0.0.
    switch (int(value.type())) {
    case QMetaType::UnknownType:
        return true;
    case QMetaType::QString:
        return value.toString().isEmpty();
    case QMetaType::Bool:
        return !value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong() == 0;
    case QMetaType::Double:
        return value.toDouble() == 0.0;
    default:
        return false;
    }
}

template <typename Rows, typename TextOf>
ExcelMapping build_mapping(const Rows& rows, int source_col, int target_col, bool strip_extension, TextOf text_of)
{
    ExcelMapping mapping;
    // A negative column index gives an empty mapping.
    if (source_col < 0 || target_col < 0) {
        return mapping;
    }
    for (const auto& row : rows) {
        // A row too short to hold either column is skipped rather than treated as empty.
        if (source_col >= row.size() || target_col >= row.size()) {
            continue;
        }
        QString source = trim_text(text_of(row.at(source_col)));
        QString target = trim_text(text_of(row.at(target_col)));
        // Both sides go through split_name, so a row that names files with extensions maps their
        // base names.
        if (strip_extension) {
            source = ExcelManager::split_name(source).base;
            target = ExcelManager::split_name(target).base;
        }
        if (!source.isEmpty() && !target.isEmpty()) {
            mapping.insert(source, target);
        }
    }
    return mapping;
}

/// A legacy-reader number: a whole value as its integer digits, any other in shortest form.
QString legacy_number_text(double value)
{
    // Zero is handled first so that -0.0 prints "0" and not "-0".
    if (value == 0) {
        return QStringLiteral("0");
    }
    // A whole value prints with no exponent, so 42.0 gives "42" and 1e20 gives all 21 digits.
    // Fractions, infinities and NaN fail this test and go to the shortest form.
    if (std::isfinite(value) && value == std::floor(value)) {
        return QString::number(value, 'f', 0);
    }
    return xlsx::shortest_double_text(value);
}

#ifdef KESTRUNE_HAVE_FREEXL

/// The date and time texts FreeXL gives ("YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS", "HH:MM:SS") in the
/// legacy form: year-MM-DD, with " hh:mm" unless the time is midnight; a time of day has the
/// date 0-00-00.
QString legacy_date_text(const QString& freexl_text, bool has_date, bool has_time)
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    // The date part comes first, so next moves on only when a date was read.
    const QStringList parts = freexl_text.split(QLatin1Char(' '));
    int next = 0;
    bool ok = true;
    if (has_date) {
        const QStringList d = parts.value(next++).split(QLatin1Char('-'));
        // A part that does not split into exactly three fields makes ok false, and FreeXL's text
        // then comes back unchanged.
        ok = d.size() == 3;
        year = d.value(0).toInt();
        month = d.value(1).toInt();
        day = d.value(2).toInt();
    }
    if (has_time) {
        const QStringList t = parts.value(next).split(QLatin1Char(':'));
        ok = ok && t.size() == 3;
        hour = t.value(0).toInt();
        minute = t.value(1).toInt();
        second = t.value(2).toInt();
    }
    if (!ok) {
        return freexl_text;
    }
    const QString date =
        QStringLiteral("%1-%2-%3").arg(year).arg(month, 2, 10, QLatin1Char('0')).arg(day, 2, 10, QLatin1Char('0'));
    // Seconds count for the midnight test but are never printed: 00:00:30 still shows as " 00:00",
    // and 13:45:30 as " 13:45".
    if (hour == 0 && minute == 0 && second == 0) {
        return date;
    }
    return date + QStringLiteral(" %1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QString freexl_error_text(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("无法打开文件");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("内存不足");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return QStringLiteral("文件不是有效的.xls工作簿（文件头无效）");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("文件中没有工作簿数据");
    case FREEXL_CRAFTED_FILE:
        return QStringLiteral("文件严重损坏或是恶意构造的");
    default:
        // Codes without a text of their own keep their number in the message.
        return QStringLiteral("文件已损坏或格式不受支持（FreeXL 错误码 %1）").arg(code);
    }
}

// The size of one of FreeXL's cells (a type tag and an eight-byte value).
constexpr qint64 kFreexlCellBytes = 16;

/// FreeXL opens files with fopen, so the path must be bytes the C library understands.
QByteArray freexl_path(const QString& path)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    const QByteArray local = native.toLocal8Bit();
    // Decoding the local bytes back and comparing tells whether the ANSI code page can express the
    // whole path.
    if (QString::fromLocal8Bit(local) == native) {
        return local;
    }
    // A name outside the ANSI code page: the 8.3 short name is plain ASCII when the volume keeps one.
    const std::wstring wide = native.toStdWString();
    // The first call returns the buffer length needed, terminator included. The second returns the
    // length written without it, so written < size means success and resize() drops the
    // terminator. On any failure, the lossy local bytes are used as they are.
    const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
    if (size > 0) {
        std::wstring shortened(size, L'\0');
        const DWORD written = GetShortPathNameW(wide.c_str(), &shortened[0], size);
        if (written > 0 && written < size) {
            shortened.resize(written);
            return QString::fromStdWString(shortened).toLocal8Bit();
        }
    }
    return local;
#else
    return native_name::encode(path);
#endif
}

#endif

} // namespace

ExcelManager::ExcelManager() = default;
ExcelManager::~ExcelManager() = default;

NameSplit ExcelManager::split_name(const QString& text)
{
    return list_items::split_name(text);
}

ExcelLoadResult ExcelManager::load_excel(const QString& file_path)
{
    // Tested first so that a missing file gets its own warning-level message instead of a loader's
    // failure prefix.
    if (!QFileInfo::exists(file_path)) {
        const QString message = QStringLiteral("文件不存在: %1").arg(file_path);
        qCWarning(lc_excel_manager).noquote() << message;
        return {false, message, {}};
    }
    // Any other extension, compared case-insensitively, goes to the xlsx reader, and so does a
    // file with none.
    const QString extension = split_name(file_path).extension.toLower();
    return extension == QLatin1String(".xls") ? load_xls(file_path) : load_xlsx(file_path);
}

ExcelLoadResult ExcelManager::load_xlsx(const QString& file_path)
{
    const auto fail = [](const QString& e) {
        const QString message = QStringLiteral("加载Excel失败: %1").arg(e);
        qCCritical(lc_excel_manager).noquote() << message;
        return ExcelLoadResult{false, message, {}};
    };
    if (QFileInfo(file_path).isDir()) {
        return fail(QStringLiteral("路径是文件夹，不是工作簿文件"));
    }
    // The workbook replaces current_wb only on full success, so a failed load leaves whatever was
    // loaded before in place.
    auto workbook = std::make_unique<xlsx::Workbook>(limits_);
    QString error;
    if (!workbook->open_file(file_path, error)) {
        return fail(error);
    }
    const int active = workbook->active_sheet();
    xlsx::Sheet sheet;
    if (!workbook->read_sheet(active, sheet, error)) {
        return fail(error);
    }
    ExcelLoadResult result{true, QStringLiteral("加载成功"), {}};
    // Every row is filled with empty strings to the sheet's full width, then the stored cells are
    // written in, so each row has column_count entries.
    result.rows.reserve(sheet.row_count);
    for (int r = 0; r < sheet.row_count; ++r) {
        QStringList row;
        row.reserve(sheet.column_count);
        for (int c = 0; c < sheet.column_count; ++c) {
            row.append(QString());
        }
        result.rows.append(row);
    }
    for (const xlsx::Cell& cell : sheet.cells) {
        result.rows[cell.row][cell.column] = xlsx::cell_text(cell.value);
    }
    // current_ws starts at the active sheet; select_sheet() can change it later.
    current_wb = std::move(workbook);
    current_ws = active;
    return result;
}

ExcelLoadResult ExcelManager::load_xls(const QString& file_path)
{
#ifndef KESTRUNE_HAVE_FREEXL
    Q_UNUSED(file_path)
    const QString message = QStringLiteral("读取.xls文件需要旧版Excel读取组件 FreeXL，但本程序构建时未包含它。"
                                           "请安装 libfreexl-dev（Debian: sudo apt-get install libfreexl-dev）"
                                           "后重新构建，或把文件另存为.xlsx格式后再导入。");
    qCCritical(lc_excel_manager).noquote() << message;
    return {false, message, {}};
#else
    const auto fail = [](const QString& e) {
        const QString message = QStringLiteral("加载Excel失败: %1").arg(e);
        qCCritical(lc_excel_manager).noquote() << message;
        return ExcelLoadResult{false, message, {}};
    };
    // Used both when opening and for each cell, since FreeXL can report the missing charset
    // conversion at either point.
    const auto missing_component = [] {
        const QString e = QStringLiteral("FreeXL 无法转换工作簿的字符编码（系统缺少 iconv 字符集转换模块）");
        qCCritical(lc_excel_manager).noquote() << QStringLiteral("缺少依赖库: %1").arg(e);
        return ExcelLoadResult{false,
                               QStringLiteral("缺少依赖库: %1\n请安装字符集转换模块（Debian: sudo apt-get install "
                                              "--reinstall libc6），或把文件另存为.xlsx格式后再导入。")
                                   .arg(e),
                               {}};
    };
    const QFileInfo file_info(file_path);
    if (file_info.isDir()) {
        return fail(QStringLiteral("路径是文件夹，不是工作簿文件"));
    }
    if (file_info.size() > limits_.max_file_bytes) {
        // Shifting by 20 gives whole mebibytes for the message, e.g. 52428800 bytes shows as 50.
        return fail(QStringLiteral("文件超过 %1 MB 的读取上限").arg(limits_.max_file_bytes >> 20));
    }
    // FreeXL allocates a cell for every position that the first sheet declares, and a pointer for
    // every string the workbook announces, as it opens the file; a file of a few kilobytes can
    // declare 16 million cells. What a file declares is checked before FreeXL sees it.
    xlsx::TextBudget text(limits_.max_text_bytes, limits_.max_text_run);
    // When the probe cannot read the sizes, this check is skipped, and only the dimension limits
    // and the per-cell charges below apply. A sheet declaring N cells charges N × (16 + slot_cost)
    // bytes, plus string_cost for each announced string.
    if (const std::optional<xls_probe::Sizes> sizes = xls_probe::read(file_path)) {
        if (!text.charge(sizes->largest_sheet_cells * (kFreexlCellBytes + xlsx::TextBudget::slot_cost) +
                         sizes->shared_strings * xlsx::TextBudget::string_cost)) {
            return fail(text.spent_message());
        }
    }
    const void* handle = nullptr;
    // The guard closes the handle on every return path once freexl_open has left it non-null.
    const auto closer = qScopeGuard([&handle] {
        if (handle != nullptr) {
            freexl_close(handle);
        }
    });
    int rc = freexl_open(freexl_path(file_path).constData(), &handle);
    if (rc == FREEXL_UNSUPPORTED_CHARSET) {
        return missing_component();
    }
    if (rc != FREEXL_OK) {
        return fail(freexl_error_text(rc));
    }
    unsigned int info = 0;
    // A failed query does not stop the load; only a reported password protection does.
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED) {
        return fail(QStringLiteral("工作簿受密码保护"));
    }
    // info is reused for the sheet count; a failed query or zero sheets both fail.
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &info) != FREEXL_OK || info == 0) {
        return fail(QStringLiteral("工作簿中没有工作表"));
    }
    unsigned int rows = 0;
    unsigned short columns = 0;
    // Only sheet 0 is read, and current_wb and current_ws are not touched, so sheet names and
    // column data come only from xlsx workbooks.
    rc = freexl_select_active_worksheet(handle, 0);
    if (rc == FREEXL_OK) {
        rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    }
    if (rc != FREEXL_OK) {
        return fail(freexl_error_text(rc));
    }
    if (rows > unsigned(limits_.max_rows)) {
        return fail(QStringLiteral("工作表超过 %1 行的读取上限").arg(limits_.max_rows));
    }
    // The product is taken in 64 bits, e.g. 70000 rows × 300 columns is 21000000 cells, then
    // compared with max_cells.
    if (qint64(rows) * columns > limits_.max_cells) {
        return fail(QStringLiteral("工作表过大（%1 行 × %2 列），超过 %3 个单元格的读取上限")
                        .arg(rows)
                        .arg(columns)
                        .arg(limits_.max_cells));
    }
    ExcelLoadResult result{true, QStringLiteral("加载成功"), {}};
    result.rows.reserve(int(rows));
    for (unsigned int r = 0; r < rows; ++r) {
        QStringList row;
        row.reserve(columns);
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            rc = freexl_get_cell_value(handle, r, c, &value);
            if (rc == FREEXL_UNSUPPORTED_CHARSET) {
                return missing_component();
            }
            if (rc != FREEXL_OK) {
                return fail(freexl_error_text(rc));
            }
            if (value.type != FREEXL_CELL_NULL) {
                // Each UTF-8 byte yields at most one UTF-16 unit, so twice the byte length bounds
                // the text's size as a QString. Numbers and dates charge only string_cost.
                const qint64 text_bytes = value.type == FREEXL_CELL_TEXT || value.type == FREEXL_CELL_SST_TEXT
                                              ? 2 * qint64(qstrlen(value.value.text_value))
                                              : 0;
                if (!text.charge(xlsx::TextBudget::string_cost + text_bytes)) {
                    return fail(text.spent_message());
                }
            }
            switch (value.type) {
            case FREEXL_CELL_INT:
                row.append(QString::number(value.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE:
                row.append(legacy_number_text(value.value.double_value));
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                row.append(QString::fromUtf8(value.value.text_value));
                break;
            case FREEXL_CELL_DATE:
                row.append(legacy_date_text(QString::fromUtf8(value.value.text_value), true, false));
                break;
            case FREEXL_CELL_DATETIME:
                row.append(legacy_date_text(QString::fromUtf8(value.value.text_value), true, true));
                break;
            case FREEXL_CELL_TIME:
                row.append(legacy_date_text(QString::fromUtf8(value.value.text_value), false, true));
                break;
            // Null cells and any other type become empty text, so each row keeps one entry per
            // column.
            default:
                row.append(QString());
                break;
            }
        }
        result.rows.append(row);
    }
    return result;
#endif
}

QStringList ExcelManager::get_sheet_names() const
{
    // Empty until an xlsx workbook has loaded, and again after close().
    return current_wb ? current_wb->sheet_names() : QStringList();
}

bool ExcelManager::select_sheet(const QString& sheet_name)
{
    if (!current_wb) {
        qCCritical(lc_excel_manager).noquote() << QStringLiteral("选择工作表失败: 没有已加载的工作簿");
        return false;
    }
    // Matches the name exactly and takes its first occurrence.
    const int index = current_wb->sheet_names().indexOf(sheet_name);
    if (index < 0) {
        qCCritical(lc_excel_manager).noquote() << QStringLiteral("选择工作表失败: 工作表不存在: %1").arg(sheet_name);
        return false;
    }
    current_ws = index;
    return true;
}

ExcelColumnData ExcelManager::get_column_data(int sheet_index, bool has_header)
{
    ExcelColumnData result;
    if (!current_wb) {
        return result;
    }
    // An out-of-range index, -1 included, falls back to the workbook's active sheet, not to
    // current_ws.
    const int index =
        (sheet_index >= 0 && sheet_index < current_wb->sheet_names().size()) ? sheet_index : current_wb->active_sheet();
    xlsx::Sheet sheet;
    QString error;
    // The sheet is read from the workbook again on every call.
    if (!current_wb->read_sheet(index, sheet, error)) {
        qCCritical(lc_excel_manager).noquote() << QStringLiteral("获取列数据失败: %1").arg(error);
        return result;
    }
    if (sheet.row_count == 0) {
        return result;
    }
    const QVector<QVector<QVariant>> rows = sheet.dense_values();
    const QVector<QVariant>& first = rows.first();
    for (int c = 0; c < first.size(); ++c) {
        const bool named = has_header && !is_empty_value(first.at(c));
        // The headers take the first row's width. An empty cell there, or every cell when
        // has_header is false, is named 列N with N counting from 1, so the third column becomes 列3.
        result.headers.append(named ? xlsx::cell_text(first.at(c)) : QStringLiteral("列%1").arg(c + 1));
    }
    // With a header the first row is not data; without one it is both data and the source of the
    // column count.
    for (int r = has_header ? 1 : 0; r < rows.size(); ++r) {
        result.data.append(rows.at(r).toList());
    }
    return result;
}

ExcelMapping ExcelManager::create_mapping_dict(const ExcelColumnData& data, int source_col, int target_col,
                                               bool strip_extension)
{
    return build_mapping(data.data, source_col, target_col, strip_extension,
                         [](const QVariant& v) { return is_empty_value(v) ? QString() : xlsx::cell_text(v); });
}

ExcelMapping ExcelManager::create_mapping_dict(const QList<QStringList>& rows, int source_col, int target_col,
                                               bool strip_extension)
{
    return build_mapping(rows, source_col, target_col, strip_extension, [](const QString& s) { return s; });
}

FileItemList& ExcelManager::apply_excel_mapping(FileItemList& file_items, const ExcelMapping& mapping) const
{
    for (FileItem& item : file_items) {
        // The whole original name, extension included, is looked up first; only when it is absent
        // does list_items::map_name handle the item.
        const auto whole = mapping.constFind(item.original_name);
        if (whole != mapping.cend()) {
            item.new_name = *whole;
            item.excel_mapped = true;
        } else {
            list_items::map_name(item, mapping);
        }
        // Always validated with allow_overwrite true, so the existing-target warning never arises
        // here. Only the empty, separator and dots-only errors can result.
        _validate_item(item, true);
    }
    return file_items;
}

void ExcelManager::_validate_item(FileItem& item, bool allow_overwrite) const
{
    // Reset first so that an error from an earlier mapping does not outlive a new name.
    item.set_status(ItemStatus::Pending);
    const QString& name = item.new_name;
    // A name made only of trim spaces counts as empty.
    if (trim_text(name).isEmpty()) {
        item.set_status(ItemStatus::Error, ItemProblem::MappedNameEmpty);
        return;
    }
    // An unchanged name stays Pending with no further checks.
    if (name == item.original_name) {
        return;
    }
    // A mapped name is a name in the item's own folder; a cell such as ../x must not move the item.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        item.set_status(ItemStatus::Error, ItemProblem::PathSeparator);
        return;
    }
    // Catches "." and ".." and any longer run of dots; the empty name was already caught above.
    if (std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c == QLatin1Char('.'); })) {
        item.set_status(ItemStatus::Error, ItemProblem::DotsOnly);
        return;
    }
    const QString target = item.get_full_new_path();
    // A warning needs a target that differs from the original path, exists, and is a different
    // entry from the original, with overwriting not allowed.
    if (target != item.original_path && platform_fs::entry_exists(target) &&
        !platform_fs::same_entry(target, item.original_path) && !allow_overwrite) {
        item.set_status(ItemStatus::Warning, ItemProblem::MappedTargetExists);
    }
}

void ExcelManager::close()
{
    current_wb.reset();
    // -1 marks that no sheet is selected.
    current_ws = -1;
}
