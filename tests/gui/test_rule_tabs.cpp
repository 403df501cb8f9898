/*
 * Tests the three rule tabs of the main window and how their controls are copied into the
 * session's RenameRules. Each test builds a WindowFixture, finds controls by object name, and sets
 * them as a user would through set_control or change_control. It then calls update_rules_from_ui
 * and reads a rule with rule_field by a dotted path such as "delete.char_count". Other slots check
 * which controls enable or show others, that combos write their item data rather than their
 * position, that every control arms preview_timer, and the sample line of the EXIF tab.
 */
#include "rule_fields.h"
#include "ui/advanced_rules_tab.h"
#include "ui/basic_rules_tab.h"
#include "ui/exif_rules_tab.h"
#include "window_fixture.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QtTest>

namespace {

/// Sets a control's value as the user would: check state, text, number or option index.
bool set_control(QWidget* control, const QVariant& value)
{
    // Returns false for any other widget type, so form_copy fails at once when a named control is
    // of an unexpected type.
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        box->setChecked(value.toBool());
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(value.toString());
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        spin->setValue(value.toInt());
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setCurrentIndex(value.toInt());
    } else {
        return false;
    }
    return true;
}

/// Changes a control's value to some other value.
void change_control(QWidget* control)
{
    // Gives a different value for each type: toggles a box, appends a character, moves a spin box
    // up one or down one at its maximum (10 of max 10 becomes 9), and steps a combo to the next
    // index, wrapping (index 2 of 3 becomes 0).
    if (auto* box = qobject_cast<QCheckBox*>(control)) {
        box->toggle();
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(edit->text() + QStringLiteral("变"));
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        spin->setValue(spin->value() < spin->maximum() ? spin->value() + 1 : spin->value() - 1);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
    }
}

QStringList list_texts(const QListWidget* list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row) {
        texts.append(list->item(row)->text());
    }
    return texts;
}

} // namespace

class TestRuleTabs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tab_titles_and_pages();
    void form_copy_data();
    void form_copy();
    void form_defaults_data();
    void form_defaults();
    void every_control_schedules_a_preview();
    void new_name_enabling();
    void delete_type_visibility_data();
    void delete_type_visibility();
    void time_format_follows_last_box();
    void combo_keys_not_places_data();
    void combo_keys_not_places();
    void exif_field_list();
    void exif_sample_data();
    void exif_sample();
    void exif_custom_format_edit();
    void exif_custom_name_only_when_selected();
};

void TestRuleTabs::tab_titles_and_pages()
{
    WindowFixture f;
    QTabWidget* tabs = part<QTabWidget>(&*f.window, "rules_tabs");
    QCOMPARE(tabs->count(), 4);
    // The first three pages are the rule tab widgets themselves; the fourth is only checked by its
    // title.
    QCOMPARE(tabs->widget(0), static_cast<QWidget*>(part<BasicRulesTab>(&*f.window, "basic_rules_tab")));
    QCOMPARE(tabs->widget(1), static_cast<QWidget*>(part<AdvancedRulesTab>(&*f.window, "advanced_rules_tab")));
    QCOMPARE(tabs->widget(2), static_cast<QWidget*>(part<ExifRulesTab>(&*f.window, "exif_rules_tab")));
    QCOMPARE(tabs->tabText(3), QStringLiteral("Excel导入"));
    // part and f.find must find the same warning label.
    QCOMPARE(part<QLabel>(&*f.window, "exif_duplicate_warning"), f.find<QLabel>("exif_duplicate_warning"));
}

