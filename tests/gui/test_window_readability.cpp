/*
 * Renders the main window's widgets to images and checks that states, selections, focus rings and
 * invalid-input borders stand out with enough contrast. Other tests check that the mouse wheel
 * scrolls rule pages past unfocused controls, that the window fits a given screen area, that Qt's
 * own texts are translated from a catalogue found in a list of folders, and that name cells carry
 * folder tooltips. Each test builds its own WindowFixture, and most show and activate the window
 * before reading pixels through the pixels helpers. Data-driven tests take their rows from the
 * matching _data slot. After every test, cleanup removes all installed translators, so a catalogue
 * loaded by one test cannot change the button captions another expects.
 */
#include "pixels.h"
#include "ui/advanced_rules_tab.h"
#include "ui/basic_rules_tab.h"
#include "ui/exif_rules_tab.h"
#include "ui/file_panel.h"
#include "ui/file_table_model.h"
#include "ui/qt_translation.h"
#include "window_fixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabWidget>
#include <QTranslator>
#include <QtTest>

namespace {

// The exact colour the focus ring must have on ordinary controls; tests compare it through name(),
// which gives #rrggbb and so ignores alpha.
const QColor kFocusRing(0x25, 0x63, 0xEB);
// The left-edge colour expected on a line edit whose "invalid" property is set.
const QColor kInvalid(0xDC, 0x26, 0x26);

// Keyboard focus and the window's focused look depend on it being the active window, so tests call
// this before painting or moving focus.
void show_active(MainWindow& window)
{
    window.show();
    window.activateWindow();
    // A failed QVERIFY here records the failure and returns from this helper only; the calling
    // test goes on.
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

/// The colour in the middle of a widget's left edge, where its border (or focus ring) lies.
QColor left_edge(QWidget* widget)
{
    // Lets pending focus, style and property updates reach the widget before it is painted, so the
    // sampled pixel reflects the latest state.
    QApplication::processEvents();
    // Column 0 at half the height; for a widget 30 px high this samples pixel (0, 15).
    return QColor(pixels::paint(widget).pixel(0, widget->height() / 2));
}

// Sends one synthetic wheel event straight to the widget's centre, with the vertical angle delta
// given (-120 is one notch downward).
void wheel(QWidget* widget, int delta)
{
    const QPoint at = widget->rect().center();
    QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Delivered synchronously. If the widget ignores the event, QApplication passes it up to the
    // parents, which is how the enclosing scroll area can scroll instead.
    QApplication::sendEvent(widget, &event);
}

/// The scroll area that a rule tab is, and the index of its page.
QScrollArea* page_of(MainWindow& window, QWidget* control, int& index)
{
    // Climbs from the control towards the window until an ancestor is a page of rules_tabs.
    // indexOf gives -1 for every non-page, so index ends at -1 when no page is found.
    for (QWidget* w = control; w; w = w->parentWidget()) {
        index = part<QTabWidget>(&window, "rules_tabs")->indexOf(w);
        if (index >= 0) {
            // Null when the page found is not a QScrollArea, which the caller treats as a failure.
            return qobject_cast<QScrollArea*>(w);
        }
    }
    return nullptr;
}

} // namespace

// QtTest runs the private slots in declaration order, calling cleanup after each, and runs every
// data-driven test once per row of its _data slot.
class TestWindowReadability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void select_all_shows_its_state();
    void chosen_exif_field_is_legible();
    void highlighted_dropdown_entry_is_legible();
    void focus_shows_a_ring_data();
    void focus_shows_a_ring();
    void wheel_scrolls_past_unfocused_controls_data();
    void wheel_scrolls_past_unfocused_controls();
    void wheel_changes_a_focused_control();
    void window_fits_the_screen_data();
    void window_fits_the_screen();
    void qt_dialogs_speak_chinese();
    void qt_catalogue_found_beside_the_program();
    void missing_qt_catalogue_keeps_english();
    void name_cells_tell_the_folder();
    void bad_pattern_is_shown();
};

