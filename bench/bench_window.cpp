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
//   bench_window tick-in-pass DIRECTORY    one tick of a check box 0.3 s after a rule change, while its preview
//                                          pass is under way on the worker (the longest of 10)
//   bench_window lag DIRECTORY ITEMS       the longest time the event loop is kept from running while
//                                          the window loads the directory (until ITEMS rows show),
//                                          while a key typed into a rule field reaches the new names,
//                                          and while the items are renamed in place and undone; prints
//                                          those four times and the time from the key to the new
//                                          names, on one line; with BENCH_WINDOW_MEMORY set, also the
//                                          peak resident size and heap in use of each step on standard
//                                          error (BENCH_WINDOW_MEMORY=trace: every sample of 0.2 s)
#include "core/memory_release.h"
#include "core/rename_history.h"
#include "ui/advanced_rules_tab.h"
#include "ui/basic_rules_tab.h"
#include "ui/file_panel.h"
#include "ui/file_table_model.h"
#include "ui/file_table_widget.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "utils/file_loader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

/// Records the longest gap between the ticks of a 5 ms timer: the longest time the event loop was
/// kept from running (a user's click or key waits that long at most).
class LagProbe
{
public:
    LagProbe()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        worst_ = 0;
        clock_.start();
        last_ = 0;
        timer_.start(5);
    }

    /// The longest gap since start(), in seconds; a block still under way counts up to now.
    double stop()
    {
        tick();
        timer_.stop();
        return double(worst_) / 1e9;
    }

private:
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        worst_ = std::max(worst_, now - last_);
        last_ = now;
    }

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 worst_ = 0;
};

/// Answers yes to every question and counts the messages shown, so that a run and an undo go
/// ahead without a modal loop.
class AgreeingPrompter : public Prompter
{
public:
    explicit AgreeingPrompter(int& messages) : messages_(messages) {}
    bool confirm(QWidget*, const QString&, const QString&) override { return true; }
    void information(QWidget*, const QString&, const QString&) override { ++messages_; }
    void warning(QWidget*, const QString&, const QString&) override { ++messages_; }
    void critical(QWidget*, const QString&, const QString&) override { ++messages_; }

private:
    int& messages_;
};

/// Lets events run until `done` holds (or five minutes have passed: a million items on a busy
/// machine take a while); false on the time limit. The loop
/// sleeps between its looks at `done`: a loop that kept looking would take a processor from the
/// window's own threads.
bool run_until(const std::function<bool()>& done)
{
    if (done()) {
        return true;
    }
    QElapsedTimer limit;
    limit.start();
    QEventLoop loop;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || limit.elapsed() > 300000) {
            loop.quit();
        }
    });
    look.start(5);
    loop.exec();
    return done();
}

/// Lets events run for `ms` milliseconds.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

/// With BENCH_WINDOW_BLOCKS set, reports on standard error every event whose handling keeps the
/// event loop for more than 20 ms: which object got it and of what type it was (a queued call is
/// type 43), to find the blocks that the lag probe measures.
class BlockFinder : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!report_) {
            return QApplication::notify(receiver, event);
        }
        QElapsedTimer clock;
        clock.start();
        const int type = event->type();
        const QByteArray name = receiver->metaObject()->className() + QByteArray(" ") + receiver->objectName().toUtf8();
        const bool handled = QApplication::notify(receiver, event);
        const qint64 ms = clock.elapsed();
        if (ms > 20) {
            std::fprintf(stderr, "block %lld ms: event %d to %s\n", static_cast<long long>(ms), type, name.constData());
        }
        return handled;
    }

private:
    const bool report_ = qEnvironmentVariableIsSet("BENCH_WINDOW_BLOCKS");
};

/// Samples the process's resident size and the heap in use every 0.2 s on a thread of its own and
/// keeps the highest of each per step: the step the benchmark is in, with the window's status line,
/// so that a step's load or reload shows apart from the rest of it.
class MemoryWatch
{
public:
    explicit MemoryWatch(bool trace) : trace_(trace), thread_([this] { sample_loop(); }) {}

