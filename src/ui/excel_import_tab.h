#ifndef KESTRUNE_UI_EXCEL_IMPORT_TAB_H
#define KESTRUNE_UI_EXCEL_IMPORT_TAB_H

#include "utils/excel_manager.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class Prompter;
class QSettings;
class RenameSession;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

/// The fourth rule page: new names from a mapping workbook instead of rules, and the template to
/// fill in. It keeps the last loaded rows for the window's whole life; the last mapping is kept by
/// the session, which applies it to every freshly loaded list.
class ExcelImportTab : public QWidget
{
    Q_OBJECT

public:
    /// Questions and choosers go through `prompter`, which can be replaced later.
    ExcelImportTab(RenameSession& session, ExcelManager& excel, QSettings& settings, Prompter* prompter,
                   QWidget* parent = nullptr);

    void set_prompter(Prompter* prompter) { prompter_ = prompter; }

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

Q_SIGNALS:
    /// A mapping gave listed items new names; they are to be previewed and shown.
    void mapping_applied();
    /// The page asks to be brought to the front.
    void show_requested();

private:
    RenameSession& session_;
    ExcelManager& excel_;
    QSettings& settings_;
    Prompter* prompter_;
};

#endif
