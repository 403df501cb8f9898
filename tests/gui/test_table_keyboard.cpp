/*
 * Tests that drive the file table by keyboard alone: Tab and Shift+Tab move focus out, Space ticks
 * rows, Delete asks before removing records, F2 edits the new name, and menu shortcuts still work
 * while the table has focus. Each test builds a TableFixture, which writes three files into a
 * temporary directory and lists them in a shown window. The test calls ready() before sending any
 * key, because keys go to the focused table and focus only holds once the window is active.
 * highlight() then sets the selection and the cursor. Results are read back from the model's
 * items, the fixture's prompter records, the buttons and the status text.
 */
#include "ui/file_panel.h"
#include "ui/file_table_model.h"
#include "ui/file_table_widget.h"
#include "window_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

/// The editor that the table opened over a cell, if one is open.
QLineEdit* open_editor(QAbstractItemView* table)
{
    // Hidden leftover editors are skipped, so only the first visible one counts; with none open
    // the caller gets null.
    for (QLineEdit* editor : table->viewport()->findChildren<QLineEdit*>()) {
        if (editor->isVisible()) {
            return editor;
        }
    }
    return nullptr;
}

/// A shown, active window listing three files, with the focus in the table.
struct TableFixture
{
    TableFixture()
    {
        // The order fixes rows 0, 1 and 2 as 甲, 乙 and 丙, which the later checks on names rely on.
        for (const QString& name : {QStringLiteral("甲.txt"), QStringLiteral("乙.txt"), QStringLiteral("丙.txt")}) {
            paths << WindowFixture::make_file(tree.path(), name);
        }
        f.add_files(paths);
        f.window->show();
        f.window->activateWindow();
        table = f.find<FileTableWidget>("file_table");
        model = part<FileTableModel>(&*f.window, "file_model");
    }

    bool ready()
    {
        // Returns false if the window never becomes active before the wait times out, so callers
        // must check the result before sending keys.
        if (!QTest::qWaitForWindowActive(f.window.get())) {
            return false;
        }
        table->setFocus();
        return table->hasFocus();
    }

    /// Highlights the given rows and puts the cell cursor on the first of them, in column 1.
    void highlight(const QList<int>& rows)
    {
        table->clearSelection();
        // NoUpdate moves only the cursor; the loop below then selects whole rows, so the cursor
        // and the highlight can be set independently.
        table->selectionModel()->setCurrentIndex(model->index(rows.first(), FileTableModel::OriginalNameColumn),
                                                 QItemSelectionModel::NoUpdate);
        for (const int row : rows) {
            table->selectionModel()->select(model->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Reads the per-item check flags in row order; these are separate from the highlighted rows.
    QList<bool> ticks() const
    {
        QList<bool> result;
        for (const FileItem& item : model->items()) {
            result << item.selected;
        }
        return result;
    }

    QTemporaryDir tree;
    QStringList paths;
    WindowFixture f;
    FileTableWidget* table = nullptr;
    FileTableModel* model = nullptr;
};

} // namespace

class TestTableKeyboard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tab_leaves_the_table_data();
    void tab_leaves_the_table();
    void space_ticks_highlighted_rows();
    void delete_asks_like_the_button_data();
    void delete_asks_like_the_button();
    void f2_edits_the_new_name();
    void menu_shortcuts_reach_past_the_table();
};

void TestTableKeyboard::tab_leaves_the_table_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Tab") << int(Qt::NoModifier);
    QTest::newRow("Shift+Tab") << int(Qt::ShiftModifier);
}

void TestTableKeyboard::tab_leaves_the_table()
{
    QFETCH(int, modifiers);
    TableFixture t;
    QVERIFY(t.ready());
    t.highlight({0});
    // Qt delivers Shift+Tab as Key_Backtab with Shift held, so the row's modifier also picks the
    // key.
    QTest::keyClick(t.table, modifiers ? Qt::Key_Backtab : Qt::Key_Tab, Qt::KeyboardModifiers(modifiers));
    // Polls until the timeout, since focus can move only after queued events run.
    QTRY_VERIFY(!t.table->hasFocus());
    QVERIFY(QApplication::focusWidget() != nullptr);
}

