// The writing side of ExcelManager: the file list export and the mapping template.
#include "core/native_name.h"
#include "utils/excel_log.h"
#include "utils/excel_manager.h"

#include <xlsxwriter.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

namespace {

/// A path as libxlsxwriter opens it: UTF-8 on Windows (it converts to a wide path there), the
/// file system's encoding elsewhere.
QByteArray writer_path(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return native_name::encode(path);
#endif
}

/// One workbook written with libxlsxwriter into a private temporary folder, then copied to its
/// destination through QSaveFile: libxlsxwriter's own errors say little ("usually a permissions
/// error"), while the operating system's text says why the destination refused, and a failed write
/// never leaves a half-written file in place of the old one.
class WorkbookWriter
{
public:
    // On any failure the writer keeps the first error, and add_sheet, write and save then do
    // nothing and report failure. Callers can therefore write without checking and look once at
    // the result of save().
    WorkbookWriter()
    {
        if (!temp_.isValid()) {
            fail(QStringLiteral("无法创建临时文件夹: %1").arg(temp_.errorString()));
            return;
        }
        // libxlsxwriter stages its own working files in tmpdir, so these also stay inside the
        // private folder and go away with it.
        temp_dir_ = writer_path(temp_.path());
        temp_file_path_ = temp_.filePath(QStringLiteral("workbook.xlsx"));
        temp_file_ = writer_path(temp_file_path_);
        // Value-initialised, so every option not set here keeps libxlsxwriter's default.
        lxw_workbook_options options{};
        options.tmpdir = temp_dir_.data();
        workbook_ = workbook_new_opt(temp_file_.constData(), &options);
        if (workbook_ == nullptr) {
            fail(QStringLiteral("无法创建工作簿"));
        }
    }
    // A workbook still open here was never saved, and freeing it discards its output. save() nulls
    // the pointer first because workbook_close also frees the workbook.
    ~WorkbookWriter()
    {
        if (workbook_ != nullptr) {
            lxw_workbook_free(workbook_);
        }
    }
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    bool ok() const { return error_.isEmpty(); }
    const QString& error() const { return error_; }
    lxw_workbook* workbook() const { return workbook_; }

    lxw_worksheet* add_sheet(const QString& title)
    {
        if (!ok()) {
            return nullptr;
        }
        // libxlsxwriter returns null for a sheet name it rejects, such as a duplicate or an
        // over-long one.
        lxw_worksheet* sheet = workbook_add_worksheet(workbook_, title.toUtf8().constData());
        if (sheet == nullptr) {
            fail(QStringLiteral("无法创建工作表"));
        }
        return sheet;
    }

    // Only the first failing call is recorded, so error() names the cause and not its
    // consequences.
    void check(lxw_error error)
    {
        if (error != LXW_NO_ERROR && ok()) {
            fail(QString::fromUtf8(lxw_strerror(error)));
        }
    }

    void write(lxw_worksheet* sheet, int row, int column, const QString& text, lxw_format* format = nullptr)
    {
        if (ok()) {
            // The temporary array from toUtf8() lives until the end of the full expression, which
            // is long enough for the call.
            check(worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(column), text.toUtf8().constData(), format));
        }
    }

    /// Finishes the workbook and puts it at `file_path`, replacing any file there.
    bool save(const QString& file_path)
    {
        if (!ok()) {
            return false;
        }
        // Nulled whatever the outcome, since the close has freed the workbook and the destructor
        // must not free it again.
        const lxw_error closed = workbook_close(workbook_);
        workbook_ = nullptr;
        if (closed != LXW_NO_ERROR) {
            fail(QString::fromUtf8(lxw_strerror(closed)));
            return false;
        }
        QFile written(temp_file_path_);
        if (!written.open(QIODevice::ReadOnly)) {
            fail(written.errorString());
            return false;
        }
        // The whole workbook is held in memory for the copy to the destination.
        const QByteArray bytes = written.readAll();
        QSaveFile out(file_path);
        if (!out.open(QIODevice::WriteOnly)) {
            fail(out.errorString());
            return false;
        }
        // A short write or a failed commit leaves the QSaveFile uncommitted, and it then discards
        // its temporary file. An empty error string from it turns into the generic message in
        // fail().
        if (out.write(bytes) != bytes.size() || !out.commit()) {
            fail(out.errorString());
            return false;
        }
        return true;
    }

private:
    // An empty text from a library becomes a generic message, so that ok() can never report
    // success after a failure.
    void fail(const QString& error)
    {
        if (error_.isEmpty()) {
            error_ = error.isEmpty() ? QStringLiteral("未知错误") : error;
        }
    }

    QTemporaryDir temp_;
    QByteArray temp_dir_;
    QString temp_file_path_;
    QByteArray temp_file_;
    lxw_workbook* workbook_ = nullptr;
    QString error_;
};

// Adds a new format to the workbook on each call; the workbook owns it. The solid pattern with
// both colours set makes the fill show.
lxw_format* item_format(lxw_workbook* workbook, lxw_color_t fill = LXW_COLOR_UNSET)
{
    lxw_format* format = workbook_add_format(workbook);
    format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(format, LXW_BORDER_THIN);
    if (fill != LXW_COLOR_UNSET) {
        format_set_pattern(format, LXW_PATTERN_SOLID);
        format_set_fg_color(format, fill);
        format_set_bg_color(format, fill);
    }
    return format;
}

QString time_text(const QDateTime& time)
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("-");
}

bool has_problem(const FileItem& item)
{
    return item.status == ItemStatus::Error || item.status == ItemStatus::Warning;
}

} // namespace