// Each row names a control, the value to set, the dotted rule field, and the value expected there.
// Combo rows give an index and expect the key string that option writes, e.g. num_type_combo at 1
// writes "letter".
void TestRuleTabs::form_copy_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");

    const auto row = [](const char* name, const char* control, const QVariant& value, const char* field,
                        const QVariant& expected) {
        QTest::newRow(name) << QString::fromLatin1(control) << value << QString::fromLatin1(field) << expected;
    };
    // Basic tab.
    row("新文件名启用", "chk_new_name", true, "new_name.enabled", true);
    // The text is copied even while the new-name box is off and the edit is disabled.
    row("新文件名文本(禁用时也复制)", "new_name_edit", QStringLiteral("旅行 "), "new_name.new_name_text",
        QStringLiteral("旅行 "));
    row("编号关闭", "chk_use_numbering", false, "new_name.use_numbering", false);
    row("编号类型字母", "num_type_combo", 1, "new_name.numbering_type", QStringLiteral("letter"));
    row("编号类型随机", "num_type_combo", 2, "new_name.numbering_type", QStringLiteral("random"));
    row("编号方向递减", "num_direction_combo", 1, "new_name.number_direction", QStringLiteral("desc"));
    row("起始值", "num_start_spin", 99999, "new_name.number_start", 99999);
    row("步长", "num_step_spin", 7, "new_name.number_step", 7);
    row("位数", "num_padding_spin", 10, "new_name.number_padding", 10);
    // Spaces around the separator are kept, not trimmed.
    row("编号分隔符不裁剪", "num_separator_edit", QStringLiteral(" - "), "new_name.number_separator",
        QStringLiteral(" - "));
    row("编号在后", "num_position_combo", 0, "new_name.number_position", QStringLiteral("end"));
    row("编号在前", "num_position_combo", 1, "new_name.number_position", QStringLiteral("start"));
    row("替换启用", "chk_replace", true, "replace.enabled", true);
    row("查找文本", "txt_find", QStringLiteral("第一"), "replace.find_text", QStringLiteral("第一"));
    row("替换为", "txt_replace", QStringLiteral("第1"), "replace.replace_text", QStringLiteral("第1"));
    row("区分大小写", "chk_case_sensitive", true, "replace.case_sensitive", true);
    row("全词匹配", "chk_whole_word", true, "replace.whole_word", true);
    row("正则", "chk_use_regex", true, "replace.use_regex", true);
    row("前后缀启用", "chk_prefix_suffix", true, "prefix_suffix.enabled", true);
    row("前缀", "txt_prefix", QStringLiteral("前_"), "prefix_suffix.prefix", QStringLiteral("前_"));
    row("后缀", "txt_suffix", QStringLiteral("_后"), "prefix_suffix.suffix", QStringLiteral("_后"));
    row("加在文件名前", "prefix_position_combo", 0, "prefix_suffix.position", QStringLiteral("before_name"));
    row("加在扩展名前", "prefix_position_combo", 1, "prefix_suffix.position", QStringLiteral("after_name"));
    row("删除启用", "chk_delete", true, "delete.enabled", true);
    row("删除指定位置", "delete_type_combo", 1, "delete.delete_type", QStringLiteral("position"));
    row("删除空白字符", "delete_type_combo", 2, "delete.delete_type", QStringLiteral("whitespace"));
    row("删除所有英文", "delete_type_combo", 3, "delete.delete_type", QStringLiteral("english"));
    row("删除所有数字", "delete_type_combo", 4, "delete.delete_type", QStringLiteral("numbers"));
    row("删除所有字母", "delete_type_combo", 5, "delete.delete_type", QStringLiteral("letters"));
    row("删除所有中文", "delete_type_combo", 6, "delete.delete_type", QStringLiteral("chinese"));
    row("删除括号及内容", "delete_type_combo", 7, "delete.delete_type", QStringLiteral("brackets"));
    row("删除扩展名", "delete_type_combo", 8, "delete.delete_type", QStringLiteral("extension"));
    row("删除文本", "txt_delete_text", QStringLiteral("（副本）"), "delete.delete_text", QStringLiteral("（副本）"));
    // The start position is copied even while the position spins are hidden for the text delete
    // type.
    row("删除起点(隐藏时也复制)", "spin_delete_start", 4, "delete.start_position", 4);
    row("删除个数", "spin_delete_count", 9999, "delete.char_count", 9999);
    row("不保留扩展名", "chk_keep_extension", false, "delete.keep_extension", false);
    row("大小写启用", "chk_case", true, "case.enabled", true);
    row("全部小写", "case_type_combo", 1, "case.case_type", QStringLiteral("lower"));
    row("首字母大写", "case_type_combo", 2, "case.case_type", QStringLiteral("title"));
    row("驼峰命名", "case_type_combo", 3, "case.case_type", QStringLiteral("camel"));
    row("中文数字启用", "chk_chinese_number", true, "chinese_number.enabled", true);
    // Advanced tab.
    row("文件编号启用", "chk_numbering", true, "numbering.enabled", true);
    // Negative and zero spin values pass into the rule unchanged.
    row("起始数字为负", "spin_start_number", -9999, "numbering.start_number", -9999);
    row("步长为零", "spin_step", 0, "numbering.step", 0);
    row("步长为负", "spin_step", -999, "numbering.step", -999);
    row("编号位数", "spin_padding", 1, "numbering.padding", 1);
    row("编号分隔符为空", "txt_number_separator", QString(), "numbering.separator", QString());
    row("编号在文件名后", "number_position_combo", 1, "numbering.position", QStringLiteral("after_name"));
    row("日期时间启用", "chk_datetime", true, "datetime.enabled", true);
    row("时间来源修改", "datetime_source_combo", 1, "datetime.time_source", QStringLiteral("modified"));
    row("时间来源访问", "datetime_source_combo", 2, "datetime.time_source", QStringLiteral("accessed"));
    row("日期格式", "date_format_edit", QStringLiteral("%Y年%m月"), "datetime.date_format", QStringLiteral("%Y年%m月"));
    row("包含时间", "chk_include_time", true, "datetime.include_time", true);
    // The time format is copied even while its edit is disabled.
    row("时间格式(禁用时也复制)", "time_format_edit", QStringLiteral("%H时"), "datetime.time_format",
        QStringLiteral("%H时"));
    row("日期在文件名后", "datetime_position_combo", 1, "datetime.position", QStringLiteral("after_name"));
    row("日期分隔符", "txt_datetime_separator", QStringLiteral("~"), "datetime.separator", QStringLiteral("~"));
    row("字符清理启用", "chk_char_clean", true, "char_clean.enabled", true);
    row("不移除非法字符", "chk_remove_illegal", false, "char_clean.remove_illegal", false);
    row("非法字符替换为空", "txt_illegal_replacement", QString(), "char_clean.illegal_char_replacement", QString());
    row("不规范空格", "chk_normalize_spaces", false, "char_clean.normalize_spaces", false);
    row("不规范符号", "chk_normalize_dashes", false, "char_clean.normalize_dashes", false);
    row("内容交换启用", "chk_swap", true, "swap.enabled", true);
    row("交换分割符为空", "txt_swap_separator", QString(), "swap.separator", QString());
    row("非严格模式", "chk_swap_strict", false, "swap.strict_mode", false);
    // EXIF tab.
    row("EXIF启用", "chk_exif", true, "exif.enabled", true);
    row("日期来源文件创建", "exif_date_source_combo", 1, "exif.date_source", QStringLiteral("created"));
    row("日期来源文件修改", "exif_date_source_combo", 2, "exif.date_source", QStringLiteral("modified"));
    row("分隔符连字符", "exif_separator_combo", 1, "exif.separator", QStringLiteral("-"));
    row("分隔符空格", "exif_separator_combo", 2, "exif.separator", QStringLiteral(" "));
    row("分隔符点号", "exif_separator_combo", 3, "exif.separator", QStringLiteral("."));
    // Index 4 writes an empty separator.
    row("无分隔符", "exif_separator_combo", 4, "exif.separator", QString());
    row("日期预设带横线", "exif_date_format_combo", 1, "exif.date_format", QStringLiteral("%Y-%m-%d"));
    row("日期预设中文", "exif_date_format_combo", 2, "exif.date_format", QStringLiteral("%Y年%m月%d日"));
    row("日期预设到秒", "exif_date_format_combo", 3, "exif.date_format", QStringLiteral("%Y%m%d%H%M%S"));
    // A cleared date-format edit writes an empty date_format, although it is hidden while a preset
    // is chosen.
    row("隐藏的日期格式框为空", "exif_date_format_edit", QString(), "exif.date_format", QString());
    row("时间预设中文", "exif_time_format_combo", 2, "exif.time_format", QStringLiteral("%H时%M分%S秒"));
    row("时间格式框", "exif_time_format_edit", QStringLiteral("%H:%M"), "exif.time_format", QStringLiteral("%H:%M"));
    // Unticking a type removes all of its extensions: JPG drops both .jpg and .jpeg, TIFF both
    // .tiff and .tif.
    row("不读JPG", "chk_jpg", false, "exif.supported_extensions",
        QStringList{QStringLiteral(".png"), QStringLiteral(".tiff"), QStringLiteral(".tif")});
    row("不读PNG", "chk_png", false, "exif.supported_extensions",
        QStringList{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".tiff"), QStringLiteral(".tif")});
    row("不读TIFF", "chk_tiff", false, "exif.supported_extensions",
        QStringList{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png")});
}

// A new window for each row, so every row starts from the form's defaults.
void TestRuleTabs::form_copy()
{
    QFETCH(QString, control);
    QFETCH(QVariant, value);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);

    WindowFixture f;
    // Looked up with findChild by object name, so the control column must match a widget name.
    QWidget* widget = f.window->findChild<QWidget*>(control);
    QVERIFY2(widget, qPrintable(control));
    QVERIFY(set_control(widget, value));
    f.window->update_rules_from_ui();
    QCOMPARE(rule_field(f.window->session().rules(), field), expected);
}