    ~MemoryWatch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
        std::fprintf(stderr, "peak by step (MB): resident / heap in use\n");
        for (const std::string& step : order_) {
            const Peak& peak = peaks_.at(step);
            std::fprintf(stderr, "%7.1f %7.1f  %s\n", peak.rss / 1e6, peak.heap / 1e6, step.c_str());
        }
    }

    void set_step(const std::string& step)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        step_ = step;
    }
    void set_status(const QString& status)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        status_ = status.left(12).toStdString();
    }

private:
    struct Peak
    {
        double rss = 0;
        double heap = 0;
    };

    static double resident_bytes()
    {
        long pages = 0;
        long resident = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
                resident = 0;
            }
            std::fclose(statm);
        }
        return double(resident) * 4096;
    }

    void sample_loop()
    {
        QElapsedTimer clock;
        clock.start();
        std::unique_lock<std::mutex> lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(200), [this] { return stopping_; })) {
            const std::string step = step_ + " | " + status_;
            lock.unlock();
            const struct mallinfo2 info = mallinfo2();
            const double heap = double(info.uordblks + info.hblkhd);
            const double rss = resident_bytes();
            lock.lock();
            if (peaks_.find(step) == peaks_.end()) {
                order_.push_back(step);
            }
            Peak& peak = peaks_[step];
            peak.rss = std::max(peak.rss, rss);
            peak.heap = std::max(peak.heap, heap);
            if (trace_) {
                std::fprintf(stderr, "%8.1f s %7.1f %7.1f  %s\n", double(clock.elapsed()) / 1e3, rss / 1e6, heap / 1e6,
                             step.c_str());
            }
        }
    }

    const bool trace_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::string step_ = "start";
    std::string status_;
    std::map<std::string, Peak> peaks_;
    std::vector<std::string> order_;
    std::thread thread_;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    memory_release::return_large_blocks(); // as the program does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    BlockFinder app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr,
                     "usage: bench_window load|table|preview|engine|tick|scroll DIRECTORY | lag DIRECTORY ITEMS\n");
        return 2;
    }
    const QString mode = args.at(1);
    QTemporaryDir settings_dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir.path());
    // The window keeps its runs in the undo journal, as the program does (an empty one of its own
    // here): a history kept in memory alone would hold every entry of a run, and its names, after it.
    QTemporaryDir journal_dir;
    RenameHistory::set_default_journal(journal_dir.filePath(QStringLiteral("undo_journal")));

    MainWindow window;
    window.resize(1200, 800);
    window.show();
    QApplication::processEvents();
    window.current_directory = args.at(2);
    QElapsedTimer timer;
    double seconds = 0;
    // The loading command as the window runs it, with the events it leaves to handle.
    // Until the window has nothing left to do: the load, the pass after it, a run's reload.
    const auto idle = [&] { return !window.work_pending(); };
    const auto wait_idle = [&] {
        if (!run_until(idle)) {
            std::fprintf(stderr, "bench_window: the window did not come to rest\n");
            std::exit(1);
        }
    };
    const auto timed_load = [&] {
        QElapsedTimer load_timer;
        load_timer.start();
        window.load_files();
        wait_idle();
        QApplication::processEvents();
        return double(load_timer.nsecsElapsed()) / 1e9;
    };

    if (mode == QLatin1String("lag")) {
        // Each action starts from the event loop, as a user's would, while the probe runs.
        const int expected = args.value(3).toInt();
        int messages = 0;
        window.set_prompter(std::make_unique<AgreeingPrompter>(messages));
        LagProbe probe;
        std::unique_ptr<MemoryWatch> memory;
        QTimer status_watch;
        if (qEnvironmentVariableIsSet("BENCH_WINDOW_MEMORY")) {
            memory = std::make_unique<MemoryWatch>(qgetenv("BENCH_WINDOW_MEMORY") == "trace");
            QObject::connect(&status_watch, &QTimer::timeout,
                             [&] { memory->set_status(window.findChild<QStatusBar*>()->currentMessage()); });
            status_watch.start(50);
        }
        // BENCH_WINDOW_STOP=STEP (load, rules, key, run, undo or end) ends the process once the step
        // before STEP is done, so that a heap profiler's peak covers the steps up to there alone.
        // Stopping before the undo leaves the directory renamed: make it anew before the next run.
        const QByteArray stop_at = qgetenv("BENCH_WINDOW_STOP");
        const auto step = [&](const char* name) {
            if (stop_at == name) {
                std::fflush(nullptr);
                std::_Exit(0);
            }
            if (memory) {
                memory->set_step(name);
            }
        };
        const auto rows = [&] { return part<FileTableModel>(&window, "file_model")->rowCount(); };
        const auto probed = [&](const std::function<void()>& action, const std::function<bool()>& done,
                                const char* what) {
            probe.start();
            QTimer::singleShot(0, &window, action);
            if (!run_until(done)) {
                std::fprintf(stderr, "bench_window lag: %s did not finish\n", what);
                std::exit(1);
            }
            settle(100);
            return probe.stop();
        };
        step("load");
        const double loading =
            probed([&] { window.load_files(); }, [&] { return rows() == expected && idle(); }, "loading");

        step("rules");
        set_typical_rules(window);
        wait_idle(); // the preview of the rules lands
        step("key");
        QLineEdit* field = part<BasicRulesTab>(&window, "basic_rules_tab")->txt_prefix;
        field->setFocus();
        field->end(false);
        const auto first_new_name = [&] {
            return part<FileTableModel>(&window, "file_model")
                ->index(0, FileTableModel::NewNameColumn)
                .data()
                .toString();
        };
        QElapsedTimer typed;
        qint64 shown_at = 0;
        const double typing = probed(
            [&] {
                typed.start();
                QKeyEvent press(QEvent::KeyPress, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
                QKeyEvent release(QEvent::KeyRelease, Qt::Key_9, Qt::NoModifier, QStringLiteral("9"));
                QApplication::sendEvent(field, &press);
                QApplication::sendEvent(field, &release);
            },
            [&] {
                if (!first_new_name().startsWith(QStringLiteral("2024_9"))) {
                    return false;
                }
                shown_at = typed.nsecsElapsed();
                return true;
            },
            "typing");
        const double names_shown = double(shown_at) / 1e9;

        part<QComboBox>(&window, "save_mode_combo")->setCurrentIndex(1); // in place
        wait_idle();
        step("run");
        const int before_run = messages;
        const double running = probed([&] { window.execute_rename(); },
                                      [&] { return messages > before_run && rows() == expected && idle(); }, "the run");
        step("undo");
        const int before_undo = messages;
        const double undoing =
            probed([&] { window.undo_rename(); },
                   [&] { return messages > before_undo && rows() == expected && idle(); }, "the undo");
        step("end");
        memory.reset();
        std::printf("%.6f %.6f %.6f %.6f %.6f\n", loading, typing, running, undoing, names_shown);
        std::fprintf(stderr, "%d\n", part<FileTableModel>(&window, "file_model")->size());
        return 0;
    }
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
        wait_idle();
        set_typical_rules(window);
        window.update_preview();
        wait_idle();
        QApplication::processEvents();
        if (mode == QLatin1String("preview")) {
            part<BasicRulesTab>(&window, "basic_rules_tab")->txt_prefix->setText(QStringLiteral("2025_"));
            timer.start();
            window.update_preview();
            wait_idle();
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
        } else if (mode == QLatin1String("tick-in-pass")) {
            FileTableModel* model = part<FileTableModel>(&window, "file_model");
            std::vector<double> times;
            for (int i = 0; i < 10; ++i) {
                part<BasicRulesTab>(&window, "basic_rules_tab")->txt_prefix->setText(QStringLiteral("%1_").arg(i));
                window.update_preview();
                // The pass gets under way (a long list first lets go of its names, from the event loop);
                // the tick comes while it goes over the list.
                QEventLoop settle_loop;
                QTimer::singleShot(300, &settle_loop, &QEventLoop::quit);
                settle_loop.exec();
                timer.start();
                const QModelIndex cell = model->index(i, FileTableModel::CheckColumn);
                model->setData(cell, i % 2 ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
                times.push_back(double(timer.nsecsElapsed()) / 1e9);
                wait_idle();
            }
            seconds = *std::max_element(times.begin(), times.end());
        } else {
            std::fprintf(stderr, "unknown mode\n");
            return 2;
        }
    }
    std::printf("%.6f\n", seconds);
    std::fprintf(stderr, "%d\n", part<FileTableModel>(&window, "file_model")->size());
    return 0;
}
