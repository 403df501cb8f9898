/*
 * Builds the file list panel: a toolbar with a select-all toggle, a filter box, delete, refresh,
 * clear and export buttons and a count label, above a FileTableWidget that shows the given
 * FileTableModel. The toggle writes every row's check flag to the model, and edits in the check
 * column set the toggle back to whether all rows are checked. The delete button follows the
 * table's row selection. set_commands_enabled greys out the toolbar as a group and, when it turns
 * it back on, resets delete from the current selection.
 */
#include "ui/file_panel.h"

#include "ui/file_table_model.h"
#include "ui/file_table_widget.h"
#include "utils/file_loader.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

FilePanel::FilePanel(FileTableModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("file_list_panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* title = new QLabel(QStringLiteral("文件列表"), this);
    title->setObjectName(QStringLiteral("file_list_title"));
    title->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 14px; padding: 5px;"));
    layout->addWidget(title);

    auto* row = new QHBoxLayout();
    btn_select_all = new QPushButton(QStringLiteral("全选"), this);
    btn_select_all->setObjectName(QStringLiteral("btn_select_all"));
    // The toggle starts checked, the state it shows for a list whose rows are all checked.
    btn_select_all->setCheckable(true);
    btn_select_all->setChecked(true);
    row->addWidget(btn_select_all);

    row->addWidget(new QLabel(QStringLiteral("筛选:"), this));
    file_filter_combo = new QComboBox(this);
    file_filter_combo->setObjectName(QStringLiteral("file_filter_combo"));
    // Each filter's key travels as item data beside its label.
    for (const RuleChoice& choice : file_filter::choices()) {
        file_filter_combo->addItem(choice.label, choice.key);
    }
    row->addWidget(file_filter_combo);

    btn_delete_selected = new QPushButton(QStringLiteral("删除选中"), this);
    btn_delete_selected->setObjectName(QStringLiteral("btn_delete_selected"));
    // Delete starts disabled until rows are selected in the table.
    btn_delete_selected->setEnabled(false);
    row->addWidget(btn_delete_selected);
    row->addSpacing(10);

    btn_refresh = new QPushButton(QStringLiteral("刷新"), this);
    btn_refresh->setObjectName(QStringLiteral("btn_refresh"));
    row->addWidget(btn_refresh);
    btn_clear = new QPushButton(QStringLiteral("清空"), this);
    btn_clear->setObjectName(QStringLiteral("btn_clear"));
    row->addWidget(btn_clear);
    btn_export_excel = new QPushButton(QStringLiteral("导出Excel"), this);
    btn_export_excel->setObjectName(QStringLiteral("btn_export_excel"));
    row->addWidget(btn_export_excel);
    row->addStretch();

    file_count_label = new QLabel(QStringLiteral("共 0 个文件"), this);
    file_count_label->setObjectName(QStringLiteral("file_count_label"));
    row->addWidget(file_count_label);
    layout->addLayout(row);

    file_table = new FileTableWidget(this);
    file_table->setObjectName(QStringLiteral("file_table"));
    file_table->setModel(model_);
    layout->addWidget(file_table);

    connect(btn_select_all, &QPushButton::clicked, this, &FilePanel::on_select_all_clicked);
    connect(file_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &FilePanel::on_selection_changed);
    // Only edits to the check column can change whether all rows are checked, so other columns
    // leave the toggle alone.
    connect(model_, &FileTableModel::cell_edited, this, [this](int, int column) {
        if (column == FileTableModel::CheckColumn) {
            _update_header_checkbox();
        }
    });
}

void FilePanel::set_file_count(int count)
{
    set_count_text(QStringLiteral("共 %1 个文件").arg(count));
}

void FilePanel::set_count_text(const QString& text)
{
    file_count_label->setText(text);
}

// With no rows the toggle keeps its state; the blocker stops the programmatic change from sending
// the button's signals.
void FilePanel::_update_header_checkbox()
{
    if (model_->is_empty()) {
        return;
    }
    const QSignalBlocker blocker(btn_select_all);
    btn_select_all->setChecked(model_->all_selected());
}

// Runs only on a user click, since setChecked does not emit clicked. After the flags change it
// enables delete only when the toggle is checked and rows exist.
void FilePanel::on_select_all_clicked(bool checked)
{
    model_->set_all_selected(checked);
    Q_EMIT selection_flags_changed();
    btn_delete_selected->setEnabled(checked && !model_->is_empty());
}

void FilePanel::on_selection_changed()
{
    btn_delete_selected->setEnabled(file_table->selectionModel()->hasSelection());
}

void FilePanel::set_commands_enabled(bool enabled)
{
    // Delete is not in this list; its state is set separately below.
    const std::initializer_list<QWidget*> commands = {btn_select_all, file_filter_combo, btn_refresh, btn_clear,
                                                      btn_export_excel};
    for (QWidget* command : commands) {
        command->setEnabled(enabled);
    }
    // On re-enabling, delete follows the table selection again; while disabled it is forced off.
    if (enabled) {
        on_selection_changed();
    } else {
        btn_delete_selected->setEnabled(false);
    }
}