// differs_from_record marks fields where the form's starting value differs from a
// default-constructed RenameRules.
void TestRuleTabs::form_defaults_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<bool>("differs_from_record");

    const auto row = [](const char* field, const QVariant& expected, bool differs = false) {
        QTest::newRow(field) << QString::fromLatin1(field) << expected << differs;
    };
    row("replace.case_sensitive", false, true);
    row("new_name.use_numbering", true, true);
    row("delete.char_count", 1, true);
    row("datetime.time_source", QStringLiteral("created"), true);
    row("replace.enabled", false);
    row("new_name.enabled", false);
    row("new_name.numbering_type", QStringLiteral("digital"));
    row("new_name.number_position", QStringLiteral("end"));
    row("new_name.number_padding", 3);
    row("prefix_suffix.position", QStringLiteral("before_name"));
    row("delete.delete_type", QStringLiteral("text"));
    row("delete.keep_extension", true);
    row("case.case_type", QStringLiteral("upper"));
    row("numbering.start_number", 1);
    row("numbering.position", QStringLiteral("before_name"));
    row("datetime.date_format", QStringLiteral("%Y%m%d"));
    row("datetime.time_format", QStringLiteral("%H%M%S"));
    row("datetime.include_time", false);
    row("char_clean.illegal_char_replacement", QStringLiteral("_"));
    row("swap.separator", QStringLiteral("--"));
    row("swap.strict_mode", true);
    row("exif.field_order", QStringList{QStringLiteral("date"), QStringLiteral("original")});
    row("exif.supported_extensions",
        QStringList{QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"), QStringLiteral(".tiff"),
                    QStringLiteral(".tif")});
    row("exif.date_source", QStringLiteral("exif"));
    row("exif.separator", QStringLiteral("_"));
    row("exif.date_format", QStringLiteral("%Y%m%d"));
    row("exif.include_custom", false);
    row("exif.custom_name", QString());
}

