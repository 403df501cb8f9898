/*
 * Builds the EXIF rule page inside a vertical scroll area: an available and a chosen field list, a
 * custom-name edit, date and time format boxes each paired with a hidden free-text edit, a
 * separator box, a naming sample and file-type checkboxes. The chosen list's row order is the
 * field order, and each item carries its field code as Qt::UserRole data, so only the code, never
 * the shown text, reaches the rule. Any control change re-renders the sample through the engine's
 * own date and time formatting and emits rules_changed through form_watch. write_exif and
 * read_exif copy between the controls and an ExifRule, and the format edits, not the format boxes,
 * hold the formats that are written.
 */
#include "ui/exif_rules_tab.h"

#include "core/rename_engine.h"
#include "ui/form_controls.h"
#include "ui/form_watch.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using namespace form_controls;

namespace {

// The format presets of the two format boxes; the box's last item, without a key, opens the edit.
const RuleChoices& date_presets()
{
    // Keys are the stored formats and labels what the box shows; the first key is also the edit's
    // initial text and the preview's fallback when the edit is emptied.
    static const RuleChoices presets = {{QStringLiteral("%Y%m%d"), QStringLiteral("%Y%m%d (20260301)")},
                                        {QStringLiteral("%Y-%m-%d"), QStringLiteral("%Y-%m-%d (2026-03-01)")},
                                        {QStringLiteral("%Y年%m月%d日"), QStringLiteral("%Y年%m月%d日")},
                                        {QStringLiteral("%Y%m%d%H%M%S"), QStringLiteral("%Y%m%d%H%M%S")}};
    return presets;
}

const RuleChoices& time_presets()
{
    // Same layout as the date presets; the first key is the time edit's initial text and the
    // preview's fallback.
    static const RuleChoices presets = {{QStringLiteral("%H%M%S"), QStringLiteral("%H%M%S")},
                                        {QStringLiteral("%H-%M-%S"), QStringLiteral("%H-%M-%S")},
                                        {QStringLiteral("%H时%M分%S秒"), QStringLiteral("%H时%M分%S秒")}};
    return presets;
}

// The appended item has no data, and that null data is how the format handlers and show_format
// recognise the custom entry, so it has to stay the last item and keyless.
QComboBox* format_box(QWidget* parent, const char* name, const RuleChoices& presets)
{
    QComboBox* combo = choice_box(parent, name, presets);
    combo->addItem(QStringLiteral("自定义..."));
    return combo;
}

// %1 is added inside the item rule (extra declarations for one list) and %2 is the hover
// background; the two lists fill them differently.
const QString kListStyle = QStringLiteral(
    "QListWidget { border: 1px solid #E2E8F0; border-radius: 4px; background-color: #FFFFFF; font-size: 12px; }"
    "QListWidget::item { padding: 4px;%1 }"
    "QListWidget::item:hover { background-color: %2; }"
    // After the hover rule, so that a highlighted entry keeps its colours under the mouse (5.2:1).
    "QListWidget::item:selected { background-color: #2563EB; color: #FFFFFF; }"
    "QListWidget:focus { border: 2px solid #2563EB; }");

// Returns the code stored by field_item; an item without that data gives an empty string.
QString field_code(const QListWidgetItem* item)
{
    return item->data(Qt::UserRole).toString();
}

} // namespace

// exif_field_labels is filled from rule_options::exif_fields in their order before the body runs,
// because build_field_group iterates it to fill the available list.
ExifRulesTab::ExifRulesTab(const RenameEngine& engine, QWidget* parent)
    : QScrollArea(parent), exif_field_labels([] {
          QList<QPair<QString, QString>> labels;
          for (const RuleChoice& field : rule_options::exif_fields()) {
              labels.append({field.key, field.label});
          }
          return labels;
      }()),
      engine_(engine)
{
    setObjectName(QStringLiteral("exif_rules_tab"));
    // Resizable so the content follows the viewport width; with the horizontal bar off only
    // vertical scrolling remains.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { border: none; }"));

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(10);

    auto* info = new QLabel(QStringLiteral("基于照片的EXIF元数据进行重命名，支持JPG/JPEG/PNG/TIFF格式"), content);
    info->setObjectName(QStringLiteral("exif_info_label"));
    info->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
    layout->addWidget(info);
    chk_exif = check_box(content, "chk_exif", QStringLiteral("启用EXIF重命名"));
    chk_exif->setStyleSheet(QStringLiteral("font-weight: bold;"));
    layout->addWidget(chk_exif);

    // Each builder assigns the member pointers that connect_controls uses, so connect_controls
    // must run after all of them.
    layout->addWidget(build_field_group(content));
    layout->addWidget(build_custom_group(content));
    layout->addWidget(build_format_group(content));
    layout->addWidget(build_separator_group(content));
    layout->addWidget(build_preview_group(content));
    layout->addWidget(build_types_group(content));
    layout->addStretch();
    setWidget(content);

    connect_controls();
}

