#ifndef KESTRUNE_UTILS_EXCEL_MANAGER_H
#define KESTRUNE_UTILS_EXCEL_MANAGER_H

#include "core/list_items.h"
#include "core/models.h"
#include "utils/xlsx_reader.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

using FileItemList = QVector<FileItem>;

/// Outcome of reading a mapping workbook: every row from A1, all rows equally wide.
struct ExcelLoadResult
{
    bool success = false;
    QString message;
    QList<QStringList> rows;
};

/// Cells of a held sheet with their typed values (see xlsx::Workbook for the value types).
struct ExcelColumnData
{
    QStringList headers;
    QList<QVariantList> data;
};

/// Outcome of writing a workbook.
struct ExcelWriteResult
{
    bool success = false;
    QString message;
};

/// Source name -> target name.
using ExcelMapping = list_items::NameMapping;

/// Reads mapping workbooks (.xlsx, legacy .xls), turns two of their columns into a name mapping,
/// applies it to file items and writes the file list export and the mapping template.
class ExcelManager
{
public:
    ExcelManager();
    ~ExcelManager();
    ExcelManager(const ExcelManager&) = delete;
    ExcelManager& operator=(const ExcelManager&) = delete;

    /// Reads the first sheet of an .xls file, or the active sheet of any other file as .xlsx, into cell
    /// texts. A successful .xlsx load becomes the held workbook.
    ExcelLoadResult load_excel(const QString& file_path);

    QStringList get_sheet_names() const;
    bool select_sheet(const QString& sheet_name);
    /// Rows of the held workbook's sheet at `sheet_index` (its active sheet when out of range), with
    /// headers from the first row or 列1, 列2, ...
    ExcelColumnData get_column_data(int sheet_index = 0, bool has_header = true);

    /// Builds the mapping from two columns: cells trimmed, empty ones skipped, a later row winning;
    /// with `strip_extension` both sides are cut to their base names.
    static ExcelMapping create_mapping_dict(const ExcelColumnData& data, int source_col, int target_col,
                                            bool strip_extension = false);
    static ExcelMapping create_mapping_dict(const QList<QStringList>& rows, int source_col, int target_col,
                                            bool strip_extension = false);

    /// Gives every item whose whole name or base name is a source its target (the base keeps the
    /// item's extension), then validates every item.
    FileItemList& apply_excel_mapping(FileItemList& file_items, const ExcelMapping& mapping) const;
    void _validate_item(FileItem& item, bool allow_overwrite = false) const;
    void close();

    /// Writes the list (only the checked items when asked) as the formatted sheet "文件列表".
    ExcelWriteResult export_to_excel(const FileItemList& file_items, const QString& file_path,
                                     bool include_only_selected = false) const;
    /// Writes the mapping template (sheet "重命名映射"); the message is the failure's text.
    ExcelWriteResult write_template(const QString& file_path) const;
    static QString _format_size(qint64 size);

    /// Base and extension of a name or cell text; only its last path component can hold the extension.
    static NameSplit split_name(const QString& text);

    /// Bounds of what a workbook read may inflate and hold.
    void set_read_limits(const xlsx::Limits& limits) { limits_ = limits; }

    std::unique_ptr<xlsx::Workbook> current_wb;
    int current_ws = -1; // index into current_wb's sheets

private:
    ExcelLoadResult load_xls(const QString& file_path);
    ExcelLoadResult load_xlsx(const QString& file_path);

    xlsx::Limits limits_;
};

#endif
