// Times the window's work on a large list and prints the elapsed seconds on standard output (the
// number of items goes to standard error, so that the job can check the work was done).
//   bench_window load DIRECTORY            loading the directory into the table (scan, preview, view)
//   bench_window paired DIRECTORY [load-first]
//                                          after an untimed load and scan, the scan alone, then loading (or the
//                                          other way round), in one process; prints both times on one
//                                          line, scan first
//   bench_window table DIRECTORY           filling the table with the scanned items (no scan, no preview)
//   bench_window preview DIRECTORY         one preview pass of the window after a rule change
//   bench_window engine DIRECTORY          the engine's own preview of the same items and rules
//   bench_window tick|scroll DIRECTORY     one tick of a check box / one page of scrolling (median of 50)
#include "ui/advanced_rules_tab.h"
#include "ui/basic_rules_tab.h"
#include "ui/file_panel.h"
#include "ui/file_table_model.h"
#include "ui/file_table_widget.h"
#include "ui/main_window.h"
#include "utils/file_loader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

/// A control of the window by its object name.
template <typename Part> Part* part(QObject* window, const char* name)
{
    return window->findChild<Part*>(QLatin1String(name));
}

} // namespace

namespace {

// The typical rule set of the benchmark suite: regular-expression replace, prefix, numbering, case
// and character cleaning.
void set_typical_rules(MainWindow& window)
{
    BasicRulesTab* basic = part<BasicRulesTab>(&window, "basic_rules_tab");
    basic->txt_find->setText(QStringLiteral("img_(\\d+)"));
    basic->txt_replace->setText(QStringLiteral("photo_\\1"));
    basic->chk_use_regex->setChecked(true);
    basic->chk_replace->setChecked(true);
    basic->txt_prefix->setText(QStringLiteral("2024_"));
    basic->chk_prefix_suffix->setChecked(true);
    basic->case_type_combo->setCurrentIndex(1);
    basic->chk_case->setChecked(true);
    part<AdvancedRulesTab>(&window, "advanced_rules_tab")->spin_padding->setValue(6);
    part<AdvancedRulesTab>(&window, "advanced_rules_tab")->chk_numbering->setChecked(true);
    part<AdvancedRulesTab>(&window, "advanced_rules_tab")->chk_char_clean->setChecked(true);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_window load|table|preview|engine|tick|scroll DIRECTORY\n");
        return 2;
    }
    const QString mode = args.at(1);
    QTemporaryDir settings_dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir.path());

    MainWindow window;
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();
    window.current_directory = args.at(2);
    QElapsedTimer timer;
    double seconds = 0;
    // The loading command as the window runs it, with the events it leaves to handle.
    const auto timed_load = [&] {
        QElapsedTimer load_timer;
        load_timer.start();
        window.load_files();
        QApplication::processEvents();
        return double(load_timer.nsecsElapsed()) / 1e9;
    };

    if (mode == QLatin1String("table")) {
        FileItemList items = FileLoader().load_directory(window.current_directory);
        timer.start();
        window.session().load_items(std::move(items));
        window.update_file_table();
        QApplication::processEvents();
        seconds = double(timer.nsecsElapsed()) / 1e9;
    } else if (mode == QLatin1String("paired")) {
        // Both in one process, so that both run on the same processor: on a machine whose
        // processors differ in speed, separate processes compare one processor with another.
        // An untimed load and scan first: both then find the memory they need already held by the
        // process, whichever comes first.
        const bool load_first = args.value(3) == QLatin1String("load-first");
        timed_load();
        FileLoader().load_directory(window.current_directory);
        double scan_seconds = 0;
        for (int step = 0; step < 2; ++step) {
            if ((step == 0) == load_first) {
                seconds = timed_load();
            } else {
                timer.start();
                const FileItemList scanned = FileLoader().load_directory(window.current_directory);
                scan_seconds = double(timer.nsecsElapsed()) / 1e9;
            }
        }
        std::printf("%.6f %.6f\n", scan_seconds, seconds);
        std::fprintf(stderr, "%d\n", part<FileTableModel>(&window, "file_model")->size());
        return 0;
    } else if (mode == QLatin1String("load")) {
        seconds = timed_load();
    } else {
        window.load_files();
        set_typical_rules(window);
        window.update_preview();
        QApplication::processEvents();
        if (mode == QLatin1String("preview")) {
            part<BasicRulesTab>(&window, "basic_rules_tab")->txt_prefix->setText(QStringLiteral("2025_"));
            timer.start();
            window.update_preview();
            QApplication::processEvents();
            seconds = double(timer.nsecsElapsed()) / 1e9;
        } else if (mode == QLatin1String("engine")) {
            part<BasicRulesTab>(&window, "basic_rules_tab")->txt_prefix->setText(QStringLiteral("2025_"));
            window.update_rules_from_ui();
            RenameSession::PreviewSnapshot pass = window.session().preview_snapshot();
            RenameEngine engine;
            timer.start();
            RenameSession::compute_preview(engine, pass);
            seconds = double(timer.nsecsElapsed()) / 1e9;
        } else if (mode == QLatin1String("tick") || mode == QLatin1String("scroll")) {
            FileTableModel* model = part<FileTableModel>(&window, "file_model");
            QScrollBar* bar = part<FilePanel>(&window, "file_list_panel")->file_table->verticalScrollBar();
            std::vector<double> times;
            for (int i = 0; i < 50; ++i) {
                timer.start();
                if (mode == QLatin1String("tick")) {
                    const QModelIndex cell = model->index(i, FileTableModel::CheckColumn);
                    model->setData(cell, i % 2 ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
                } else {
                    bar->setValue(bar->value() + bar->pageStep() * 97);
                }
                part<FilePanel>(&window, "file_list_panel")->file_table->viewport()->repaint();
                times.push_back(double(timer.nsecsElapsed()) / 1e9);
            }
            seconds = median(times);
        } else {
            std::fprintf(stderr, "unknown mode\n");
            return 2;
        }
    }
    std::printf("%.6f\n", seconds);
    std::fprintf(stderr, "%d\n", part<FileTableModel>(&window, "file_model")->size());
    return 0;
}