QWidget* ExifRulesTab::build_field_group(QWidget* parent)
{
    auto* box = named(new QGroupBox(QStringLiteral("字段顺序设置"), parent), "exif_field_group");
    auto* row = new QHBoxLayout(box);
    row->setSpacing(10);
    const QString column_label_style = QStringLiteral("font-weight: bold; color: #475569; font-size: 12px;");

    auto* left = new QVBoxLayout();
    auto* available_label = new QLabel(QStringLiteral("可用字段:"), box);
    available_label->setStyleSheet(column_label_style);
    left->addWidget(available_label);
    exif_available_list = named(new QListWidget(box), "exif_available_list");
    exif_available_list->setFixedHeight(120);
    // DragOnly lets entries be dragged out but not dropped in, so the available list always offers
    // every field.
    exif_available_list->setDragDropMode(QAbstractItemView::DragOnly);
    exif_available_list->setStyleSheet(kListStyle.arg(QString(), QStringLiteral("#F1F5F9")));
    for (const auto& field : exif_field_labels) {
        exif_available_list->addItem(field_item(field.first));
    }
    left->addWidget(exif_available_list);

    auto* middle = new QVBoxLayout();
    middle->addStretch();
    btn_add_field = named(new QPushButton(QStringLiteral("添加 →"), box), "btn_add_field");
    btn_add_field->setMaximumWidth(80);
    middle->addWidget(btn_add_field);
    btn_remove_field = named(new QPushButton(QStringLiteral("← 移除"), box), "btn_remove_field");
    btn_remove_field->setMaximumWidth(80);
    middle->addWidget(btn_remove_field);
    middle->addStretch();

    auto* right = new QVBoxLayout();
    auto* selected_label = new QLabel(QStringLiteral("已选字段:"), box);
    selected_label->setStyleSheet(column_label_style);
    right->addWidget(selected_label);
    exif_selected_list = named(new QListWidget(box), "exif_selected_list");
    exif_selected_list->setFixedHeight(120);
    // InternalMove lets the user reorder the chosen fields by dragging; the rowsMoved connection
    // then refreshes the sample.
    exif_selected_list->setDragDropMode(QAbstractItemView::InternalMove);
    exif_selected_list->setDefaultDropAction(Qt::MoveAction);
    exif_selected_list->setSelectionMode(QAbstractItemView::SingleSelection);
    exif_selected_list->setStyleSheet(
        kListStyle.arg(QStringLiteral(" background-color: #EFF6FF;"), QStringLiteral("#DBEAFE")));
    // Default order before read_exif replaces it; these items are added before connect_controls,
    // so they raise no refresh.
    exif_selected_list->addItem(field_item(QLatin1String(rule_options::exif_field::date)));
    exif_selected_list->addItem(field_item(QLatin1String(rule_options::exif_field::original)));
    right->addWidget(exif_selected_list);

    row->addLayout(left);
    row->addLayout(middle);
    row->addLayout(right);
    return box;
}