// Removes and deletes every QTranslator owned by the application, so Chinese captions installed by
// the translation tests do not leak into later tests.
void TestWindowReadability::cleanup()
{
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        translator->deleteLater();
    }
    // deleteLater only posts the deletion; sending the deferred deletes now destroys the
    // translators before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Select All is a checkable button that starts checked. Its fill must change visibly when
// unchecked, and its caption must stay legible in both states.
void TestWindowReadability::select_all_shows_its_state()
{
    WindowFixture f;
    show_active(*f.window);
    QPushButton* button = f.find<QPushButton>("btn_select_all");
    QVERIFY(button && button->isChecked());
    // Shrinks the button rectangle by 4 px on each side, so border and focus ring pixels do not
    // count as background. A 100×30 button gives the area (4,4) 92×22.
    const QRect inside = button->rect().adjusted(4, 4, -4, -4);
    const QImage checked = pixels::paint(button);
    button->setChecked(false);
    const QImage unchecked = pixels::paint(button);

    const QColor on = pixels::background(checked, inside);
    const QColor off = pixels::background(unchecked, inside);
    // The two fills must differ by a contrast ratio above 1.15; the message names both colours
    // when they do not.
    QVERIFY2(pixels::contrast(on, off) > 1.15, qPrintable(on.name() + QStringLiteral(" vs ") + off.name()));
    QVERIFY(pixels::text_contrast(checked, inside) >= 4.5);
    QVERIFY(pixels::text_contrast(unchecked, inside) >= 4.5);
}

void TestWindowReadability::chosen_exif_field_is_legible()
{
    WindowFixture f;
    show_active(*f.window);
    // Brings the EXIF page to the front, so the list is visible and paints its selection.
    part<QTabWidget>(&*f.window, "rules_tabs")->setCurrentWidget(part<ExifRulesTab>(&*f.window, "exif_rules_tab"));
    QListWidget* list = f.find<QListWidget>("exif_selected_list");
    QVERIFY(list && list->count() > 0);
    list->setCurrentRow(0);
    // Lets the selection change repaint before the viewport is captured.
    QApplication::processEvents();
    // Item rectangles are in viewport coordinates, so the viewport is painted rather than the
    // whole list.
    const QRect item = list->visualItemRect(list->item(0));
    const double ratio = pixels::text_contrast(pixels::paint(list->viewport()), item);
    QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
}

void TestWindowReadability::highlighted_dropdown_entry_is_legible()
{
    WindowFixture f;
    show_active(*f.window);
    QComboBox* combo = f.find<QComboBox>("prefix_position_combo");
    // Opens the real popup and highlights its second entry, as a mouse hover or arrow key would,
    // then compares that entry with the first.
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    // The popup appears asynchronously; QTRY_VERIFY polls until it is visible or the timeout
    // passes.
    QTRY_VERIFY(view->isVisible());
    const QModelIndex entry = view->model()->index(1, 0);
    view->setCurrentIndex(entry);
    view->selectionModel()->select(entry, QItemSelectionModel::ClearAndSelect);
    QApplication::processEvents();
    const QImage painted = pixels::paint(view->viewport());
    const QRect rect = view->visualRect(entry);
    const double ratio = pixels::text_contrast(painted, rect);
    // The highlight itself shows: its background stands apart from the other entry's.
    const QColor highlighted = pixels::background(painted, rect);
    const QColor plain = pixels::background(painted, view->visualRect(view->model()->index(0, 0)));
    // Closes the popup before any check, so a failing check cannot leave it open for later tests.
    combo->hidePopup();
    QVERIFY2(ratio >= 4.5, qPrintable(QString::number(ratio)));
    // The highlight must differ from the plain entry by more than 1.1, besides its text passing
    // 4.5.
    QVERIFY2(pixels::contrast(highlighted, plain) > 1.1,
             qPrintable(highlighted.name() + QLatin1Char(' ') + plain.name()));
}