// Before the form is copied, the session holds the record defaults; after update_rules_from_ui it
// holds the form's values. The last check keeps the differs flag true to both, e.g.
// delete.char_count is 1 from the form but something else in a plain RenameRules.
void TestRuleTabs::form_defaults()
{
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    QFETCH(bool, differs_from_record);

    WindowFixture f;
    const RenameRules record_defaults;
    QCOMPARE(rule_field(f.window->session().rules(), field), rule_field(record_defaults, field));
    f.window->update_rules_from_ui();
    QCOMPARE(rule_field(f.window->session().rules(), field), expected);
    QCOMPARE(rule_field(record_defaults, field) != expected, differs_from_record);
}

// Collects every box, edit, spin box and combo on the three rule tabs and checks that changing
// each one arms preview_timer.
void TestRuleTabs::every_control_schedules_a_preview()
{
    WindowFixture f;
    QList<QWidget*> controls;
    for (QWidget* tab : {static_cast<QWidget*>(part<BasicRulesTab>(&*f.window, "basic_rules_tab")),
                         static_cast<QWidget*>(part<AdvancedRulesTab>(&*f.window, "advanced_rules_tab")),
                         static_cast<QWidget*>(part<ExifRulesTab>(&*f.window, "exif_rules_tab"))}) {
        const QList<QWidget*> children = tab->findChildren<QWidget*>();
        for (QWidget* child : children) {
            // Line edits inside spin boxes and combos are parts of those widgets, not controls of
            // their own, so they are skipped.
            const bool inner_edit =
                qobject_cast<QLineEdit*>(child) &&
                (qobject_cast<QAbstractSpinBox*>(child->parent()) || qobject_cast<QComboBox*>(child->parent()));
            if (!inner_edit && (qobject_cast<QCheckBox*>(child) || qobject_cast<QLineEdit*>(child) ||
                                qobject_cast<QSpinBox*>(child) || qobject_cast<QComboBox*>(child))) {
                controls.append(child);
            }
        }
    }
    // At least 60 controls must be found, so a lookup that quietly finds too few fails here.
    QVERIFY(controls.size() >= 60);
    for (QWidget* control : controls) {
        // The timer is stopped before each change, so isActive afterwards shows that this very
        // change armed it.
        part<QTimer>(&*f.window, "preview_timer")->stop();
        change_control(control);
        QVERIFY2(part<QTimer>(&*f.window, "preview_timer")->isActive(), qPrintable(control->objectName()));
    }
    part<QTimer>(&*f.window, "preview_timer")->stop();
    // Adding a field to the selected EXIF list counts as a change too, and the rules take it at
    // once without update_rules_from_ui.
    part<ExifRulesTab>(&*f.window, "exif_rules_tab")
        ->exif_selected_list->addItem(ExifRulesTab::field_item(QStringLiteral("camera")));
    QVERIFY(part<QTimer>(&*f.window, "preview_timer")->isActive());
    // The notification copies the form at once; the preview follows later.
    QCOMPARE(f.window->session().rules().exif.field_order.last(), QStringLiteral("camera"));
}