QWidget* ExifRulesTab::build_custom_group(QWidget* parent)
{
    auto* box = named(new QGroupBox(QStringLiteral("自定义名称设置"), parent), "exif_custom_group");
    auto* form = new QFormLayout(box);
    form->setSpacing(6);
    form->setLabelAlignment(Qt::AlignLeft);
    exif_custom_name_edit = line_edit(box, "exif_custom_name_edit", {}, QStringLiteral("输入自定义名称"));
    exif_custom_name_edit->setStyleSheet(
        QStringLiteral("QLineEdit { padding: 6px; border: 1px solid #E2E8F0; border-radius: 4px; font-size: 12px; }"
                       "QLineEdit:focus { border-color: #2563EB; }"));
    auto* hint = new QLabel(QStringLiteral("提示：在可用字段中添加\"自定义名称\"，然后在此输入文本"), box);
    hint->setObjectName(QStringLiteral("exif_custom_hint"));
    hint->setStyleSheet(QStringLiteral("color: #64748B; font-size: 11px;"));
    form->addRow(QStringLiteral("自定义名称:"), exif_custom_name_edit);
    form->addRow(QString(), hint);
    return box;
}

QWidget* ExifRulesTab::build_format_group(QWidget* parent)
{
    auto* box = named(new QGroupBox(QStringLiteral("日期格式设置"), parent), "exif_format_group");
    auto* form = new QFormLayout(box);
    form->setSpacing(6);
    form->setLabelAlignment(Qt::AlignLeft);
    const QString edit_style =
        QStringLiteral("padding: 4px; border: 1px solid #E2E8F0; border-radius: 4px; font-size: 12px;");

    // The edit starts hidden with the first preset, matching index 0, so write_exif reads a valid
    // format before the user touches the box.
    exif_date_format_combo = format_box(box, "exif_date_format_combo", date_presets());
    exif_date_format_edit = line_edit(box, "exif_date_format_edit", date_presets().first().key);
    exif_date_format_edit->setMaximumWidth(100);
    exif_date_format_edit->setStyleSheet(edit_style);
    exif_date_format_edit->hide();
    auto* date_row = new QHBoxLayout();
    date_row->addWidget(exif_date_format_combo);
    date_row->addWidget(exif_date_format_edit);
    date_row->addStretch();

    exif_time_format_combo = format_box(box, "exif_time_format_combo", time_presets());
    exif_time_format_edit = line_edit(box, "exif_time_format_edit", time_presets().first().key);
    exif_time_format_edit->setMaximumWidth(100);
    exif_time_format_edit->setStyleSheet(edit_style);
    exif_time_format_edit->hide();
    auto* time_row = new QHBoxLayout();
    time_row->addWidget(exif_time_format_combo);
    time_row->addWidget(exif_time_format_edit);
    time_row->addStretch();

    exif_date_source_combo = choice_box(box, "exif_date_source_combo", rule_options::date_sources());

    form->addRow(QStringLiteral("日期格式:"), date_row);
    form->addRow(QStringLiteral("时间格式:"), time_row);
    form->addRow(QStringLiteral("日期来源:"), exif_date_source_combo);
    return box;
}

QWidget* ExifRulesTab::build_separator_group(QWidget* parent)
{
    auto* box = named(new QGroupBox(QStringLiteral("分隔符设置"), parent), "exif_separator_group");
    auto* form = new QFormLayout(box);
    form->setSpacing(6);
    exif_separator_combo = choice_box(box, "exif_separator_combo", rule_options::exif_separators());
    form->addRow(QStringLiteral("字段分隔符:"), exif_separator_combo);
    return box;
}

QWidget* ExifRulesTab::build_preview_group(QWidget* parent)
{
    auto* box = named(new QGroupBox(QStringLiteral("命名预览"), parent), "exif_preview_group");
    auto* layout = new QVBoxLayout(box);
    // This text stays until the first refresh, which the constructor does not trigger; read_exif
    // or any control change replaces it.
    exif_preview_label = named(new QLabel(QStringLiteral("示例: 20260301_原文件名"), box), "exif_preview_label");
    exif_preview_label->setWordWrap(true);
    exif_preview_label->setStyleSheet(
        QStringLiteral("background-color: #F8FAFC; padding: 10px; border-radius: 4px; "
                       "font-family: Consolas, monospace; font-size: 12px; border: 1px solid #E2E8F0;"));
    // Starts empty; word wrap lets a long report fit the group's width.
    exif_duplicate_warning = named(new QLabel(box), "exif_duplicate_warning");
    exif_duplicate_warning->setWordWrap(true);
    exif_duplicate_warning->setStyleSheet(QStringLiteral("color: #DC2626; font-size: 11px; padding: 5px;"));
    layout->addWidget(exif_preview_label);
    layout->addWidget(exif_duplicate_warning);
    return box;
}

