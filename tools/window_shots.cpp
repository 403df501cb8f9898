// Takes pictures of the window as a user sees it, for checking texts, clipping and colours by eye.
//   window_shots OUTPUT_DIR
// Builds a few hundred items in a temporary folder, loads them, switches rules on and saves one PNG
// of the window per rule tab, then runs a few thousand renames in place and saves the progress
// dialog during the run and the result box after it. Run it under xvfb-run (or offscreen).

#include "core/history_journal.h"
#include "ui/advanced_rules_tab.h"
#include "ui/basic_rules_tab.h"
#include "ui/file_panel.h"
#include "ui/file_table_model.h"
#include "ui/file_table_widget.h"
#include "ui/main_window.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {

/// A control of the window by its object name.
template <typename Part> Part* part(QObject* window, const char* name)
{
    return window->findChild<Part*>(QLatin1String(name));
}

} // namespace

namespace {

QString output_dir;

void save(QWidget* widget, const QString& name)
{
    QApplication::processEvents();
    const QString path = QDir(output_dir).filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "window_shots: cannot write %s\n", qPrintable(path));
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

/// Answers the choosers with fixed folders, says yes to every question and pictures the message
/// boxes the way the real ones look instead of waiting for a click.
class ShotPrompter : public Prompter
{
public:
    QString directory;
    QString next_box_name;

    bool confirm(QWidget*, const QString&, const QString&) override { return true; }
    void information(QWidget* parent, const QString& title, const QString& message) override
    {
        picture(QMessageBox::Information, parent, title, message);
    }
    void warning(QWidget* parent, const QString& title, const QString& message) override
    {
        picture(QMessageBox::Warning, parent, title, message);
    }
    QString existing_directory(QWidget*, const QString&, const QString&) override { return directory; }

private:
    void picture(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& message)
    {
        if (next_box_name.isEmpty()) {
            return;
        }
        QMessageBox box(icon, title, message, QMessageBox::Ok, parent);
        box.show();
        save(&box, next_box_name);
        next_box_name.clear();
    }
};

void make_file(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write("x");
    }
}

/// A folder as users bring them: a photo shoot, scanned pages, course material, a few awkward names.
void fill(const QString& root, int photos)
{
    for (int k = 1; k <= photos; ++k) {
        make_file(QStringLiteral("%1/IMG_%2.JPG").arg(root).arg(k, 4, 10, QLatin1Char('0')));
    }
    for (int k = 1; k <= 60; ++k) {
        make_file(QStringLiteral("%1/扫描件/合同 第%2页.pdf").arg(root).arg(k));
    }
    for (int k = 1; k <= 24; ++k) {
        make_file(QStringLiteral("%1/课程资料/第%2讲 高等数学（上）.mp4").arg(root).arg(k));
    }
    make_file(root + QStringLiteral("/课程资料/讲义 final  版.docx"));
    make_file(root + QStringLiteral("/课程资料/讲义 final 版.docx"));
    make_file(root + QStringLiteral("/README"));
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_shots OUTPUT_DIR\n");
        return 2;
    }
    output_dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output_dir);

    QTemporaryDir work;
    qputenv("XDG_DATA_HOME", QFile::encodeName(work.filePath(QStringLiteral("data"))));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, work.filePath(QStringLiteral("config")));
    RenameHistory::set_default_journal(work.filePath(QStringLiteral("journal")));

    const QString small = work.filePath(QStringLiteral("2026 春季 摄影"));
    fill(small, 260);

    MainWindow window;
    auto owned = std::make_unique<ShotPrompter>();
    ShotPrompter* prompter = owned.get();
    window.set_prompter(std::move(owned));
    window.resize(1280, 800);
    window.show();

    // The load and the preview run on threads of their own; pictures wait for them to land.
    const auto settle = [&window] {
        while (window.work_pending()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        }
    };
    prompter->directory = small;
    window.load_folder();
    save(&window, QStringLiteral("loading")); // the scan's count and its cancel button
    settle();
    part<BasicRulesTab>(&window, "basic_rules_tab")->txt_find->setText(QStringLiteral("IMG_"));
    part<BasicRulesTab>(&window, "basic_rules_tab")->txt_replace->setText(QStringLiteral("春季_"));
    part<BasicRulesTab>(&window, "basic_rules_tab")->chk_replace->setChecked(true);
    part<AdvancedRulesTab>(&window, "advanced_rules_tab")->chk_numbering->setChecked(true);
    part<AdvancedRulesTab>(&window, "advanced_rules_tab")->chk_char_clean->setChecked(true);
    window.update_preview();
    save(&window, QStringLiteral("preview_pending")); // the names of before, marked as outdated
    settle();

    const char* const tab_names[] = {"tab_basic", "tab_advanced", "tab_exif", "tab_excel"};
    for (int k = 0; k < part<QTabWidget>(&window, "rules_tabs")->count() && k < 4; ++k) {
        part<QTabWidget>(&window, "rules_tabs")->setCurrentIndex(k);
        save(&window, QString::fromLatin1(tab_names[k]));
    }
    part<QTabWidget>(&window, "rules_tabs")->setCurrentIndex(0);

    // The rows with a problem, scrolled so that the information column shows.
    for (int row = 0; row < part<FileTableModel>(&window, "file_model")->size(); ++row) {
        if (part<FileTableModel>(&window, "file_model")->get_item(row)->status != ItemStatus::Pending) {
            FileTableWidget* table = part<FilePanel>(&window, "file_list_panel")->file_table;
            table->scrollTo(part<FileTableModel>(&window, "file_model")->index(row, 5),
                            QAbstractItemView::PositionAtCenter);
            table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum());
            save(&window, QStringLiteral("table_problems"));
            table->horizontalScrollBar()->setValue(0);
            break;
        }
    }

    // A run of a few thousand files: the dialog waits its usual delay before it appears, so it is
    // shown at once here to picture it halfway.
    const QString large = work.filePath(QStringLiteral("批量"));
    fill(large, 3000);
    prompter->directory = large;
    window.load_folder();
    settle();
    part<QComboBox>(&window, "save_mode_combo")->setCurrentIndex(1);
    bool pictured = false;
    QObject::connect(&window, &MainWindow::run_progress, [&](int current, int total) {
        if (pictured || current < total / 2) {
            return;
        }
        if (auto* dialog = window.findChild<QProgressDialog*>(QStringLiteral("run_progress_dialog"))) {
            dialog->setValue(current);
            dialog->show();
            save(&window, QStringLiteral("run_window"));
            save(dialog, QStringLiteral("run_progress"));
            pictured = true;
        }
    });
    prompter->next_box_name = QStringLiteral("run_result");
    window.execute_rename();
    settle();
    save(&window, QStringLiteral("after_run"));
    prompter->next_box_name = QStringLiteral("undo_result");
    window.undo_rename();
    settle();
    return 0;
}