// One row per kind of control; each gives the object name of the widget whose focus ring is
// checked.
void TestWindowReadability::focus_shows_a_ring_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("按钮") << QStringLiteral("btn_refresh");
    QTest::newRow("彩色按钮") << QStringLiteral("executeButton");
    QTest::newRow("复选框") << QStringLiteral("chk_replace");
    QTest::newRow("输入框") << QStringLiteral("txt_find");
    QTest::newRow("下拉框") << QStringLiteral("file_filter_combo");
}

void TestWindowReadability::focus_shows_a_ring()
{
    QFETCH(QString, name);
    WindowFixture f;
    show_active(*f.window);
    part<QPushButton>(&*f.window, "btn_execute")->setEnabled(true);
    auto* widget = f.window->findChild<QWidget*>(name);
    QVERIFY(widget);
    // Moves focus away first and checks that the edge is not already ring-coloured, so the later
    // match proves the ring comes from focus.
    f.find<QPushButton>("btn_clear")->setFocus();
    QVERIFY(pixels::contrast(left_edge(widget), kFocusRing) > 1.5);
    // Tab as the reason gives the focus that keyboard navigation would.
    widget->setFocus(Qt::TabFocusReason);
    // Focus may arrive after an event round, so this polls until the widget has it.
    QTRY_VERIFY(widget->hasFocus());
    const QColor ring = left_edge(widget);
    if (name == QLatin1String("executeButton")) {
        // On the coloured button the ring is dark, so that it stands out from the fill.
        QVERIFY2(pixels::contrast(ring, QColor(0x10, 0xB9, 0x81)) >= 3.0, qPrintable(ring.name()));
    } else {
        // Every other row must show exactly the shared ring colour.
        QCOMPARE(ring.name(), kFocusRing.name());
    }
}

// Each row names a combo box or spin box on a rule page that must not react to the wheel while it
// lacks focus.
void TestWindowReadability::wheel_scrolls_past_unfocused_controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("前缀位置") << QStringLiteral("prefix_position_combo");
    QTest::newRow("删除字符数") << QStringLiteral("spin_delete_count");
    QTest::newRow("高级编号位置") << QStringLiteral("number_position_combo");
    QTest::newRow("EXIF分隔符") << QStringLiteral("exif_separator_combo");
}

void TestWindowReadability::wheel_scrolls_past_unfocused_controls()
{
    QFETCH(QString, name);
    WindowFixture f;
    // A window this small makes the rule pages taller than their viewport, so they can scroll; the
    // check below guards that assumption.
    f.window->resize(1000, 700);
    show_active(*f.window);
    auto* control = f.window->findChild<QWidget*>(name);
    QVERIFY(control);
    // With StrongFocus a wheel event does not give the control focus, as Qt::WheelFocus would.
    QCOMPARE(control->focusPolicy(), Qt::StrongFocus);
    int index = -1;
    QScrollArea* page = page_of(*f.window, control, index);
    QVERIFY(page);
    part<QTabWidget>(&*f.window, "rules_tabs")->setCurrentIndex(index);
    if (auto* spin = qobject_cast<QSpinBox*>(control)) {
        // A value away from the bottom of the range lets one notch down change the value, so an
        // unchanged value really shows the wheel was refused.
        spin->setValue(5);
    }
    QApplication::processEvents();
    QScrollBar* bar = page->verticalScrollBar();
    QVERIFY2(bar->maximum() > 0, "the page does not scroll at this size");
    // Starts at the top, so any scrolling shows as a value above 0.
    bar->setValue(0);
    // Focus goes to another button, so the control under the wheel is unfocused.
    f.find<QPushButton>("btn_clear")->setFocus();

    // Reads the combo's index, or the spin box's value for every other row; each row names one of
    // these two kinds.
    const auto value = [control] {
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            return combo->currentIndex();
        }
        return qobject_cast<QSpinBox*>(control)->value();
    };
    const int before = value();
    wheel(control, -120);
    // The control kept its value, the page moved down, and the wheel gave the control no focus.
    QCOMPARE(value(), before);
    QVERIFY(bar->value() > 0);
    QVERIFY(!control->hasFocus());
}