QString ExcelManager::_format_size(qint64 size)
{
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = double(size);
    for (const char* unit : units) {
        if (value < 1024.0) {
            return QStringLiteral("%1 %2").arg(QString::number(value, 'f', 2), QLatin1String(unit));
        }
        value /= 1024.0;
    }
    return QStringLiteral("%1 PB").arg(QString::number(value, 'f', 2));
}

ExcelWriteResult ExcelManager::export_to_excel(const FileItemList& file_items, const QString& file_path,
                                               bool include_only_selected) const
{
    WorkbookWriter writer;
    lxw_worksheet* sheet = writer.add_sheet(QStringLiteral("文件列表"));
    if (writer.ok()) {
        lxw_workbook* workbook = writer.workbook();
        // One width per column, in the order of the headers below.
        static const double widths[] = {30, 30, 50, 10, 15, 20, 20};
        for (int c = 0; c < 7; ++c) {
            writer.check(worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr));
        }

        lxw_format* header = workbook_add_format(workbook);
        format_set_bold(header);
        format_set_font_color(header, 0xFFFFFF);
        format_set_pattern(header, LXW_PATTERN_SOLID);
        format_set_fg_color(header, 0x2563EB);
        format_set_bg_color(header, 0x2563EB);
        format_set_align(header, LXW_ALIGN_CENTER);
        // format_set_align sets the horizontal or the vertical alignment by its argument, so the
        // two calls combine.
        format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
        format_set_border(header, LXW_BORDER_THIN);
        lxw_format* plain = item_format(workbook);
        lxw_format* changed = item_format(workbook, 0xDCFCE7);
        lxw_format* problem = item_format(workbook, 0xFEE2E2);

        const QStringList headers = {QStringLiteral("原文件名（不含后缀）"),
                                     QStringLiteral("新文件名（不含后缀）"),
                                     QStringLiteral("文件路径"),
                                     QStringLiteral("文件类型"),
                                     QStringLiteral("文件大小"),
                                     QStringLiteral("创建时间"),
                                     QStringLiteral("修改时间")};
        for (int c = 0; c < headers.size(); ++c) {
            writer.write(sheet, 0, c, headers.at(c), header);
        }

        int row = 1;
        int changed_count = 0;
        int problem_count = 0;
        for (const FileItem& item : file_items) {
            if (include_only_selected && !item.selected) {
                continue;
            }
            // Compares full names, extension included, while the cells show only the bases. An
            // item whose extension alone changes is therefore green with two equal-looking names.
            const bool is_changed = item.new_name != item.original_name;
            const bool is_problem = has_problem(item);
            changed_count += is_changed ? 1 : 0;
            problem_count += is_problem ? 1 : 0;
            // A problem colours the original name's cell; a change colours the new name's cell.
            writer.write(sheet, row, 0, split_name(item.original_name).base, is_problem ? problem : plain);
            writer.write(sheet, row, 1, split_name(item.new_name).base, is_changed ? changed : plain);
            writer.write(sheet, row, 2, QDir::toNativeSeparators(item.original_path), plain);
            writer.write(sheet, row, 3, item.file_type(), plain);
            // A size of zero or less shows as "-".
            writer.write(sheet, row, 4, item.size > 0 ? _format_size(item.size) : QStringLiteral("-"), plain);
            writer.write(sheet, row, 5, time_text(item.created_time), plain);
            writer.write(sheet, row, 6, time_text(item.modified_time), plain);
            ++row;
        }
        // The counts go one blank row below the last item. With three items, rows 1 to 3 hold them
        // and row 5 the counts; with none, the headers fill row 0 and the counts row 2.
        const int items = row - 1;
        writer.write(sheet, items + 2, 0, QStringLiteral("统计信息"));
        writer.write(sheet, items + 2, 1, QStringLiteral("总文件数: %1").arg(items));
        writer.write(sheet, items + 2, 2, QStringLiteral("将重命名: %1").arg(changed_count));
        writer.write(sheet, items + 2, 3, QStringLiteral("有问题: %1").arg(problem_count));
    }
    // Runs even after an earlier failure, so the writer's first error is what gets reported.
    if (!writer.save(file_path)) {
        const QString message = QStringLiteral("导出Excel失败: %1").arg(writer.error());
        qCCritical(lc_excel_manager).noquote() << message;
        return {false, message};
    }
    return {true, QStringLiteral("导出成功: %1").arg(QDir::toNativeSeparators(file_path))};
}

ExcelWriteResult ExcelManager::write_template(const QString& file_path) const
{
    WorkbookWriter writer;
    lxw_worksheet* sheet = writer.add_sheet(QStringLiteral("重命名映射"));
    if (writer.ok()) {
        writer.check(worksheet_set_column(sheet, 0, 1, 25, nullptr));
        const QStringList cells = {QStringLiteral("原文件名（不含后缀）"),
                                   QStringLiteral("新文件名（不含后缀）"),
                                   QStringLiteral("image_001"),
                                   QStringLiteral("照片001"),
                                   QStringLiteral("image_002"),
                                   QStringLiteral("照片002")};
        for (int i = 0; i < cells.size(); ++i) {
            // i / 2 and i % 2 lay the six texts out as three rows of two cells: the header row,
            // then two example pairs.
            writer.write(sheet, i / 2, i % 2, cells.at(i));
        }
    }
    if (!writer.save(file_path)) {
        qCCritical(lc_excel_manager).noquote() << QStringLiteral("导出模板失败: %1").arg(writer.error());
        // Unlike export_to_excel, returns the bare error on failure and the path alone on success.
        return {false, writer.error()};
    }
    return {true, file_path};
}
