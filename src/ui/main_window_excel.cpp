// The window's spreadsheet export command; the import page is ExcelImportTab.
#include "ui/main_window.h"

#include <QDate>
#include <QDir>

// Exports the session's items to an .xlsx file the user names. An empty list warns and stops, and
// a cancelled chooser writes nothing. The proposed name carries the current date as eight digits
// (yyyyMMdd) and starts in the home directory.
void MainWindow::export_excel()
{
    if (session_->is_empty()) {
        prompter_->warning(this, QStringLiteral("提示"), QStringLiteral("没有可导出的文件"));
        return;
    }
    const QString proposed =
        QStringLiteral("文件列表_%1.xlsx").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    const QString path = prompter_->save_file_name(this, QStringLiteral("导出Excel"), QDir::home().filePath(proposed),
                                                   QStringLiteral("Excel文件 (*.xlsx)"));
    if (path.isEmpty()) {
        return;
    }
    // Success or failure is shown with the manager's own message, as information or as a warning.
    const ExcelWriteResult result = excel_manager.export_to_excel(session_->items(), path, true);
    if (result.success) {
        prompter_->information(this, QStringLiteral("成功"), result.message);
    } else {
        prompter_->warning(this, QStringLiteral("错误"), result.message);
    }
}
