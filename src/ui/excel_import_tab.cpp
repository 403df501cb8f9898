/*
 * Lets the user pick a spreadsheet, previews two of its columns and applies the name mapping they
 * form to the session's list. select_excel_file loads the rows into excel_data and then runs
 * preview_mapping. preview_mapping builds the mapping through ExcelManager. If the list is empty,
 * it keeps the mapping on the session for a later load; otherwise it applies the mapping at once
 * and emits mapping_applied. export_excel_template writes a template file, and import_excel is
 * select_excel_file followed by show_requested. Every dialog goes through prompter_, which each
 * method dereferences without a check, so it must not be null.
 */
#include "ui/excel_import_tab.h"

#include "core/rename_session.h"
#include "ui/prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

ExcelImportTab::ExcelImportTab(RenameSession& session, ExcelManager& excel, QSettings& settings, Prompter* prompter,
                               QWidget* parent)
    : QWidget(parent), session_(session), excel_(excel), settings_(settings), prompter_(prompter)
{
    setObjectName(QStringLiteral("excel_import_tab"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(15);
    layout->setContentsMargins(10, 10, 10, 10);

    auto* info = new QLabel(QStringLiteral("通过Excel表格指定原文件名与新文件名的映射关系进行重命名"), this);
    info->setStyleSheet(QStringLiteral("color: #64748B; padding: 5px;"));
    layout->addWidget(info);

    auto* group = new QGroupBox(QStringLiteral("Excel映射设置"), this);
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* form = new QFormLayout(group);

    btn_select_excel = new QPushButton(QStringLiteral("选择Excel文件..."), group);
    btn_select_excel->setObjectName(QStringLiteral("btn_select_excel"));
    form->addRow(QStringLiteral("Excel文件:"), btn_select_excel);

    excel_path_label = new QLabel(QStringLiteral("未选择文件"), group);
    excel_path_label->setObjectName(QStringLiteral("excel_path_label"));
    excel_path_label->setStyleSheet(QStringLiteral("color: #64748B;"));
    form->addRow(QString(), excel_path_label);

    btn_export_template = new QPushButton(QStringLiteral("导出Excel模板"), group);
    btn_export_template->setObjectName(QStringLiteral("btn_export_template"));
    form->addRow(QString(), btn_export_template);
    form->addRow(QString(), new QLabel(group));

    chk_excel_header = new QCheckBox(QStringLiteral("第一行是表头"), group);
    chk_excel_header->setObjectName(QStringLiteral("chk_excel_header"));
    chk_excel_header->setChecked(true);
    form->addRow(QString(), chk_excel_header);

    // The combo index is the zero-based column index that preview_mapping reads from each row: A
    // is 0 and J is 9. The defaults make A the source column and B the target.
    const QStringList columns = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                 QStringLiteral("E"), QStringLiteral("F"), QStringLiteral("G"), QStringLiteral("H"),
                                 QStringLiteral("I"), QStringLiteral("J")};
    auto* column_row = new QWidget(group);
    auto* grid = new QGridLayout(column_row);
    grid->setContentsMargins(0, 0, 0, 0);
    cmb_source_column = new QComboBox(column_row);
    cmb_source_column->setObjectName(QStringLiteral("cmb_source_column"));
    cmb_source_column->addItems(columns);
    cmb_source_column->setCurrentIndex(0);
    cmb_target_column = new QComboBox(column_row);
    cmb_target_column->setObjectName(QStringLiteral("cmb_target_column"));
    cmb_target_column->addItems(columns);
    cmb_target_column->setCurrentIndex(1);
    grid->addWidget(new QLabel(QStringLiteral("原文件名列:"), column_row), 0, 0);
    grid->addWidget(cmb_source_column, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("新文件名列:"), column_row), 0, 2);
    grid->addWidget(cmb_target_column, 0, 3);
    form->addRow(QString(), column_row);

    btn_preview_mapping = new QPushButton(QStringLiteral("预览映射"), group);
    btn_preview_mapping->setObjectName(QStringLiteral("btn_preview_mapping"));
    // Stays disabled until a path has been chosen in select_excel_file.
    btn_preview_mapping->setEnabled(false);
    form->addRow(QString(), btn_preview_mapping);
    layout->addWidget(group);

    layout->addWidget(new QLabel(QStringLiteral("映射预览:"), this));
    mapping_preview = new QTableWidget(0, 2, this);
    mapping_preview->setObjectName(QStringLiteral("mapping_preview"));
    mapping_preview->setHorizontalHeaderLabels({QStringLiteral("原文件名"), QStringLiteral("新文件名")});
    mapping_preview->setAlternatingRowColors(true);
    mapping_preview->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    mapping_preview->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(mapping_preview, 1);
    layout->addStretch(0);

    connect(btn_select_excel, &QPushButton::clicked, this, &ExcelImportTab::select_excel_file);
    connect(btn_export_template, &QPushButton::clicked, this, &ExcelImportTab::export_excel_template);
    connect(btn_preview_mapping, &QPushButton::clicked, this, &ExcelImportTab::preview_mapping);
}