// The counterpart of the test above: once focused, the combo takes one notch down and moves to
// index 1.
void TestWindowReadability::wheel_changes_a_focused_control()
{
    WindowFixture f;
    show_active(*f.window);
    QComboBox* combo = f.find<QComboBox>("prefix_position_combo");
    combo->setFocus();
    QTRY_VERIFY(combo->hasFocus());
    wheel(combo, -120);
    QCOMPARE(combo->currentIndex(), 1);
}

// Each row gives a screen's available area and the window size fit_into must choose for it.
void TestWindowReadability::window_fits_the_screen_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    // A full HD area leaves room for the window's 1200×800 size.
    QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1040) << QSize(1200, 800);
    // On a second screen to the right, the width stays 1200 but the height is cut to the 770
    // available.
    QTest::newRow("1280x800 的第二块屏幕") << QRect(1920, 0, 1280, 770) << QSize(1200, 770);
    // An area below the window's minimum size gets exactly its own size, which the last check
    // allows only if the minimum shrinks to fit.
    QTest::newRow("比最小尺寸还小") << QRect(0, 30, 1024, 600) << QSize(1024, 600);
}

// The frame must lie inside the area, centred horizontally. For the first row QRect::center gives
// x = (0 + 1919) / 2 = 959, and for the second (1920 + 3199) / 2 = 2559.
void TestWindowReadability::window_fits_the_screen()
{
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    WindowFixture f;
    f.window->fit_into(available);
    QCOMPARE(f.window->size(), size);
    QVERIFY(available.contains(f.window->frameGeometry()));
    QCOMPARE(f.window->frameGeometry().center().x(), available.center().x());
    QVERIFY(f.window->minimumWidth() <= available.width() && f.window->minimumHeight() <= available.height());
}

void TestWindowReadability::qt_dialogs_speak_chinese()
{
    // Qt's own translations folder must come first in the folder list, and install returns the
    // folder it loaded from.
    const QString qt_folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    QCOMPARE(qt_translation::folders().value(0), qt_folder);
    QCOMPARE(qt_translation::install(*qApp, qt_translation::folders()), qt_folder);
    // The box is built after the install, so its captions are taken from the new translator.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    // A second context outside QDialogButtonBox must be translated as well.
    QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:") != QLatin1String("Look in:"));
}