void TestRuleTabs::new_name_enabling()
{
    WindowFixture f;
    BasicRulesTab* tab = part<BasicRulesTab>(&*f.window, "basic_rules_tab");
    // All seven numbering controls share one enabled state.
    const QList<QWidget*> numbering = {tab->num_type_combo,    tab->num_direction_combo, tab->num_start_spin,
                                       tab->num_step_spin,     tab->num_padding_spin,    tab->num_separator_edit,
                                       tab->num_position_combo};
    QVERIFY(!tab->new_name_edit->isEnabled());
    QVERIFY(!tab->new_name_numbering_box->isEnabled());
    tab->chk_new_name->setChecked(true);
    QVERIFY(tab->new_name_edit->isEnabled());
    QVERIFY(tab->new_name_numbering_box->isEnabled());
    for (QWidget* control : numbering) {
        QVERIFY(control->isEnabled());
    }

    // With numbering off, each numbering control is disabled, while the seven labels in the box
    // stay enabled.
    tab->chk_use_numbering->setChecked(false);
    for (QWidget* control : numbering) {
        QVERIFY2(!control->isEnabled(), qPrintable(control->objectName()));
    }
    const QList<QLabel*> labels = tab->new_name_numbering_box->findChildren<QLabel*>();
    QCOMPARE(labels.size(), 7);
    for (QLabel* label : labels) {
        QVERIFY(label->isEnabled());
    }
    // Turning the new name off and on again keeps numbering disabled, because its box is still
    // off; only that box itself is enabled again.
    tab->chk_new_name->setChecked(false);
    tab->chk_new_name->setChecked(true);
    for (QWidget* control : numbering) {
        QVERIFY(!control->isEnabled());
    }
    QVERIFY(tab->chk_use_numbering->isEnabled());
}

void TestRuleTabs::delete_type_visibility_data()
{
    // Index 0 shows only the text edit, index 1 shows only the start and count spins, and other
    // types such as 2 and 8 show neither.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("text_shown");
    QTest::addColumn<bool>("spins_shown");
    QTest::newRow("删除指定文本") << 0 << true << false;
    QTest::newRow("删除指定位置") << 1 << false << true;
    QTest::newRow("删除空白字符") << 2 << false << false;
    QTest::newRow("删除扩展名") << 8 << false << false;
}

void TestRuleTabs::delete_type_visibility()
{
    QFETCH(int, index);
    QFETCH(bool, text_shown);
    QFETCH(bool, spins_shown);

    WindowFixture f;
    BasicRulesTab* tab = part<BasicRulesTab>(&*f.window, "basic_rules_tab");
    // Start from another option so that every row goes through a change.
    tab->delete_type_combo->setCurrentIndex(index == 1 ? 0 : 1);
    tab->delete_type_combo->setCurrentIndex(index);
    QCOMPARE(!tab->txt_delete_text->isHidden(), text_shown);
    QCOMPARE(!tab->spin_delete_start->isHidden(), spins_shown);
    QCOMPARE(!tab->spin_delete_count->isHidden(), spins_shown);
    // Only the input fields hide; every label on the tab stays visible.
    const QList<QLabel*> labels = tab->findChildren<QLabel*>();
    for (QLabel* label : labels) {
        QVERIFY2(!label->isHidden(), qPrintable(label->text()));
    }
}

