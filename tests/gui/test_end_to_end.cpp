/*
 * Drives one whole session through the window's own widgets: a folder with a subfolder is loaded
 * by clicking, a replace rule is typed in key by key, the names are changed in place on disk and
 * undo puts them back. Each step waits with settle or QTRY before checking, and the disk is
 * checked through on_disk.
 */
#include "ui/basic_rules_tab.h"
#include "ui/file_table_model.h"
#include "window_fixture.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

namespace {

/// Types text key by key, as an input method hands over Chinese characters.
void type_text(QWidget* widget, const QString& text)
{
    // Each character goes as its own key event with no key code and the character as text, so the
    // line edit takes it as typed input.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void load_rename_in_place_and_undo();
};

void TestEndToEnd::load_rename_in_place_and_undo()
{
    QTemporaryDir tree;
    const QString dir = WindowFixture::make_dir(tree.path(), QStringLiteral("小说"));
    WindowFixture::make_file(dir, QStringLiteral("第一章 开端.txt"), "一");
    WindowFixture::make_file(dir, QStringLiteral("第二章 相遇.txt"), "二");
    WindowFixture::make_file(dir, QStringLiteral("卷一/第三章 别离.txt"), "三");

    WindowFixture f;
    MainWindow& window = *f.window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Load the folder.
    f.prompter->directory_answers.enqueue(dir);
    QTest::mouseClick(part<QPushButton>(&window, "btn_load_folder"), Qt::LeftButton);
    QVERIFY(f.settle());
    // Four entries: two files, the folder 卷一 and the file inside it.
    QCOMPARE(part<FileTableModel>(&window, "file_model")->size(), 4);

    // Enable the replace rule and type into its fields, as a user would.
    part<QTabWidget>(&window, "rules_tabs")->setCurrentIndex(0);
    BasicRulesTab* tab = part<BasicRulesTab>(&window, "basic_rules_tab");
    QTest::mouseClick(tab->chk_replace, Qt::LeftButton, {}, QPoint(5, tab->chk_replace->height() / 2));
    QVERIFY(tab->chk_replace->isChecked());
    type_text(tab->txt_find, QStringLiteral("章 "));
    type_text(tab->txt_replace, QStringLiteral("章-"));
    // The preview updates after the typing, so QTRY waits for row 1, the first chapter file, to
    // show its new name in column 2.
    QTRY_COMPARE(part<FileTableModel>(&window, "file_model")->index(1, 2).data().toString(),
                 QStringLiteral("第一章-开端.txt"));

    // Run in place.
    part<QComboBox>(&window, "save_mode_combo")->setCurrentIndex(1);
    f.prompter->confirm_answers.enqueue(true);
    QTest::mouseClick(part<QPushButton>(&window, "btn_execute"), Qt::LeftButton);
    QVERIFY(f.settle());
    const auto on_disk = [&dir](const QString& relative) { return QFileInfo::exists(QDir(dir).filePath(relative)); };
    QVERIFY(on_disk(QStringLiteral("第一章-开端.txt")));
    QVERIFY(on_disk(QStringLiteral("第二章-相遇.txt")));
    QVERIFY(on_disk(QStringLiteral("卷一/第三章-别离.txt")));
    QVERIFY(!on_disk(QStringLiteral("第一章 开端.txt")));
    // The folder keeps its name, as 卷一 holds no find text.
    QVERIFY(on_disk(QStringLiteral("卷一")));
    QFile renamed(QDir(dir).filePath(QStringLiteral("第二章-相遇.txt")));
    QVERIFY(renamed.open(QIODevice::ReadOnly));
    // The content shows the file itself was renamed, not written anew.
    QCOMPARE(QString::fromUtf8(renamed.readAll()), QStringLiteral("二"));
    QVERIFY(part<QPushButton>(&window, "btn_undo")->isEnabled());

    // Undo.
    QTest::mouseClick(part<QPushButton>(&window, "btn_undo"), Qt::LeftButton);
    QVERIFY(f.settle());
    // Three undone: only the three files changed, not the folder.
    QCOMPARE(f.prompter->shown.last().message, QStringLiteral("成功撤销 3 个文件，失败 0 个"));
    QVERIFY(on_disk(QStringLiteral("第一章 开端.txt")));
    QVERIFY(on_disk(QStringLiteral("第二章 相遇.txt")));
    QVERIFY(on_disk(QStringLiteral("卷一/第三章 别离.txt")));
    QVERIFY(!on_disk(QStringLiteral("第一章-开端.txt")));
    QCOMPARE(part<FileTableModel>(&window, "file_model")->size(), 4);
    QCOMPARE(part<FileTableModel>(&window, "file_model")->items().at(1).original_name,
             QStringLiteral("第一章 开端.txt"));
}

QTEST_MAIN(TestEndToEnd)
#include "test_end_to_end.moc"
