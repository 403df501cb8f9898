#ifndef KESTRUNE_UI_EXIF_RULES_TAB_H
#define KESTRUNE_UI_EXIF_RULES_TAB_H

#include "core/models.h"

#include <QList>
#include <QPair>
#include <QScrollArea>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class RenameEngine;

/// Third rule tab: names composed from photo EXIF fields, with a naming sample and the label in
/// which the duplicate check reports clashing new names.
class ExifRulesTab : public QScrollArea
{
    Q_OBJECT

public:
    /// The engine formats the sample's date and time exactly as the rule would.
    explicit ExifRulesTab(const RenameEngine& engine, QWidget* parent = nullptr);

    void write_exif(ExifRule& rule) const;
    /// Sets the controls to `rule`, the reverse of write_exif.
    void read_exif(const ExifRule& rule);
    /// The codes of the chosen fields, top to bottom.
    QStringList field_order() const;
    /// A list item of a field: it shows "code|label" and carries the code.
    static QListWidgetItem* field_item(const QString& code);

    void _on_add_exif_field();
    void _on_remove_exif_field();
    void _on_date_format_changed(int index);
    void _on_time_format_changed(int index);
    void _update_exif_preview();

    /// Field codes with their labels, in the order the available list shows them.
    const QList<QPair<QString, QString>> exif_field_labels;

    QCheckBox* chk_exif = nullptr;
    QListWidget* exif_available_list = nullptr;
    QListWidget* exif_selected_list = nullptr;
    QPushButton* btn_add_field = nullptr;
    QPushButton* btn_remove_field = nullptr;
    QLineEdit* exif_custom_name_edit = nullptr;
    QComboBox* exif_date_format_combo = nullptr;
    QLineEdit* exif_date_format_edit = nullptr;
    QComboBox* exif_time_format_combo = nullptr;
    QLineEdit* exif_time_format_edit = nullptr;
    QComboBox* exif_date_source_combo = nullptr;
    QComboBox* exif_separator_combo = nullptr;
    QLabel* exif_preview_label = nullptr;
    QLabel* exif_duplicate_warning = nullptr;
    QCheckBox* chk_jpg = nullptr;
    QCheckBox* chk_png = nullptr;
    QCheckBox* chk_tiff = nullptr;

Q_SIGNALS:
    void rules_changed();

private:
    QWidget* build_field_group(QWidget* parent);
    QWidget* build_custom_group(QWidget* parent);
    QWidget* build_format_group(QWidget* parent);
    QWidget* build_separator_group(QWidget* parent);
    QWidget* build_preview_group(QWidget* parent);
    QWidget* build_types_group(QWidget* parent);
    void connect_controls();
    QString separator() const;
    void show_format(QComboBox* combo, QLineEdit* edit, const QString& format);

    const RenameEngine& engine_;
};

#endif