QWidget* ExifRulesTab::build_types_group(QWidget* parent)
{
    auto* box = named(new QGroupBox(QStringLiteral("支持的文件类型"), parent), "exif_types_group");
    auto* row = new QHBoxLayout(box);
    // All three types start checked, so a fresh rule covers every listed extension.
    chk_jpg = check_box(box, "chk_jpg", QStringLiteral(".jpg/.jpeg"), true);
    chk_png = check_box(box, "chk_png", QStringLiteral(".png"), true);
    chk_tiff = check_box(box, "chk_tiff", QStringLiteral(".tiff/.tif"), true);
    row->addWidget(chk_jpg);
    row->addWidget(chk_png);
    row->addWidget(chk_tiff);
    row->addStretch();
    return box;
}

void ExifRulesTab::connect_controls()
{
    // Handlers of one signal run in connection order: the sample first, then the notification.
    connect(exif_available_list, &QListWidget::itemDoubleClicked, this, [this] { _on_add_exif_field(); });
    connect(btn_add_field, &QPushButton::clicked, this, &ExifRulesTab::_on_add_exif_field);
    connect(btn_remove_field, &QPushButton::clicked, this, &ExifRulesTab::_on_remove_exif_field);
    connect(exif_custom_name_edit, &QLineEdit::textChanged, this, &ExifRulesTab::_update_exif_preview);
    connect(exif_date_format_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExifRulesTab::_on_date_format_changed);
    connect(exif_time_format_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExifRulesTab::_on_time_format_changed);
    connect(exif_separator_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ExifRulesTab::_update_exif_preview);
    // Listening on the model catches every row change of the chosen list, from addItem, takeItem
    // or a drag, so the sample follows all of them.
    QAbstractItemModel* selected = exif_selected_list->model();
    connect(selected, &QAbstractItemModel::rowsInserted, this, &ExifRulesTab::_update_exif_preview);
    connect(selected, &QAbstractItemModel::rowsMoved, this, &ExifRulesTab::_update_exif_preview);
    connect(selected, &QAbstractItemModel::rowsRemoved, this, &ExifRulesTab::_update_exif_preview);
    connect(exif_selected_list, &QListWidget::itemSelectionChanged, this, &ExifRulesTab::_update_exif_preview);

    // The handler only emits; form_watch::watch ties each control to it, and by the connection
    // order above the sample is already up to date when it fires.
    const auto notify = [this] { Q_EMIT rules_changed(); };
    for (QCheckBox* box : {chk_exif, chk_jpg, chk_png, chk_tiff}) {
        form_watch::watch(box, this, notify);
    }
    for (QLineEdit* edit : {exif_custom_name_edit, exif_date_format_edit, exif_time_format_edit}) {
        form_watch::watch(edit, this, notify);
    }
    for (QComboBox* combo :
         {exif_date_format_combo, exif_time_format_combo, exif_separator_combo, exif_date_source_combo}) {
        form_watch::watch(combo, this, notify);
    }
    // The chosen list is watched too, since its contents and order are part of the rule.
    form_watch::watch(exif_selected_list, this, notify);
}

// Appends the available list's current field to the end of the chosen list; with no current item
// nothing happens, and a code already chosen is not added again. Example: with date and original
// chosen, adding date returns at once and the list keeps two rows.
void ExifRulesTab::_on_add_exif_field()
{
    const QListWidgetItem* current = exif_available_list->currentItem();
    if (!current) {
        return;
    }
    const QString code = field_code(current);
    for (int row = 0; row < exif_selected_list->count(); ++row) {
        if (field_code(exif_selected_list->item(row)) == code) {
            return;
        }
    }
    exif_selected_list->addItem(field_item(code));
    _update_exif_preview();
}

void ExifRulesTab::_on_remove_exif_field()
{
    // currentRow is -1 when no row is current, so the button then does nothing.
    const int row = exif_selected_list->currentRow();
    if (row < 0) {
        return;
    }
    // takeItem hands ownership of the item back to the caller, so it is deleted here.
    delete exif_selected_list->takeItem(row);
    _update_exif_preview();
}

