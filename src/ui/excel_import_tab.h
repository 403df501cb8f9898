#ifndef KESTRUNE_UI_EXCEL_IMPORT_TAB_H
#define KESTRUNE_UI_EXCEL_IMPORT_TAB_H

#include "utils/excel_manager.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class MainWindow;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

/// The fourth rule page: new names from a mapping workbook instead of rules, and the template to
/// fill in. It keeps the last loaded rows for the window's whole life; the last mapping is kept in
/// the window's `mapping_dict`, which the loading command applies to every freshly loaded list.
class ExcelImportTab : public QWidget
{
    Q_OBJECT

public:
    explicit ExcelImportTab(MainWindow& window, QWidget* parent = nullptr);

    /// Chooses and loads a mapping workbook, then previews its mapping.
    void select_excel_file();
    /// Builds the mapping from the held rows, shows it and applies it to the listed items.
    void preview_mapping();
    void export_excel_template();
    /// select_excel_file, then brings this page to the front when rows are held.
    void import_excel();

    /// Rows of the last workbook loaded successfully, header row included; absent until one is.
    std::optional<QList<QStringList>> excel_data;

    QPushButton* btn_select_excel = nullptr;
    QLabel* excel_path_label = nullptr;
    QPushButton* btn_export_template = nullptr;
    QCheckBox* chk_excel_header = nullptr;
    QComboBox* cmb_source_column = nullptr;
    QComboBox* cmb_target_column = nullptr;
    QPushButton* btn_preview_mapping = nullptr;
    QTableWidget* mapping_preview = nullptr;

    /// The preview table shows at most this many data rows.
    static constexpr int preview_row_limit = 100;

private:
    MainWindow& window_;
};

#endif