// The time format edit follows whichever of the two boxes changed last, taking that box's state.
// Ticking datetime enables it while include_time is off; unticking datetime disables it; toggling
// include_time enables it again with datetime still off.
void TestRuleTabs::time_format_follows_last_box()
{
    WindowFixture f;
    AdvancedRulesTab* tab = part<AdvancedRulesTab>(&*f.window, "advanced_rules_tab");
    QVERIFY(!tab->time_format_edit->isEnabled());
    tab->chk_datetime->setChecked(true);
    QVERIFY(tab->time_format_edit->isEnabled());
    tab->chk_include_time->setChecked(true);
    tab->chk_datetime->setChecked(false);
    QVERIFY(!tab->time_format_edit->isEnabled());
    QVERIFY(tab->chk_include_time->isChecked());
    tab->chk_include_time->setChecked(false);
    tab->chk_include_time->setChecked(true);
    QVERIFY(tab->time_format_edit->isEnabled());
}

void TestRuleTabs::combo_keys_not_places_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("key");

    const auto row = [](const char* control, const char* field, const char* key) {
        // Row names join the control and key, e.g. "delete_type_combo=brackets", because one
        // control can appear in several rows.
        QTest::addRow("%s=%s", control, key)
            << QString::fromLatin1(control) << QString::fromLatin1(field) << QString::fromLatin1(key);
    };
    row("num_type_combo", "new_name.numbering_type", "random");
    row("num_direction_combo", "new_name.number_direction", "desc");
    row("num_position_combo", "new_name.number_position", "start");
    row("prefix_position_combo", "prefix_suffix.position", "after_name");
    row("delete_type_combo", "delete.delete_type", "text");
    row("delete_type_combo", "delete.delete_type", "brackets");
    row("case_type_combo", "case.case_type", "upper");
    row("case_type_combo", "case.case_type", "camel");
    row("number_position_combo", "numbering.position", "before_name");
    row("datetime_source_combo", "datetime.time_source", "accessed");
    row("datetime_position_combo", "datetime.position", "after_name");
    row("exif_date_source_combo", "exif.date_source", "exif");
    row("exif_date_source_combo", "exif.date_source", "modified");
    row("exif_separator_combo", "exif.separator", "-");
    row("exif_date_format_combo", "exif.date_format", "%Y-%m-%d");
    row("exif_time_format_combo", "exif.time_format", "%H-%M-%S");
}

// Reverses the combo's items and relabels each one, keeping its data, then picks the option by
// key. The rule must still receive that key, so the form reads a combo's item data, not its index
// or label.
void TestRuleTabs::combo_keys_not_places()
{
    QFETCH(QString, control);
    QFETCH(QString, field);
    QFETCH(QString, key);

    WindowFixture f;
    auto* combo = f.find<QComboBox>(qPrintable(control));
    QVERIFY(combo);
    // Reverse the items and reword every label: what a choice writes must not change.
    QList<QPair<QString, QVariant>> items;
    for (int i = 0; i < combo->count(); ++i) {
        // prepend reverses the order while each item keeps its original data.
        items.prepend({QStringLiteral("改写 %1").arg(i), combo->itemData(i)});
    }
    combo->clear();
    for (const auto& item : items) {
        combo->addItem(item.first, item.second);
    }
    const int index = combo->findData(key);
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
    f.window->update_rules_from_ui();
    QCOMPARE(rule_field(f.window->session().rules(), field).toString(), key);
    // The delete type also shows or hides the text edit by key, not by index.
    if (control == QLatin1String("delete_type_combo")) {
        QCOMPARE(!part<BasicRulesTab>(&*f.window, "basic_rules_tab")->txt_delete_text->isHidden(),
                 key == QLatin1String("text"));
    }
}