// Null item data marks the custom entry: the edit appears, keeping its last text as a starting
// point, and takes the focus. A preset hides the edit and copies its key in, so the edit always
// holds the format in effect, which is all write_exif reads. Example: choosing the second preset
// puts "%Y-%m-%d" in the edit.
void ExifRulesTab::_on_date_format_changed(int index)
{
    const QVariant preset = exif_date_format_combo->itemData(index);
    if (preset.isNull()) {
        exif_date_format_edit->show();
        exif_date_format_edit->setFocus();
    } else {
        exif_date_format_edit->hide();
        exif_date_format_edit->setText(preset.toString());
    }
    _update_exif_preview();
}

// Same scheme as the date box, applied to the time box and its edit.
void ExifRulesTab::_on_time_format_changed(int index)
{
    const QVariant preset = exif_time_format_combo->itemData(index);
    if (preset.isNull()) {
        exif_time_format_edit->show();
        exif_time_format_edit->setFocus();
    } else {
        exif_time_format_edit->hide();
        exif_time_format_edit->setText(preset.toString());
    }
    _update_exif_preview();
}

// The separator is the key of the separator box's current item, used by both the sample and
// write_exif.
QString ExifRulesTab::separator() const
{
    return current_key(exif_separator_combo);
}

QListWidgetItem* ExifRulesTab::field_item(const QString& code)
{
    // The text shows the code and its label; the code itself travels as item data.
    auto* item =
        new QListWidgetItem(code + QLatin1Char('|') + rule_options::label_of(rule_options::exif_fields(), code));
    item->setData(Qt::UserRole, code);
    return item;
}

// Reads codes rather than texts, row by row, so a drag reorder changes the order written to the
// rule.
QStringList ExifRulesTab::field_order() const
{
    QStringList codes;
    for (int row = 0; row < exif_selected_list->count(); ++row) {
        codes.append(field_code(exif_selected_list->item(row)));
    }
    return codes;
}

void ExifRulesTab::_update_exif_preview()
{
    // The engine's own formatter, fed with a sample item whose creation time is the sample moment.
    ExifRule rule;
    // An emptied edit falls back to the first preset, so the sample never formats with an empty
    // pattern.
    rule.date_format = exif_date_format_edit->text();
    if (rule.date_format.isEmpty()) {
        rule.date_format = date_presets().first().key;
    }
    rule.time_format = exif_time_format_edit->text();
    if (rule.time_format.isEmpty()) {
        rule.time_format = time_presets().first().key;
    }
    FileItem sample_day;
    // Two sample items on the same day: midnight for the date and 12:03:30 for the time; only
    // created_time is set, which is why the source below is fixed to created instead of the page's
    // date source.
    sample_day.created_time = QDateTime(QDate(2026, 3, 1), QTime(0, 0, 0));
    FileItem sample_moment;
    sample_moment.created_time = QDateTime(QDate(2026, 3, 1), QTime(12, 3, 30));
    const QString source = QLatin1String(rule_options::date_source::created);
    const std::optional<QString> date = engine_._get_date_by_source(source, {}, rule, sample_day);
    const std::optional<QString> time = engine_._get_time_by_source(source, {}, rule, sample_moment);
    QString date_text = QStringLiteral("20260301");
    QString time_text = QStringLiteral("120330");
    // Both engine results are used only together; if either is absent, both keep the fixed texts
    // above.
    if (date && time) {
        date_text = *date;
        time_text = *time;
    }

    namespace exif_field = rule_options::exif_field;
    QStringList parts;
    // The date, created and modified fields all show the date text, time shows the time text,
    // camera and original show fixed sample words, custom shows its edit text or a placeholder,
    // and any other code adds nothing.
    for (const QString& code : field_order()) {
        if (code == QLatin1String(exif_field::date) || code == QLatin1String(exif_field::created) ||
            code == QLatin1String(exif_field::modified)) {
            parts.append(date_text);
        } else if (code == QLatin1String(exif_field::time)) {
            parts.append(time_text);
        } else if (code == QLatin1String(exif_field::camera)) {
            parts.append(QStringLiteral("Canon"));
        } else if (code == QLatin1String(exif_field::original)) {
            parts.append(QStringLiteral("原文件名"));
        } else if (code == QLatin1String(exif_field::custom)) {
            const QString custom = exif_custom_name_edit->text();
            parts.append(custom.isEmpty() ? QStringLiteral("自定义名称") : custom);
        }
    }
    // Example: parts 20260301 and the original-name word with a separator key of "_" give
    // "20260301_" followed by that word; an empty list shows a prompt to choose a field instead.
    const QString sample = parts.isEmpty() ? QStringLiteral("请选择至少一个字段") : parts.join(separator());
    exif_preview_label->setText(QStringLiteral("示例: ") + sample);
}