void TestWindowReadability::qt_catalogue_found_beside_the_program()
{
    QTemporaryDir program;
    const QString shipped = WindowFixture::make_dir(program.path(), QStringLiteral("translations"));
    // Needs Qt's installation to carry the catalogue; without it the copy fails and so does the
    // test.
    QVERIFY(QFile::copy(
        QDir(QLibraryInfo::location(QLibraryInfo::TranslationsPath)).filePath(QStringLiteral("qtbase_zh_CN.qm")),
        QDir(shipped).filePath(QStringLiteral("qtbase_zh_CN.qm"))));
    QCOMPARE(qt_translation::install(*qApp, {program.filePath(QStringLiteral("nowhere")), shipped}), shipped);
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

// With no catalogue in any folder, install returns an empty string and captions keep Qt's English
// text. This relies on cleanup having removed earlier translators.
void TestWindowReadability::missing_qt_catalogue_keeps_english()
{
    QTemporaryDir empty;
    QCOMPARE(qt_translation::install(*qApp, {empty.path()}), QString());
    QDialogButtonBox box(QDialogButtonBox::Cancel);
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
}

// Builds a folder with one file at its top and one in a subfolder, loads the folder through the
// scripted folder chooser, and checks the tooltip of each name cell.
void TestWindowReadability::name_cells_tell_the_folder()
{
    QTemporaryDir tree;
    const QString root = WindowFixture::make_dir(tree.path(), QStringLiteral("小说"));
    WindowFixture::make_file(root, QStringLiteral("序言.txt"));
    WindowFixture::make_file(root, QStringLiteral("第二章/第一节.txt"));
    WindowFixture f;
    // The scripted prompter answers the next folder question with this path.
    f.prompter->directory_answers.enqueue(root);
    f.window->load_folder();
    QVERIFY(f.settle());

    FileTableModel* model = part<FileTableModel>(&*f.window, "file_model");
    QHash<QString, int> rows;
    // Maps each original name to its row. The names are unique here, so no row is overwritten.
    for (int row = 0; row < model->size(); ++row) {
        rows.insert(model->get_item(row)->original_name, row);
    }
    QVERIFY(rows.contains(QStringLiteral("第一节.txt")));
    // The tooltip shows native separators, so the expected folder is converted the same way
    // (backslashes on Windows).
    const QString nested = QDir::toNativeSeparators(QDir(root).filePath(QStringLiteral("第二章")));
    for (const int column : {FileTableModel::OriginalNameColumn, FileTableModel::NewNameColumn}) {
        QCOMPARE(model->index(rows.value(QStringLiteral("第一节.txt")), column).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("所在文件夹: ") + nested);
        QCOMPARE(model->index(rows.value(QStringLiteral("序言.txt")), column).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("所在文件夹: ") + QDir::toNativeSeparators(root));
    }
    // The info column carries no tooltip at all: an invalid QVariant, not an empty string.
    QVERIFY(!model->index(rows.value(QStringLiteral("第一节.txt")), FileTableModel::InfoColumn)
                 .data(Qt::ToolTipRole)
                 .isValid());
}

// A lone "(" is not a valid regular expression. The find field must be marked with a tooltip, a
// red border and a status notice, while the preview still replaces the text literally.
void TestWindowReadability::bad_pattern_is_shown()
{
    QTemporaryDir tree;
    // The file name holds a literal "(" for the replacement to hit.
    const QString file = WindowFixture::make_file(tree.path(), QStringLiteral("报告(初稿.txt"));
    WindowFixture f;
    show_active(*f.window);
    f.add_files({file});
    BasicRulesTab* tab = part<BasicRulesTab>(&*f.window, "basic_rules_tab");
    tab->chk_use_regex->setChecked(true);
    tab->txt_replace->setText(QStringLiteral("-"));
    tab->txt_find->setText(QStringLiteral("("));
    tab->chk_replace->setChecked(true);
    f.window->update_preview();
    QVERIFY(f.settle());

    // A dynamic "invalid" property, which the checks below tie to the field's red left edge.
    QVERIFY(tab->txt_find->property("invalid").toBool());
    QVERIFY2(tab->txt_find->toolTip().startsWith(QStringLiteral("正则表达式错误: ")),
             qPrintable(tab->txt_find->toolTip()));
    // Beyond the prefix the tooltip must carry the expression error itself.
    QVERIFY(tab->txt_find->toolTip().size() > QStringLiteral("正则表达式错误: ").size());
    QCOMPARE(left_edge(tab->txt_find).name(), kInvalid.name());
    QVERIFY2(f.status_text().endsWith(QStringLiteral(" | 正则表达式无效，已按普通文本查找")),
             qPrintable(f.status_text()));
    // The engine still replaces the pattern as plain text.
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->get_item(0)->new_name, QStringLiteral("报告-初稿.txt"));

    // An escaped paren is a valid pattern matching the same character, so the new name is
    // unchanged while every mark is cleared.
    tab->txt_find->setText(QStringLiteral("\\("));
    f.window->update_preview();
    QVERIFY(f.settle());
    QVERIFY(!tab->txt_find->property("invalid").toBool());
    QVERIFY(tab->txt_find->toolTip().isEmpty());
    QVERIFY(!f.status_text().contains(QStringLiteral("正则表达式无效")));
    QCOMPARE(part<FileTableModel>(&*f.window, "file_model")->get_item(0)->new_name, QStringLiteral("报告-初稿.txt"));

    // A plain-text search never marks the field.
    tab->txt_find->setText(QStringLiteral("("));
    // This part runs without settle, so the field must already be unmarked when update_preview
    // returns.
    tab->chk_use_regex->setChecked(false);
    f.window->update_preview();
    QVERIFY(!tab->txt_find->property("invalid").toBool());
}

// Provides main, which creates the QApplication and runs every slot of the class.
QTEST_MAIN(TestWindowReadability)
#include "test_window_readability.moc"
