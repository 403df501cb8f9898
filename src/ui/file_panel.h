#ifndef KESTRUNE_UI_FILE_PANEL_H
#define KESTRUNE_UI_FILE_PANEL_H

#include <QWidget>

class FileTableModel;
class FileTableWidget;
class QComboBox;
class QLabel;
class QPushButton;

/// The left side of the window: the list's title, its command row and the file table.
class FilePanel : public QWidget
{
    Q_OBJECT

public:
    FilePanel(FileTableModel* model, QWidget* parent = nullptr);

    /// Sets "共 {n} 个文件" (or the given text) in the count label.
    void set_file_count(int count);
    void set_count_text(const QString& text);

    /// Brings "全选" in line with the items; with an empty list it keeps its state.
    void _update_header_checkbox();
    /// "全选" clicked: every item takes the new state.
    void on_select_all_clicked(bool checked);
    /// The table's highlight changed: "删除选中" follows it.
    void on_selection_changed();
    /// Enables or disables the command row (the table itself stays as it is).
    void set_commands_enabled(bool enabled);

    QPushButton* btn_select_all = nullptr;
    QComboBox* file_filter_combo = nullptr;
    QPushButton* btn_delete_selected = nullptr;
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_clear = nullptr;
    QPushButton* btn_export_excel = nullptr;
    QLabel* file_count_label = nullptr;
    FileTableWidget* file_table = nullptr;

Q_SIGNALS:
    /// The ticks of the items were changed by "全选".
    void selection_flags_changed();

private:
    FileTableModel* model_;
};

#endif