// Each checked type contributes both spellings where there are two. Unlike the sample, the formats
// are written as the edits hold them, even when empty. The include flags are all derived from
// field_order, so they always agree with it, and custom_name is kept only when the custom field is
// chosen.
void ExifRulesTab::write_exif(ExifRule& rule) const
{
    rule.enabled = chk_exif->isChecked();
    QStringList extensions;
    if (chk_jpg->isChecked()) {
        extensions << QStringLiteral(".jpg") << QStringLiteral(".jpeg");
    }
    if (chk_png->isChecked()) {
        extensions << QStringLiteral(".png");
    }
    if (chk_tiff->isChecked()) {
        extensions << QStringLiteral(".tiff") << QStringLiteral(".tif");
    }
    rule.supported_extensions = extensions;
    rule.date_source = current_key(exif_date_source_combo);
    rule.separator = separator();
    rule.date_format = exif_date_format_edit->text();
    rule.time_format = exif_time_format_edit->text();
    rule.field_order = field_order();
    namespace exif_field = rule_options::exif_field;
    rule.include_date = rule.field_order.contains(QLatin1String(exif_field::date));
    rule.include_time_field = rule.field_order.contains(QLatin1String(exif_field::time));
    rule.include_camera = rule.field_order.contains(QLatin1String(exif_field::camera));
    rule.include_original = rule.field_order.contains(QLatin1String(exif_field::original));
    rule.include_created = rule.field_order.contains(QLatin1String(exif_field::created));
    rule.include_modified = rule.field_order.contains(QLatin1String(exif_field::modified));
    rule.include_custom = rule.field_order.contains(QLatin1String(exif_field::custom));
    rule.custom_name = rule.include_custom ? exif_custom_name_edit->text() : QString();
}

void ExifRulesTab::read_exif(const ExifRule& rule)
{
    chk_exif->setChecked(rule.enabled);
    // Only ".jpg" and ".tiff" are tested, so a list holding just ".jpeg" or just ".tif" leaves its
    // box unchecked.
    chk_jpg->setChecked(rule.supported_extensions.contains(QStringLiteral(".jpg")));
    chk_png->setChecked(rule.supported_extensions.contains(QStringLiteral(".png")));
    chk_tiff->setChecked(rule.supported_extensions.contains(QStringLiteral(".tiff")));
    set_current_key(exif_date_source_combo, rule.date_source);
    set_current_key(exif_separator_combo, rule.separator);
    show_format(exif_date_format_combo, exif_date_format_edit, rule.date_format);
    show_format(exif_time_format_combo, exif_time_format_edit, rule.time_format);

    // The list is rebuilt in the rule's order without removing duplicates; the explicit refresh at
    // the end also covers an empty order.
    exif_selected_list->clear();
    for (const QString& code : rule.field_order) {
        exif_selected_list->addItem(field_item(code));
    }
    exif_custom_name_edit->setText(rule.custom_name);
    _update_exif_preview();
}

void ExifRulesTab::show_format(QComboBox* combo, QLineEdit* edit, const QString& format)
{
    // A format without a preset shows as "自定义..." (the item without a key) with the format in the
    // edit; the handlers are kept out so that the edit does not take the focus.
    const int preset = combo->findData(format);
    // findData matches the format against the preset keys; with no match the last index, the
    // custom entry, is used. Example: "%d.%m.%Y" matches no date preset, so the custom entry shows
    // with that text in a visible edit.
    const int index = preset >= 0 ? preset : combo->count() - 1;
    {
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
    }
    // The edit is shown only for the custom entry, but its text is set in every case so write_exif
    // reads the format back unchanged.
    edit->setVisible(combo->itemData(index).isNull());
    edit->setText(format);
}