void TestRuleTabs::exif_field_list()
{
    WindowFixture f;
    ExifRulesTab* tab = part<ExifRulesTab>(&*f.window, "exif_rules_tab");
    // List items read "key|label"; all seven fields are offered, and date and original are
    // selected at start.
    QCOMPARE(list_texts(tab->exif_available_list),
             (QStringList{QStringLiteral("date|拍摄日期"), QStringLiteral("time|拍摄时间"),
                          QStringLiteral("camera|相机型号"), QStringLiteral("original|原文件名"),
                          QStringLiteral("created|创建日期"), QStringLiteral("modified|修改日期"),
                          QStringLiteral("custom|自定义名称")}));
    QCOMPARE(list_texts(tab->exif_selected_list),
             (QStringList{QStringLiteral("date|拍摄日期"), QStringLiteral("original|原文件名")}));
    // The sample is built from fixed sample values for each field, joined by the separator.
    QCOMPARE(tab->exif_preview_label->text(), QStringLiteral("示例: 20260301_原文件名"));

    // Without a current item nothing is added; an already chosen field is not added twice.
    tab->btn_add_field->click();
    QCOMPARE(tab->exif_selected_list->count(), 2);
    tab->exif_available_list->setCurrentRow(0);
    tab->btn_add_field->click();
    QCOMPARE(tab->exif_selected_list->count(), 2);
    // Adding camera leaves the available list at 7: the field is copied into the selected list,
    // not moved out of the offered one.
    tab->exif_available_list->setCurrentRow(2);
    tab->btn_add_field->click();
    QCOMPARE(tab->exif_available_list->count(), 7);
    QCOMPARE(tab->exif_selected_list->item(2)->text(), QStringLiteral("camera|相机型号"));
    QCOMPARE(tab->exif_preview_label->text(), QStringLiteral("示例: 20260301_原文件名_Canon"));

    // Removing date leaves original and camera, in the selected order, and each include flag
    // follows the list.
    tab->exif_selected_list->setCurrentRow(0);
    tab->btn_remove_field->click();
    f.window->update_rules_from_ui();
    const ExifRule& rule = f.window->session().rules().exif;
    QCOMPARE(rule.field_order, (QStringList{QStringLiteral("original"), QStringLiteral("camera")}));
    QVERIFY(!rule.include_date);
    QVERIFY(rule.include_camera);
    QVERIFY(rule.include_original);

    // An empty selection shows a prompt instead of a sample, and removing from an empty list
    // changes nothing.
    tab->exif_selected_list->clear();
    tab->_update_exif_preview();
    QCOMPARE(tab->exif_preview_label->text(), QStringLiteral("示例: 请选择至少一个字段"));
    tab->btn_remove_field->click(); // nothing left to remove
    f.window->update_rules_from_ui();
    QVERIFY(f.window->session().rules().exif.field_order.isEmpty());
}

void TestRuleTabs::exif_sample_data()
{
    // Options are combo indexes. Separator 0 keeps the default "_", and 1 to 4 give "-", space,
    // "." and none, as form_copy_data records.
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<int>("date_option");
    QTest::addColumn<int>("time_option");
    QTest::addColumn<int>("separator_option");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<QString>("expected");

    const QStringList initial = {QStringLiteral("date|拍摄日期"), QStringLiteral("original|原文件名")};
    QTest::newRow("年月日中文") << initial << 2 << 0 << 0 << QString()
                                << QStringLiteral("示例: 2026年03月01日_原文件名");
    QTest::newRow("日期到秒") << initial << 3 << 0 << 0 << QString() << QStringLiteral("示例: 20260301000000_原文件名");
    QTest::newRow("无分隔符") << initial << 0 << 0 << 4 << QString() << QStringLiteral("示例: 20260301原文件名");
    QTest::newRow("日期时间相机连字符") << QStringList{QStringLiteral("date|拍摄日期"), QStringLiteral("time|拍摄时间"),
                                                       QStringLiteral("camera|相机型号")}
                                        << 0 << 0 << 1 << QString() << QStringLiteral("示例: 20260301-120330-Canon");
    QTest::newRow("时间中文空格") << QStringList{QStringLiteral("time|拍摄时间"), QStringLiteral("modified|修改日期")}
                                  << 1 << 2 << 2 << QString() << QStringLiteral("示例: 12时03分30秒 2026-03-01");
    // An empty custom name shows the field's label in the sample.
    QTest::newRow("自定义为空显示占位") << QStringList{QStringLiteral("custom|自定义名称")} << 0 << 0 << 3 << QString()
                                        << QStringLiteral("示例: 自定义名称");
    QTest::newRow("自定义文本") << QStringList{QStringLiteral("custom|自定义名称"), QStringLiteral("created|创建日期")}
                                << 0 << 1 << 0 << QStringLiteral("旅行") << QStringLiteral("示例: 旅行_20260301");
}