void ExcelImportTab::select_excel_file()
{
    // The dialog opens in the folder of the last chosen spreadsheet, kept under
    // last_excel_directory, or in the home folder the first time.
    const QString path =
        prompter_->open_file_name(window(), QStringLiteral("选择Excel文件"),
                                  settings_.value(QStringLiteral("last_excel_directory"), QDir::homePath()).toString(),
                                  QStringLiteral("Excel文件 (*.xlsx *.xls)"));
    if (path.isEmpty()) {
        return;
    }
    const QFileInfo chosen(path);
    settings_.setValue(QStringLiteral("last_excel_directory"), chosen.absolutePath());
    excel_path_label->setText(chosen.fileName());
    // The label and the button change as soon as a path is chosen, before the load below. On a
    // failed load, excel_data keeps whatever an earlier load put there.
    btn_preview_mapping->setEnabled(true);

    ExcelLoadResult result = excel_.load_excel(path);
    if (!result.success) {
        prompter_->warning(window(), QStringLiteral("错误"), result.message);
        return;
    }
    // Setting excel_data here is what makes the later test in preview_mapping pass.
    excel_data = std::move(result.rows);
    prompter_->information(window(), QStringLiteral("成功"),
                           QStringLiteral("已加载 %1 行数据").arg(excel_data->size()));
    preview_mapping();
}

void ExcelImportTab::preview_mapping()
{
    Prompter& prompter = *prompter_;
    const QString notice = QStringLiteral("提示");
    if (!excel_data) {
        prompter.warning(window(), notice, QStringLiteral("请先选择Excel文件"));
        return;
    }
    if (excel_data->isEmpty()) {
        prompter.warning(window(), notice, QStringLiteral("Excel文件数据为空"));
        return;
    }
    const int source = cmb_source_column->currentIndex();
    const int target = cmb_target_column->currentIndex();
    // With the header box checked, the first row is dropped: a five-row sheet gives four rows. A
    // one-row sheet gives none, which the warning below reports together with the total row count.
    const QList<QStringList> rows = chk_excel_header->isChecked() ? excel_data->mid(1) : *excel_data;
    if (rows.isEmpty()) {
        prompter.warning(window(), notice, QStringLiteral("没有可预览的数据（总行数: %1）").arg(excel_data->size()));
        return;
    }

    // Dropping the row count to zero first removes every item of the last preview; the table then
    // gets at most preview_row_limit rows.
    mapping_preview->setRowCount(0);
    mapping_preview->setRowCount(std::min(int(rows.size()), preview_row_limit));
    for (int i = 0; i < rows.size() && i < preview_row_limit; ++i) {
        const QStringList& row = rows.at(i);
        // A row shorter than either chosen column stays in the table as a blank row; it is not
        // removed, so the rows after it keep their places.
        if (source >= row.size() || target >= row.size()) {
            continue;
        }
        // Only the base part that split_name returns is shown, for both columns.
        mapping_preview->setItem(i, 0, new QTableWidgetItem(ExcelManager::split_name(row.at(source)).base));
        mapping_preview->setItem(i, 1, new QTableWidgetItem(ExcelManager::split_name(row.at(target)).base));
    }

    // The mapping is built from every row, not only the previewed ones, so it can hold more
    // entries than the table shows.
    const ExcelMapping mapping = ExcelManager::create_mapping_dict(rows, source, target, true);
    if (mapping.isEmpty()) {
        prompter.warning(window(), notice,
                         QStringLiteral("没有找到有效的映射关系，请检查原文件名列和新文件名列的设置"));
        return;
    }
    // With no items loaded, the mapping is kept on the session and the method returns. In that
    // case mapping_applied is not emitted.
    if (session_.is_empty()) {
        session_.keep_mapping(mapping);
        prompter.warning(window(), notice,
                         QStringLiteral("文件列表为空！\n\n请先选择一个文件夹加载文件。\n找到 %1 "
                                        "个映射关系，将在加载文件后自动应用。")
                             .arg(mapping.size()));
        return;
    }

    // The return value is the number of list items the mapping matched; zero selects the failure
    // messages below.
    const int matched = session_.apply_mapping(mapping);

    if (matched > 0) {
        prompter.information(window(), QStringLiteral("映射成功"),
                             QStringLiteral("已成功匹配并映射 %1 个文件").arg(matched));
    } else {
        prompter.warning(window(), QStringLiteral("映射失败"),
                         QStringLiteral("没有找到匹配的文件，请检查文件名是否一致"));
    }
    // Emitted whether or not any item matched, between the first message and a second one that
    // also gives the mapping's size.
    Q_EMIT mapping_applied();
    if (matched > 0) {
        prompter.information(window(), QStringLiteral("成功"),
                             QStringLiteral("找到 %1 个映射，已匹配 %2 个文件").arg(mapping.size()).arg(matched));
    } else {
        prompter.information(window(), notice,
                             QStringLiteral("找到 %1 个映射关系，但没有文件匹配。\n请确保文件列表中的文件名与Excel中的"
                                            "原文件名一致。")
                                 .arg(mapping.size()));
    }
}

void ExcelImportTab::export_excel_template()
{
    // The suggested file is placed in the home folder, not in last_excel_directory.
    const QString path = prompter_->save_file_name(window(), QStringLiteral("导出Excel模板"),
                                                   QDir::home().filePath(QStringLiteral("重命名模板.xlsx")),
                                                   QStringLiteral("Excel文件 (*.xlsx)"));
    if (path.isEmpty()) {
        return;
    }
    const ExcelWriteResult result = excel_.write_template(path);
    if (result.success) {
        prompter_->information(
            window(), QStringLiteral("成功"),
            QStringLiteral("已导出模板到:\n%1\n\n请在模板中填写原文件名和新文件名，然后导入使用。").arg(path));
    } else {
        prompter_->warning(window(), QStringLiteral("错误"), QStringLiteral("导出模板失败:\n%1").arg(result.message));
    }
}

void ExcelImportTab::import_excel()
{
    select_excel_file();
    // This tests excel_data, not the outcome of the call above, so rows left by an earlier
    // successful load also lead to show_requested.
    if (excel_data) {
        Q_EMIT show_requested();
    }
}