void TestTableKeyboard::space_ticks_highlighted_rows()
{
    TableFixture t;
    QVERIFY(t.ready());
    QSignalSpy edits(t.model, &FileTableModel::cell_edited);
    const QString new_name = t.model->get_item(0)->new_name;

    t.highlight({0, 1});
    QTest::keyClick(t.table, Qt::Key_Space);
    // All rows start ticked, so Space on rows 0 and 1 unticks both and leaves row 2 alone.
    QCOMPARE(t.ticks(), QList<bool>({false, false, true}));
    QVERIFY(!open_editor(t.table));
    QCOMPARE(t.model->get_item(0)->new_name, new_name);
    // One press over two rows emits a single cell_edited.
    QCOMPARE(edits.count(), 1);
    QVERIFY(!t.f.find<QPushButton>("btn_select_all")->isChecked());

    // A mixed highlight is ticked as a whole first.
    t.highlight({1, 2});
    QTest::keyClick(t.table, Qt::Key_Space);
    // Rows 1 and 2 were false and true; both end up ticked rather than each being flipped.
    QCOMPARE(t.ticks(), QList<bool>({false, true, true}));
    t.highlight({0});
    QTest::keyClick(t.table, Qt::Key_Space);
    QCOMPARE(t.ticks(), QList<bool>({true, true, true}));
    QVERIFY(t.f.find<QPushButton>("btn_select_all")->isChecked());
    // The ticks reach the preview like a click on the check box.
    QVERIFY(part<QTimer>(&*t.f.window, "preview_timer")->isActive());
}

void TestTableKeyboard::delete_asks_like_the_button_data()
{
    QTest::addColumn<bool>("answer");
    QTest::newRow("是") << true;
    QTest::newRow("否") << false;
}

void TestTableKeyboard::delete_asks_like_the_button()
{
    QFETCH(bool, answer);
    TableFixture t;
    QVERIFY(t.ready());
    t.highlight({0, 2});
    // The fake prompter hands this queued answer to the next confirmation it is asked for.
    t.f.prompter->confirm_answers.enqueue(answer);
    QTest::keyClick(t.table, Qt::Key_Delete);
    QCOMPARE(t.f.prompter->shown.size(), 1);
    QCOMPARE(t.f.prompter->shown.first().title, QStringLiteral("确认删除"));
    QCOMPARE(t.f.prompter->shown.first().message,
             QStringLiteral("确定要删除选中的 2 个文件记录吗？\n（仅从列表移除，不删除实际文件）"));
    if (answer) {
        QCOMPARE(t.model->size(), 1);
        // Rows 0 and 2 were highlighted, so only the middle file's record is left.
        QCOMPARE(t.model->get_item(0)->original_name, QStringLiteral("乙.txt"));
        QCOMPARE(t.f.status_text(), QStringLiteral("已删除 2 个记录"));
    } else {
        QCOMPARE(t.model->size(), 3);
    }
    // Files on disk stay whatever the answer.
    for (const QString& path : t.paths) {
        QVERIFY(QFileInfo::exists(path));
    }
}

void TestTableKeyboard::f2_edits_the_new_name()
{
    TableFixture t;
    QVERIFY(t.ready());
    t.highlight({1});
    QTest::keyClick(t.table, Qt::Key_F2);
    QLineEdit* editor = open_editor(t.table);
    QVERIFY(editor);
    // F2 moves the cursor from the original-name column, where highlight() left it, to the
    // new-name column.
    QCOMPARE(t.table->currentIndex().column(), int(FileTableModel::NewNameColumn));
    // The editor fits its row: with the form fields' padding its text was cut in half.
    QVERIFY2(editor->height() >= editor->minimumSizeHint().height(),
             qPrintable(QStringLiteral("%1 < %2").arg(editor->height()).arg(editor->minimumSizeHint().height())));
    editor->selectAll();
    // Key by key, as an input method hands over Chinese characters.
    for (const QChar c : QStringLiteral("新名字.txt")) {
        // Key_unknown with text carries each character without a key code.
        QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits the text once the editor has seen the key.
    QTRY_COMPARE(t.model->get_item(1)->new_name, QStringLiteral("新名字.txt"));
    QVERIFY(!open_editor(t.table));
    QVERIFY(t.model->get_item(1)->name_edited);
    // Row 0 keeps its name, so the edit reached only the row under the cursor.
    QCOMPARE(t.model->get_item(0)->new_name, QStringLiteral("甲.txt"));
}

void TestTableKeyboard::menu_shortcuts_reach_past_the_table()
{
    TableFixture t;
    QVERIFY(t.ready());
    t.highlight({0});
    // Sent to the table, yet the window's shortcuts handle it: Ctrl+D unticks every row and Ctrl+A
    // ticks them all again.
    QTest::keyClick(t.table, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(t.ticks(), QList<bool>({false, false, false}));
    QTest::keyClick(t.table, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(t.ticks(), QList<bool>({true, true, true}));
    // Ctrl+S saves the rules: its chooser is asked for (and cancelled here).
    QTest::keyClick(t.table, Qt::Key_S, Qt::ControlModifier);
    // The prompter records the start path it was offered, which ends in the default rules file
    // name.
    QVERIFY(t.f.prompter->last_start_dir.endsWith(QStringLiteral("重命名规则.json")));
}

QTEST_MAIN(TestTableKeyboard)
#include "test_table_keyboard.moc"