void TestRuleTabs::exif_sample()
{
    QFETCH(QStringList, fields);
    QFETCH(int, date_option);
    QFETCH(int, time_option);
    QFETCH(int, separator_option);
    QFETCH(QString, custom);
    QFETCH(QString, expected);

    WindowFixture f;
    ExifRulesTab* tab = part<ExifRulesTab>(&*f.window, "exif_rules_tab");
    tab->exif_selected_list->clear();
    for (const QString& field : fields) {
        // Each field item is rebuilt from the key before "|".
        tab->exif_selected_list->addItem(ExifRulesTab::field_item(field.section(QLatin1Char('|'), 0, 0)));
    }
    tab->exif_date_format_combo->setCurrentIndex(date_option);
    tab->exif_time_format_combo->setCurrentIndex(time_option);
    tab->exif_custom_name_edit->setText(custom);
    tab->exif_separator_combo->setCurrentIndex(separator_option);
    // The sample is refreshed after all settings are in place, so the order of the settings above
    // does not matter.
    tab->_update_exif_preview();
    QCOMPARE(tab->exif_preview_label->text(), expected);
}

void TestRuleTabs::exif_custom_format_edit()
{
    WindowFixture f;
    ExifRulesTab* tab = part<ExifRulesTab>(&*f.window, "exif_rules_tab");
    // A preset hides the format edit, and index 4 shows it.
    tab->exif_date_format_combo->setCurrentIndex(1);
    QVERIFY(tab->exif_date_format_edit->isHidden());
    tab->exif_date_format_combo->setCurrentIndex(4);
    QVERIFY(!tab->exif_date_format_edit->isHidden());
    // When shown, the edit holds the format of the preset chosen before, index 1.
    QCOMPARE(tab->exif_date_format_edit->text(), QStringLiteral("%Y-%m-%d"));

    // Editing the format text alone does not refresh the sample; the next separator change does,
    // and then uses the typed format.
    tab->exif_date_format_edit->setText(QStringLiteral("%d.%m.%Y"));
    QCOMPARE(tab->exif_preview_label->text(), QStringLiteral("示例: 2026-03-01_原文件名"));
    tab->exif_separator_combo->setCurrentIndex(1);
    QCOMPARE(tab->exif_preview_label->text(), QStringLiteral("示例: 01.03.2026-原文件名"));

    // An emptied edit reaches the rule as it is, while the sample uses the default format.
    tab->exif_date_format_edit->clear();
    tab->_update_exif_preview();
    QCOMPARE(tab->exif_preview_label->text(), QStringLiteral("示例: 20260301-原文件名"));
    f.window->update_rules_from_ui();
    QCOMPARE(f.window->session().rules().exif.date_format, QString());

    // Index 3 of the time combo shows its edit, and index 1 hides it while filling it with that
    // option's format.
    tab->exif_time_format_combo->setCurrentIndex(3);
    QVERIFY(!tab->exif_time_format_edit->isHidden());
    tab->exif_time_format_combo->setCurrentIndex(1);
    QVERIFY(tab->exif_time_format_edit->isHidden());
    QCOMPARE(tab->exif_time_format_edit->text(), QStringLiteral("%H-%M-%S"));
}

void TestRuleTabs::exif_custom_name_only_when_selected()
{
    WindowFixture f;
    ExifRulesTab* tab = part<ExifRulesTab>(&*f.window, "exif_rules_tab");
    // The timer is stopped first, so the check below shows that typing the custom name armed it.
    part<QTimer>(&*f.window, "preview_timer")->stop();
    tab->exif_custom_name_edit->setText(QStringLiteral("旅行"));
    QVERIFY(part<QTimer>(&*f.window, "preview_timer")->isActive());
    // While custom is not selected, the name reaches neither the rule nor include_custom.
    QCOMPARE(f.window->session().rules().exif.custom_name, QString());
    QVERIFY(!f.window->session().rules().exif.include_custom);

    // Row 6 is the custom field. Once selected, the sample and the rule both take the typed name.
    tab->exif_available_list->setCurrentRow(6);
    tab->btn_add_field->click();
    QCOMPARE(tab->exif_preview_label->text(), QStringLiteral("示例: 20260301_原文件名_旅行"));
    QCOMPARE(f.window->session().rules().exif.custom_name, QStringLiteral("旅行"));
    QVERIFY(f.window->session().rules().exif.include_custom);

    // With all three types unticked, the extension list in the rule is empty.
    tab->chk_jpg->setChecked(false);
    tab->chk_png->setChecked(false);
    tab->chk_tiff->setChecked(false);
    QVERIFY(f.window->session().rules().exif.supported_extensions.isEmpty());
}

QTEST_MAIN(TestRuleTabs)
#include "test_rule_tabs.moc"
