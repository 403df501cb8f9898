#include "core/fault_injection.h"
#include "core/history_journal.h"
#include "core/rename_engine.h"
#include "utils/file_loader.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#include <csignal>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

class TestHistoryJournal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void round_trip_across_restarts();
    void run_cut_short_is_settled_from_the_file_system_data();
    void run_cut_short_is_settled_from_the_file_system();
    void run_of_a_live_process_is_left_open();
    void damaged_journal_keeps_what_precedes_the_damage_data();
    void damaged_journal_keeps_what_precedes_the_damage();
    void long_runs_read_back_whole_data();
    void long_runs_read_back_whole();
    void paths_read_back_exactly_data();
    void paths_read_back_exactly();
    void scanned_run_across_folders_reads_back_exactly();
    void keeps_the_newest_runs();
    void damaged_older_run_is_not_read();
    void notices_writes_of_another_process();
    void unwritable_journal_data();
    void unwritable_journal();
    void journal_failing_during_a_run_stops_it_data();
    void journal_failing_during_a_run_stops_it();
    void undo_after_a_restart_data();
    void undo_after_a_restart();
    void session_runs_undo_as_recorded_data();
    void session_runs_undo_as_recorded();
    void run_gone_from_the_journal_is_not_undone();
    void long_run_is_undone_a_piece_at_a_time();
    void unreadable_paths_leave_the_run_for_later();
    void absurd_counts_are_harmless();
    void case_change_cut_short_is_settled_by_name_data();
    void case_change_cut_short_is_settled_by_name();
    void kill_at_any_rename_is_undone_data();
    void kill_at_any_rename_is_undone();
    void kill_between_record_writes_is_undone_data();
    void kill_between_record_writes_is_undone();
    void kill_on_exfat_is_undone();
    void kill_during_undo_is_finished_by_the_next_undo_data();
    void kill_during_undo_is_finished_by_the_next_undo();

private:
    QString at(const QString& name) const { return dir_->filePath(name); }
    QString journal() const { return dir_->filePath(QStringLiteral("记录/undo_journal")); }
    void make_files(const QStringList& names);
    static QStringList describe(const std::optional<HistoryJournal::Batch>& batch, const QString& root);
    static QStringList describe(const QVector<HistoryPair>& pairs, const QString& root);
    /// Loads the newest run without its paths, checks that none is read, and reads them after.
    static std::optional<HistoryJournal::Batch> load_paths_later(HistoryJournal& reader);
    QStringList run_files() const;
    /// Two runs of one step each; the second is left open.
    void write_two_runs(HistoryJournal& writer) const;
    QStringList tree() const;
    /// Runs `renames` ("old>new" below `root`) in place in a child process that is killed just before
    /// its `kill_at`-th rename, then undoes in this process. False when the child was not killed.
    bool kill_then_undo(const QString& root, const QStringList& renames, int kill_at, UndoResult& undo);

    std::unique_ptr<QTemporaryDir> dir_;
    QTemporaryDir data_;
};

namespace {

// Plans are written as "old>new" for a rename and "old=>new" for a copy, names relative to the tree;
// "old>new@via" names the temporary name of a change of letter case.
std::vector<PlannedStep> parse_plan(const QStringList& steps, const QString& root)
{
    std::vector<PlannedStep> plan;
    for (const QString& step : steps) {
        const bool copy = step.contains(QStringLiteral("=>"));
        const QStringList parts =
            step.section(QLatin1Char('@'), 0, 0).split(copy ? QStringLiteral("=>") : QStringLiteral(">"));
        const QString via = step.section(QLatin1Char('@'), 1);
        plan.push_back({root + QLatin1Char('/') + parts.at(0), root + QLatin1Char('/') + parts.at(1),
                        copy ? HistoryKind::Copy : HistoryKind::Rename,
                        via.isEmpty() ? QString() : root + QLatin1Char('/') + via});
    }
    return plan;
}

#ifdef Q_OS_UNIX
/// Items for the renames "old>new" of names in `root` (the kill tests, which need POSIX signals).
FileItemList items_to_rename(const QString& root, const QStringList& renames)
{
    FileItemList items;
    for (const QString& pair : renames) {
        const QStringList names = pair.split(QLatin1Char('>'));
        items.append(FileItem(root + QLatin1Char('/') + names.at(0), names.at(0), names.at(1)));
    }
    return items;
}
#endif

/// One line of a run's file: the fields, a tab and the checksum of the fields.
QByteArray journal_line(const QByteArray& body)
{
    quint32 hash = 2166136261u;
    for (const char c : body) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return body + '\t' + QByteArray::number(hash, 16).rightJustified(8, '0') + '\n';
}

bool perform(const PlannedStep& step)
{
    if (step.kind == HistoryKind::Copy) {
        return QFile::copy(step.old_path, step.new_path);
    }
    return QDir().rename(step.old_path, step.new_path);
}

#ifdef Q_OS_UNIX
/// Runs `work` in a child process that then ends without any clean-up, as a crash would.
bool run_and_crash(const std::function<void()>& work)
{
    const pid_t child = fork();
    if (child == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status);
}
#endif

} // namespace

void TestHistoryJournal::write_two_runs(HistoryJournal& writer) const
{
    writer.begin_batch(parse_plan({QStringLiteral("一>二")}, dir_->path()));
    writer.add_operation(at(QStringLiteral("一")), at(QStringLiteral("二")), true, HistoryKind::Rename);
    writer.end_batch();
    writer.begin_batch(parse_plan({QStringLiteral("三>四")}, dir_->path()));
    writer.add_operation(at(QStringLiteral("三")), at(QStringLiteral("四")), true, HistoryKind::Rename);
}

void TestHistoryJournal::initTestCase()
{
    // Undoing a copy puts it into the trash, which lives in the per-user data folder.
    QVERIFY(data_.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
}

void TestHistoryJournal::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestHistoryJournal::make_files(const QStringList& names)
{
    for (const QString& name : names) {
        QFile file(at(name));
        QVERIFY(QDir().mkpath(QFileInfo(file).path()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
}

QStringList TestHistoryJournal::describe(const std::optional<HistoryJournal::Batch>& batch, const QString& root)
{
    QStringList out;
    if (!batch) {
        return out;
    }
    for (const HistoryJournal::Entry& e : batch->entries) {
        const QString old_name = QDir(root).relativeFilePath(e.old_path);
        const QString new_name = e.new_path.isEmpty() ? QString() : QDir(root).relativeFilePath(e.new_path);
        QString line = old_name + (e.kind == HistoryKind::Copy ? QStringLiteral("=>") : QStringLiteral(">")) + new_name;
        if (!e.success) {
            line += QStringLiteral(" 失败");
        }
        if (e.undone) {
            line += QStringLiteral(" 已撤销");
        }
        out.append(line);
    }
    return out;
}

QStringList TestHistoryJournal::describe(const QVector<HistoryPair>& pairs, const QString& root)
{
    HistoryJournal::Batch batch;
    for (const HistoryPair& pair : pairs) {
        HistoryJournal::Entry entry;
        entry.old_path = pair.old;
        entry.new_path = pair.new_;
        entry.success = pair.success;
        entry.kind = pair.kind;
        entry.undone = pair.undone;
        batch.entries.push_back(entry);
    }
    return describe(batch, root);
}

std::optional<HistoryJournal::Batch> TestHistoryJournal::load_paths_later(HistoryJournal& reader)
{
    std::optional<HistoryJournal::Batch> batch = reader.load(false);
    if (!batch) {
        return batch;
    }
    [&] {
        QCOMPARE(batch->lines.size(), batch->entries.size());
        for (const HistoryJournal::Entry& e : batch->entries) {
            QVERIFY(e.old_path == HistoryJournal::unread_path());
            QVERIFY(e.new_path.isEmpty() || e.new_path == HistoryJournal::unread_path());
        }
    }();
    const qint64* const lines = batch->lines.data();
    const auto paths = reader.read_paths(batch->token, lines, lines + batch->lines.size());
    if (!paths) {
        return std::nullopt;
    }
    for (size_t i = 0; i < batch->entries.size(); ++i) {
        HistoryJournal::Entry& e = batch->entries[i];
        e.old_path = (*paths)[i].old_path;
        e.new_path = e.new_path.isEmpty() ? ItemPath() : (*paths)[i].new_path;
    }
    return batch;
}

QStringList TestHistoryJournal::run_files() const
{
    return QDir(journal()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void TestHistoryJournal::round_trip_across_restarts()
{
#ifdef Q_OS_WIN
    const QString odd = QStringLiteral("制表\t换行\n百分号%名😀é.txt"); // a backslash separates folders there
#else
    const QString odd = QStringLiteral("制表\t换行\n反斜杠\\名😀é.txt");
#endif
    {
        HistoryJournal first(journal());
        QVERIFY(!first.load());
        first.begin_batch(parse_plan({QStringLiteral("旧.txt>新.txt")}, dir_->path()));
        first.add_operation(at(QStringLiteral("旧.txt")), at(QStringLiteral("新.txt")), true, HistoryKind::Rename);
        first.end_batch();

        const QString token = first.begin_batch(
            parse_plan({QStringLiteral("甲.txt>乙.txt"), QStringLiteral("丙.txt=>") + odd}, dir_->path()));
        first.add_operation(at(QStringLiteral("甲.txt")), at(QStringLiteral("乙.txt")), true, HistoryKind::Rename);
        first.add_operation(at(QStringLiteral("丙.txt")), QString(), false, HistoryKind::Copy);
        // A step the plan did not list (an entry put back under its own name) is kept too.
        first.add_operation(at(QStringLiteral("暂存")), at(odd), true, HistoryKind::Rename);
        first.mark_undone(token, 0);
    } // the journal of a program that ended normally

    HistoryJournal second(journal());
    const std::optional<HistoryJournal::Batch> newest = second.load();
    QVERIFY(newest);
    QCOMPARE(describe(newest, dir_->path()),
             (QStringList{QStringLiteral("甲.txt>乙.txt 已撤销"), QStringLiteral("丙.txt=> 失败"),
                          QStringLiteral("暂存>") + odd}));
    QCOMPARE(newest->entries.at(2).new_path.text(), at(odd));
    QVERIFY(newest->started.isValid());
    QVERIFY(!second.changed_on_disk());
}

void TestHistoryJournal::run_cut_short_is_settled_from_the_file_system_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<int>("recorded");        // leading steps taken and recorded
    QTest::addColumn<bool>("under_way_done"); // the next step was taken, its record lost
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("announced"); // steps announced, so records may be written in bunches

    // Every case twice: records written at once, and records gathered and lost with the process.
    const auto row = [](const char* name, const QStringList& files, const QStringList& plan, int recorded,
                        bool under_way_done, const QStringList& expected) {
        for (const bool announced : {false, true}) {
            QTest::newRow(qPrintable(QString::fromUtf8(name) + (announced ? QStringLiteral("_批量记录") : QString())))
                << files << plan << recorded << under_way_done << expected << announced;
        }
    };

    const QStringList three = {QStringLiteral("一.txt"), QStringLiteral("二.txt"), QStringLiteral("三.txt")};
    const QStringList three_plan = {QStringLiteral("一.txt>壹.txt"), QStringLiteral("二.txt>贰.txt"),
                                    QStringLiteral("三.txt>叁.txt")};
    row("最后一步已完成但未记录", three, three_plan, 1, true,
        QStringList{QStringLiteral("一.txt>壹.txt"), QStringLiteral("二.txt>贰.txt")});
    row("最后一步尚未发生", three, three_plan, 1, false, QStringList{QStringLiteral("一.txt>壹.txt")});
    row("第一步之前崩溃", three, three_plan, 0, false, QStringList{});

    const QStringList chain_files = {QStringLiteral("a"), QStringLiteral("b")};
    const QStringList chain = {QStringLiteral("b>c"), QStringLiteral("a>b")};
    row("链式改名_第一步未记录", chain_files, chain, 0, true, QStringList{QStringLiteral("b>c")});
    row("链式改名_第二步未记录", chain_files, chain, 1, true,
        QStringList{QStringLiteral("b>c"), QStringLiteral("a>b")});
    row("链式改名_第二步未发生", chain_files, chain, 1, false, QStringList{QStringLiteral("b>c")});

    const QStringList swap = {QStringLiteral("甲>甲.tmp"), QStringLiteral("乙>甲"), QStringLiteral("甲.tmp>乙")};
    const QStringList swap_files = {QStringLiteral("甲"), QStringLiteral("乙")};
    row("互换_暂存一步未记录", swap_files, swap, 0, true, QStringList{QStringLiteral("甲>甲.tmp")});
    row("互换_暂存名尚不存在时不当作已完成", swap_files, swap, 0, false, QStringList{});
    row("互换_第二步未记录", swap_files, swap, 1, true,
        QStringList{QStringLiteral("甲>甲.tmp"), QStringLiteral("乙>甲")});
    row("互换_最后一步未记录", swap_files, swap, 2, true,
        QStringList{QStringLiteral("甲>甲.tmp"), QStringLiteral("乙>甲"), QStringLiteral("甲.tmp>乙")});

    const QStringList copy = {QStringLiteral("照片.jpg=>输出/照片_1.jpg"), QStringLiteral("视频.mp4=>输出/视频_2.mp4")};
    const QStringList copy_files = {QStringLiteral("照片.jpg"), QStringLiteral("视频.mp4"),
                                    QStringLiteral("输出/说明.txt")};
    row("复制_副本已生成但未记录", copy_files, copy, 1, true,
        QStringList{QStringLiteral("照片.jpg=>输出/照片_1.jpg"), QStringLiteral("视频.mp4=>输出/视频_2.mp4")});
    row("复制_副本尚未生成", copy_files, copy, 1, false, QStringList{QStringLiteral("照片.jpg=>输出/照片_1.jpg")});

    // Plain renames, a swap and a chain in one run: steps that reuse a path must not be told apart
    // by the file system alone.
    const QStringList mixed =
        QStringList{three_plan.at(0)} + swap + QStringList{three_plan.at(1)} + chain + QStringList{three_plan.at(2)};
    const QStringList mixed_files = three + swap_files + chain_files;
    row("混合_全部完成仅最后一步未记录", mixed_files, mixed, 7, true, mixed);
    row("混合_互换与链式之间崩溃", mixed_files, mixed, 5, false, mixed.mid(0, 5));
    row("混合_互换中途崩溃", mixed_files, mixed, 2, true, mixed.mid(0, 3));

    // Moving a folder moves what a step before renamed in it: the file system no longer shows that step.
    const QStringList album = {QStringLiteral("相册/1.jpg>相册/一.jpg"), QStringLiteral("相册>相册2023"),
                               QStringLiteral("其他.txt>其它.txt")};
    const QStringList album_files = {QStringLiteral("相册/1.jpg"), QStringLiteral("其他.txt")};
    row("文件夹_内容改名后文件夹改名未记录", album_files, album, 1, true, album.mid(0, 2));
    row("文件夹_全部完成仅最后一步未记录", album_files, album, 2, true, album);
}

void TestHistoryJournal::run_cut_short_is_settled_from_the_file_system()
{
#ifndef Q_OS_UNIX
    QSKIP("a crash is simulated with fork()");
#else
    QFETCH(QStringList, files);
    QFETCH(QStringList, plan);
    QFETCH(int, recorded);
    QFETCH(bool, under_way_done);
    QFETCH(QStringList, expected);
    QFETCH(bool, announced);

    make_files(files);
    const std::vector<PlannedStep> steps = parse_plan(plan, dir_->path());
    const QString path = journal();
    QVERIFY(run_and_crash([&] {
        auto* journal = new HistoryJournal(path); // never destroyed: the process dies with the run open
        journal->load();
        journal->begin_batch(steps);
        const auto take = [&](const PlannedStep& step) {
            if (announced) {
                journal->about_to_change(step.old_path, step.new_path);
            }
            if (!perform(step)) {
                _exit(3);
            }
        };
        for (int i = 0; i < recorded; ++i) {
            take(steps[size_t(i)]);
            journal->add_operation(steps[size_t(i)].old_path, steps[size_t(i)].new_path, true, steps[size_t(i)].kind);
        }
        if (under_way_done) {
            take(steps[size_t(recorded)]);
        }
    }));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("上次运行被中断")));
    HistoryJournal after(path);
    QCOMPARE(describe(after.load(), dir_->path()), expected);
    // Settled once: a second reading finds the same run and settles nothing again.
    HistoryJournal again(path);
    QCOMPARE(describe(again.load(), dir_->path()), expected);
#endif
}

void TestHistoryJournal::run_of_a_live_process_is_left_open()
{
    make_files({QStringLiteral("一.txt"), QStringLiteral("二.txt")});
    const std::vector<PlannedStep> steps =
        parse_plan({QStringLiteral("一.txt>壹.txt"), QStringLiteral("二.txt>贰.txt")}, dir_->path());
    HistoryJournal running(journal());
    running.begin_batch(steps);
    QVERIFY(perform(steps[0]));
    running.add_operation(steps[0].old_path, steps[0].new_path, true, HistoryKind::Rename);
    QVERIFY(perform(steps[1])); // under way in the running program: not yet recorded

    // Another reader (the other program) neither settles nor closes the run of a program that runs.
    HistoryJournal reader(journal());
    QCOMPARE(describe(reader.load(), dir_->path()), QStringList{QStringLiteral("一.txt>壹.txt")});
    running.add_operation(steps[1].old_path, steps[1].new_path, true, HistoryKind::Rename);
    QVERIFY(reader.changed_on_disk());
    QCOMPARE(describe(reader.load(), dir_->path()),
             (QStringList{QStringLiteral("一.txt>壹.txt"), QStringLiteral("二.txt>贰.txt")}));
}

void TestHistoryJournal::damaged_journal_keeps_what_precedes_the_damage_data()
{
    QTest::addColumn<QString>("damage"); // done to the newest run's file
    QTest::addColumn<QStringList>("expected");

    const QStringList newest = {QStringLiteral("三>四")};
    const QStringList older = {QStringLiteral("一>二")};
    QTest::newRow("最后一行被截断") << QStringLiteral("truncate") << newest;
    QTest::newRow("末尾有杂乱数据") << QStringLiteral("garbage") << newest;
    QTest::newRow("计划中一行有错字节") << QStringLiteral("flip") << older;
    QTest::newRow("文件头损坏") << QStringLiteral("header") << older;
    QTest::newRow("空文件") << QStringLiteral("empty") << older;
}

void TestHistoryJournal::damaged_journal_keeps_what_precedes_the_damage()
{
    QFETCH(QString, damage);
    QFETCH(QStringList, expected);

    {
        HistoryJournal writer(journal());
        write_two_runs(writer);
    }
    QCOMPARE(run_files().size(), 2);
    QFile file(QDir(journal()).filePath(run_files().last()));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const int plan_line = bytes.indexOf("\nP\t") + 1;
    QVERIFY(plan_line > 0);
    if (damage == QLatin1String("truncate")) {
        bytes.chop(3);
    } else if (damage == QLatin1String("garbage")) {
        bytes.append("\x01\x02 不是记录\n");
    } else if (damage == QLatin1String("flip")) {
        bytes[plan_line + 2] = bytes.at(plan_line + 2) == 'R' ? 'C' : 'R';
    } else if (damage == QLatin1String("header")) {
        bytes[2] = 'X';
    } else {
        bytes.clear();
    }
    QVERIFY(file.resize(0));
    file.write(bytes);
    file.close();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("撤销记录已损坏")));
    HistoryJournal reader(journal());
    QCOMPARE(describe(reader.load(), dir_->path()), expected);

    // New runs go on beside the repaired ones and read back whole.
    reader.begin_batch(parse_plan({QStringLiteral("五>六")}, dir_->path()));
    reader.add_operation(at(QStringLiteral("五")), at(QStringLiteral("六")), true, HistoryKind::Rename);
    reader.end_batch();
    HistoryJournal later(journal());
    QCOMPARE(describe(later.load(), dir_->path()), QStringList{QStringLiteral("五>六")});
}

void TestHistoryJournal::long_runs_read_back_whole_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("name_length");

    // The plan is written, and the file read, in pieces of a megabyte: lines cross their borders,
    // and a line may be longer than a piece.
    QTest::newRow("几千步跨越多段") << 6000 << 120;
    QTest::newRow("一条记录长于一段") << 2 << (1 << 20);
}

void TestHistoryJournal::long_runs_read_back_whole()
{
    QFETCH(int, steps);
    QFETCH(int, name_length);

    std::vector<PlannedStep> plan;
    QStringList expected;
    for (int i = 0; i < steps; ++i) {
        const QString base = QStringLiteral("%1号").arg(i) + QString(name_length, QChar(0x540d));
        plan.push_back({at(base), at(base + QStringLiteral(".新")), HistoryKind::Rename, {}});
        expected.append(base + QStringLiteral(">") + base + QStringLiteral(".新"));
    }
    {
        HistoryJournal writer(journal());
        writer.begin_batch(plan);
        for (const PlannedStep& step : plan) {
            writer.about_to_change(step.old_path, step.new_path);
            writer.add_operation(step.old_path, step.new_path, true, HistoryKind::Rename);
        }
        writer.end_batch(RunCounts{steps, 0, 0});
    }
    QVERIFY(QFileInfo(QDir(journal()).filePath(run_files().last())).size() > (1 << 20));
    HistoryJournal reader(journal());
    const std::optional<HistoryJournal::Batch> batch = reader.load();
    QVERIFY(batch);
    QVERIFY(batch->counts);
    QCOMPARE(batch->counts->done, steps);
    QCOMPARE(describe(batch, dir_->path()), expected);
    // Read without the paths, then each of them from its line: the same run.
    HistoryJournal later(journal());
    QCOMPARE(describe(load_paths_later(later), dir_->path()), expected);
}

void TestHistoryJournal::paths_read_back_exactly_data()
{
    QTest::addColumn<QStringList>("paths");

    // Paths in pairs (old, new), relative to the tree; the reader shares the folder part of a path
    // with the path before when it is the same.
    QTest::newRow("一个文件夹里的名字") << QStringList{
        QStringLiteral("相册 1/IMG_1.JPG"), QStringLiteral("相册 1/2024_IMG_1.jpg"), QStringLiteral("相册 1/照片.png"),
        QStringLiteral("相册 1/2024_照片.png")};
    QTest::newRow("前缀相同的文件夹") << QStringList{QStringLiteral("相册 1/a"),  QStringLiteral("相册 10/a"),
                                                     QStringLiteral("相册 10/b"), QStringLiteral("相册 1/b"),
                                                     QStringLiteral("相册/1/c"),  QStringLiteral("相册 1/c")};
    QTest::newRow("以字节序标记开头的名字") << QStringList{
        QStringLiteral("夹/普通.txt"), QStringLiteral("夹/") + QChar(0xfeff) + QStringLiteral("标记.txt"),
        QChar(0xfeff) + QStringLiteral("夹/x"), QChar(0xfeff) + QStringLiteral("夹/") + QChar(0xfeff)};
    QTest::newRow("代理对与转义") << QStringList{QStringLiteral("夹/😀é.txt"), QStringLiteral("夹/反斜杠\\名.txt"),
                                                 QStringLiteral("夹/制表\t名"), QStringLiteral("夹/名")};
    QTest::newRow("同名不同层") << QStringList{QStringLiteral("甲/乙/丙"), QStringLiteral("甲/乙丙"),
                                               QStringLiteral("甲乙/丙"), QStringLiteral("甲/乙/丙/丁")};
}

void TestHistoryJournal::paths_read_back_exactly()
{
    QFETCH(QStringList, paths);

    // The same run is written with each path as one text, and with each path kept as folder and
    // name (a scan's items, the folder's text shared along a folder): the lines are the same bytes.
    QString kept_folder;
    const auto in_parts = [&kept_folder](const QString& path) {
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (path.left(slash + 1) != kept_folder) {
            kept_folder = path.left(slash + 1);
        }
        return ItemPath(kept_folder, path.mid(slash + 1));
    };
    QList<QByteArray> written;
    for (const bool parts : {false, true}) {
        std::vector<PlannedStep> plan;
        for (int i = 0; i + 1 < paths.size(); i += 2) {
            const QString from = at(paths.at(i));
            const QString to = at(paths.at(i + 1));
            plan.push_back({parts ? in_parts(from) : ItemPath(from),
                            parts ? in_parts(to) : ItemPath(to),
                            HistoryKind::Rename,
                            {}});
        }
        const QString folder = journal() + (parts ? QStringLiteral("-分开") : QString());
        {
            HistoryJournal writer(folder);
            writer.begin_batch(plan);
            for (const PlannedStep& step : plan) {
                writer.about_to_change(step.old_path, step.new_path);
                writer.add_operation(step.old_path, step.new_path, true, HistoryKind::Rename);
            }
            // A step the plan did not list is written out with its paths.
            writer.add_operation(plan.back().new_path, plan.front().old_path, true, HistoryKind::Rename);
            writer.end_batch(RunCounts{int(plan.size()) + 1, 0, 0});
        }
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(files.size(), 1);
        QFile file(QDir(folder).filePath(files.first()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The records of the steps name them by their place in the plan.
        for (int i = 0; i < int(plan.size()); ++i) {
            QVERIFY(bytes.contains(journal_line("D\t" + QByteArray::number(i))));
        }
        QList<QByteArray> lines = bytes.split('\n');
        QVERIFY(lines.size() > 2);
        lines.removeAt(1); // the run's time and process
        written.append(lines.join('\n'));

        HistoryJournal reader(folder);
        const std::optional<HistoryJournal::Batch> batch = reader.load();
        QVERIFY(batch);
        QCOMPARE(batch->entries.size(), plan.size() + 1);
        for (size_t i = 0; i < plan.size(); ++i) {
            QCOMPARE(batch->entries[i].old_path.text(), plan[i].old_path.text());
            QCOMPARE(batch->entries[i].new_path.text(), plan[i].new_path.text());
        }
        QCOMPARE(batch->entries.back().old_path.text(), plan.back().new_path.text());
        QCOMPARE(batch->entries.back().new_path.text(), plan.front().old_path.text());
        // Read without the paths, then each of them from its line, a planned step's or its own.
        HistoryJournal later(folder);
        QCOMPARE(describe(load_paths_later(later), dir_->path()), describe(batch, dir_->path()));
    }
    QCOMPARE(written.at(1), written.at(0));
}

void TestHistoryJournal::scanned_run_across_folders_reads_back_exactly()
{
    // A scan keeps each path as its folder's shared text and a name. Equal names in different
    // folders, names holding a byte-order mark, a tab, a backslash or a line break, and folders
    // renamed after their contents: a later start reads every step back as the paths the run took,
    // and undoes them all.
    const QString bom(QChar(0xfeff));
    make_files({QStringLiteral("甲/同.txt"), QStringLiteral("乙/同.txt"), QStringLiteral("甲/乙/同.txt"),
                QStringLiteral("甲/甲/同.txt"),
                QStringLiteral("标") + bom + QStringLiteral("记/名") + bom + QStringLiteral(".txt"),
                QStringLiteral("制表\t夹/a.txt"), QStringLiteral("反斜\\杠/b\\c.txt"), QStringLiteral("反斜\\杠/d.txt"),
                QStringLiteral("换行\n夹/c.txt")});
    const QStringList before = tree();
    QStringList expected;
    {
        RenameEngine first;
        first.history.use_journal(journal());
        FileItemList items = FileLoader().load_directory(dir_->path());
        for (FileItem& item : items) {
            item.new_name = QStringLiteral("新") + item.original_name;
            item.name_edited = true;
            item.selected = !item.original_path.text().startsWith(at(QStringLiteral("记录")));
        }
        first.preview_rename(items);
        for (const FileItem& item : items) {
            // A folder whose new name would hold a tab or a line break is refused, and its entries
            // still go; a folder's entries move before the folder, so every step takes the listed
            // paths.
            if (BatchPlan::is_candidate(item)) {
                expected.append(item.original_path.text() + QLatin1Char('>') + item.get_full_new_path());
            }
        }
        const RenameResult result = first.execute_rename(items);
        QCOMPARE(result.success, expected.size());
    } // the program ends
    // All but the three folders and the file whose names hold a tab, a line break or a backslash.
    QCOMPARE(expected.size(), 13);
    expected.sort();

    RenameEngine second;
    second.history.use_journal(journal());
    QStringList read_back;
    for (const HistoryPair& entry : second.history.get_last_batch()) {
        read_back.append(entry.old.text() + QLatin1Char('>') + entry.new_.text());
    }
    read_back.sort();
    QCOMPARE(read_back, expected);
    QCOMPARE(second.undo_last_batch().success, expected.size());
    QCOMPARE(tree(), before);
}

void TestHistoryJournal::keeps_the_newest_runs()
{
    // A plan file left behind by a process that died while writing it goes with the old runs.
    make_files({QStringLiteral("记录/undo_journal/0000000000001-000000000000.tmp")});
    HistoryJournal writer(journal());
    writer.max_batches = 5;
    QStringList tokens;
    for (int run = 1; run <= 12; ++run) {
        const QString old_name = QStringLiteral("第%1次").arg(run);
        tokens.append(writer.begin_batch(parse_plan({old_name + QStringLiteral(">结果")}, dir_->path())));
        writer.add_operation(at(old_name), at(QStringLiteral("结果")), true, HistoryKind::Rename);
        writer.end_batch();
    }
    QCOMPARE(run_files(), tokens.mid(7));
    HistoryJournal reader(journal());
    QCOMPARE(describe(reader.load(), dir_->path()), QStringList{QStringLiteral("第12次>结果")});

    // Beyond the byte limit only the newest run stays, however large.
    reader.max_bytes = 1;
    const QString token = reader.begin_batch(parse_plan({QStringLiteral("甲>乙")}, dir_->path()));
    reader.end_batch();
    QCOMPARE(run_files(), QStringList{token});
}

void TestHistoryJournal::damaged_older_run_is_not_read()
{
    HistoryJournal writer(journal());
    write_two_runs(writer);
    writer.end_batch();

    QFile older(QDir(journal()).filePath(run_files().first()));
    QVERIFY(older.open(QIODevice::WriteOnly | QIODevice::Truncate));
    older.write("\x01\x02 不是记录\n");
    older.close();

    HistoryJournal reader(journal());
    QCOMPARE(describe(reader.load(), dir_->path()), QStringList{QStringLiteral("三>四")});
    // Left as it was: reading the newest run did not even open it.
    QVERIFY(older.open(QIODevice::ReadOnly));
    QCOMPARE(older.readAll(), QByteArray("\x01\x02 不是记录\n"));
}

void TestHistoryJournal::notices_writes_of_another_process()
{
    HistoryJournal window(journal());
    QVERIFY(!window.load());
    QVERIFY(!window.changed_on_disk());
    window.begin_batch(parse_plan({QStringLiteral("a>b")}, dir_->path()));
    window.add_operation(at(QStringLiteral("a")), at(QStringLiteral("b")), true, HistoryKind::Rename);
    QVERIFY(!window.changed_on_disk()); // its own writes

    HistoryJournal command_line(journal());
    const std::optional<HistoryJournal::Batch> batch = command_line.load();
    QVERIFY(batch);
    QVERIFY(batch->running); // the window's run is still open
    command_line.mark_undone(batch->token, 0);
    QVERIFY(window.changed_on_disk());
    // Undone as a whole, the run is nothing for undo any more, though the history keeps it.
    QVERIFY(!window.load());
    const std::vector<RunSummary> runs = window.list_runs();
    QCOMPARE(int(runs.size()), 1);
    QVERIFY(runs[0].undone);
    QVERIFY(!runs[0].can_undo);
}

void TestHistoryJournal::unwritable_journal_data()
{
    QTest::addColumn<bool>("required");
    QTest::newRow("拒绝运行") << true;
    QTest::newRow("用户同意不记录") << false;
}

void TestHistoryJournal::unwritable_journal()
{
    QFETCH(bool, required);
    make_files({QStringLiteral("不是目录"), QStringLiteral("甲.txt")});
    RenameEngine engine;
    engine.record_required = required;
    // The journal's folder would have to be below a file, which stops root too.
    engine.history.use_journal(at(QStringLiteral("不是目录/undo_journal")));
    QVERIFY(!engine.history.can_record());
    FileItem item(at(QStringLiteral("甲.txt")), QStringLiteral("甲.txt"), QStringLiteral("乙.txt"));
    FileItemList items{item};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法写入撤销记录")));
    if (required) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法写入撤销记录")));
    }
    const RenameResult result = engine.execute_rename(items);
    if (required) {
        QCOMPARE(result.success, 0);
        QCOMPARE(result.skip, 1);
        QVERIFY(result.unrecorded);
        QCOMPARE(items[0].status, ItemStatus::Warning);
        QCOMPARE(items[0].problem, ItemProblem::Unrecorded);
        QCOMPARE(items[0].error_message(), QStringLiteral("无法写入撤销记录"));
        QVERIFY(QFileInfo::exists(at(QStringLiteral("甲.txt"))));
        QCOMPARE(engine.undo_last_batch().message, QStringLiteral("没有可撤销的操作"));
    } else {
        // Kept in memory: this session can still undo it.
        QCOMPARE(result.success, 1);
        QVERIFY(!result.unrecorded);
        QCOMPARE(engine.undo_last_batch().message, QStringLiteral("成功撤销 1 个文件，失败 0 个"));
        QVERIFY(QFileInfo::exists(at(QStringLiteral("甲.txt"))));
    }
}

void TestHistoryJournal::journal_failing_during_a_run_stops_it_data()
{
    QTest::addColumn<bool>("required"); // whether a run may go on without its records
    QTest::newRow("停止运行") << true;
    QTest::newRow("用户同意不记录后继续") << false;
}

void TestHistoryJournal::journal_failing_during_a_run_stops_it()
{
    QFETCH(bool, required);
#ifndef Q_OS_LINUX
    QSKIP("the journal is made to fail through the file size limit");
#else
    constexpr int count = 600;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        names.append(QStringLiteral("照片%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
    }
    make_files(names);
    RenameEngine engine;
    engine.history.use_journal(journal());
    engine.record_required = required;
    FileItemList items;
    for (const QString& name : names) {
        items.append(FileItem(at(name), name, QStringLiteral("新_") + name));
    }
    // Once the run has begun, its file may not grow: the next records fail as on a full disk (and
    // the size limit binds root too).
    struct rlimit saved
    {
    };
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    bool limited = false;
    engine.set_progress_callback([&](int, int) {
        if (!limited) {
            limited = true;
            const QStringList runs = run_files();
            struct rlimit tight = saved;
            tight.rlim_cur = rlim_t(QFileInfo(QDir(journal()).filePath(runs.last())).size());
            setrlimit(RLIMIT_FSIZE, &tight);
        }
    });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法写入撤销记录")));
    if (required) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法写入撤销记录，运行已停止")));
    }
    const RenameResult result = engine.execute_rename(items);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    if (required) {
        // Records are written a few hundred at a time: the first write that fails stops the run there.
        QVERIFY(result.unrecorded);
        QVERIFY2(result.success > 0 && result.success < count, qPrintable(QString::number(result.success)));
        QCOMPARE(result.success + result.skip, count);
        QCOMPARE(items.last().status, ItemStatus::Warning);
        QCOMPARE(items.last().error_message(), QStringLiteral("无法写入撤销记录"));
        QVERIFY(QFileInfo::exists(at(names.last())));
    } else {
        QVERIFY(!result.unrecorded);
        QCOMPARE(result.success, count);
    }

    // This session still knows every step it took.
    const UndoResult undo = engine.undo_last_batch();
    QCOMPARE(undo.success, result.success);
    QCOMPARE(tree().size(), count);
    QVERIFY(QFileInfo::exists(at(names.first())));
#endif
}

QStringList TestHistoryJournal::tree() const
{
    QStringList entries;
    QDirIterator it(dir_->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.startsWith(dir_->filePath(QStringLiteral("记录")))) {
            continue;
        }
        QFile file(path);
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<dir>");
        entries.append(QDir(dir_->path()).relativeFilePath(path) + QLatin1Char('=') + QString::fromUtf8(content));
    }
    entries.sort();
    return entries;
}

void TestHistoryJournal::undo_after_a_restart_data()
{
    QTest::addColumn<QStringList>("renames"); // "old>new" pairs of one run
    QTest::addColumn<bool>("copy");
    QTest::addColumn<int>("undone");

    QTest::newRow("就地改名") << QStringList{QStringLiteral("报告.txt>总结.txt"), QStringLiteral("相册>照片")} << false
                              << 2;
    QTest::newRow("两个名称互换") << QStringList{QStringLiteral("甲.txt>乙.txt"), QStringLiteral("乙.txt>甲.txt")}
                                  << false << 3; // one of them goes through a temporary name
    QTest::newRow("复制到目录") << QStringList{QStringLiteral("报告.txt>总结.txt")} << true << 1;
}

void TestHistoryJournal::undo_after_a_restart()
{
    QFETCH(QStringList, renames);
    QFETCH(bool, copy);
    QFETCH(int, undone);

    make_files({QStringLiteral("报告.txt"), QStringLiteral("甲.txt"), QStringLiteral("乙.txt"),
                QStringLiteral("相册/IMG_1.jpg"), QStringLiteral("输出/.keep")});
    const QStringList before = tree();
    {
        RenameEngine first;
        first.history.use_journal(journal());
        FileItemList items;
        for (const QString& pair : renames) {
            const QStringList names = pair.split(QLatin1Char('>'));
            const bool folder = QFileInfo(at(names.at(0))).isDir();
            FileItem item(at(names.at(0)), names.at(0), names.at(1), 0, {}, {}, {}, true, ItemStatus::Pending, folder);
            items.append(item);
        }
        const RenameResult result =
            copy ? first.execute_rename_to_directory(items, at(QStringLiteral("输出"))) : first.execute_rename(items);
        QCOMPARE(result.success, renames.size());
        QVERIFY(tree() != before);
    } // the program ends

    RenameEngine second;
    second.history.use_journal(journal());
    const UndoResult result = second.undo_last_batch();
    QCOMPARE(result.message, QStringLiteral("成功撤销 %1 个文件，失败 0 个").arg(undone));
    QCOMPARE(tree(), before);

    // The marks of the undo are on disk too: a third start has nothing left to move back, and above
    // all does not swap two names back again.
    RenameEngine third;
    third.history.use_journal(journal());
    QCOMPARE(third.undo_last_batch().message, QStringLiteral("没有可撤销的操作"));
    QCOMPARE(tree(), before);
}

void TestHistoryJournal::session_runs_undo_as_recorded_data()
{
    QTest::addColumn<bool>("second_recorded"); // whether the journal takes the second run
    QTest::newRow("两次运行都写入记录") << true;
    QTest::newRow("第二次运行无法写入记录") << false;
}

void TestHistoryJournal::session_runs_undo_as_recorded()
{
    QFETCH(bool, second_recorded);
    const QString root = dir_->path();
    RenameHistory history;
    history.use_journal(journal());
    const auto record = [&](const QStringList& steps, HistoryKind mode, const RunCounts& counts) {
        const std::vector<PlannedStep> plan = parse_plan(steps, root);
        history.begin_batch(plan, {RunProgram::Window, mode, {}, int(plan.size())});
        for (int i = 0; i < int(plan.size()); ++i) {
            history.about_to_change(plan[size_t(i)].old_path, plan[size_t(i)].new_path, i);
            history.add_operation(plan[size_t(i)].old_path, plan[size_t(i)].new_path, true, plan[size_t(i)].kind);
        }
        // A step that failed, and one that the plan did not list (an entry put back under its name).
        history.add_operation(at(QStringLiteral("失败.txt")), QString(), false, mode);
        history.add_operation(at(QStringLiteral("暂存")), at(QStringLiteral("原名")), true, mode);
        history.end_batch(counts);
    };
    const auto runs = [&history] {
        QStringList out;
        for (const RunSummary& run : history.list_runs()) {
            out.append(QStringLiteral("%1 %2/%3/%4%5%6%7")
                           .arg(run.info.mode == HistoryKind::Copy ? QStringLiteral("复制") : QStringLiteral("改名"))
                           .arg(run.counts.done)
                           .arg(run.counts.failed)
                           .arg(run.counts.skipped)
                           .arg(run.can_undo ? QStringLiteral(" 可撤销") : QString())
                           .arg(run.undone ? QStringLiteral(" 已撤销") : QString())
                           .arg(run.this_session ? QStringLiteral(" 本次") : QString()));
        }
        return out;
    };
    const auto undo_all_but = [&history](int kept) {
        const QVector<HistoryPair> entries = history.get_last_batch();
        for (int i = entries.size() - 1; i >= 0; --i) {
            if (i != kept && entries[i].success && !entries[i].undone) {
                history.about_to_undo(i);
                history.mark_undone(i);
            }
        }
        history.end_undo();
    };

    record({QStringLiteral("甲>.kestrune-1"), QStringLiteral("乙>甲"), QStringLiteral(".kestrune-1>乙"),
            QStringLiteral("照片/图1.jpg>照片/旅行1.jpg")},
           HistoryKind::Rename, {5, 1, 2});
    // Once the journal holds a run whole, memory keeps only its summary.
    QVERIFY(history.operations.empty());

    const QString aside = journal() + QStringLiteral(".aside");
    if (!second_recorded) {
        // The journal's folder is a file while the second run is recorded.
        QVERIFY(QDir().rename(journal(), aside));
        QFile blocker(journal());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法写入撤销记录")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法写入撤销记录")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法写入撤销记录")));
    }
    record({QStringLiteral("报告.txt=>输出/总结.txt")}, HistoryKind::Copy, {2, 1, 0});
    if (!second_recorded) {
        QVERIFY(!history.operations.empty()); // memory alone knows it
        QVERIFY(QFile::remove(journal()));
        QVERIFY(QDir().rename(aside, journal()));
    } else {
        QVERIFY(history.operations.empty());
    }

    const QStringList first_run{QStringLiteral("甲>.kestrune-1"), QStringLiteral("乙>甲"),
                                QStringLiteral(".kestrune-1>乙"), QStringLiteral("照片/图1.jpg>照片/旅行1.jpg"),
                                QStringLiteral("失败.txt> 失败"), QStringLiteral("暂存>原名")};
    const QStringList second_run{QStringLiteral("报告.txt=>输出/总结.txt"), QStringLiteral("失败.txt=> 失败"),
                                 QStringLiteral("暂存=>原名")};
    // The history lists the same runs, whichever of them the journal took.
    QCOMPARE(runs(), (QStringList{QStringLiteral("复制 2/1/0 可撤销 本次"), QStringLiteral("改名 5/1/2 可撤销 本次")}));
    QCOMPARE(describe(history.get_last_batch(), root), second_run);
    undo_all_but(-1);
    QCOMPARE(describe(history.get_last_batch(), root), first_run);
    // Half undone: the next undo reads the same entries, the undone one marked, and takes the rest.
    undo_all_but(0);
    QStringList rest = first_run;
    for (int i = 1; i < rest.size(); ++i) {
        if (!rest[i].endsWith(QStringLiteral(" 失败"))) {
            rest[i] += QStringLiteral(" 已撤销");
        }
    }
    QCOMPARE(describe(history.get_last_batch(), root), rest);
    QVERIFY(history.next_undo());
    undo_all_but(-1);
    QVERIFY(!history.next_undo());
    QVERIFY(history.get_last_batch().isEmpty());
    QCOMPARE(runs(), (QStringList{QStringLiteral("复制 2/1/0 已撤销 本次"), QStringLiteral("改名 5/1/2 已撤销 本次")}));
}

void TestHistoryJournal::run_gone_from_the_journal_is_not_undone()
{
    make_files({QStringLiteral("甲.txt"), QStringLiteral("丙.txt")});
    RenameEngine engine;
    engine.history.use_journal(journal());
    QVERIFY(!engine.history.next_undo()); // as the window looks when it opens
    for (const auto& [from, to] : {std::pair{QStringLiteral("甲.txt"), QStringLiteral("乙.txt")},
                                   std::pair{QStringLiteral("丙.txt"), QStringLiteral("丁.txt")}}) {
        FileItemList items{FileItem(at(from), from, to)};
        QCOMPARE(engine.execute_rename(items).success, 1);
    }
    // The older run's file goes (dropped for room) while the history knows that run by its summary.
    QVERIFY(QFile::remove(QDir(journal()).filePath(run_files().first())));
    QCOMPARE(engine.undo_last_batch().message, QStringLiteral("成功撤销 1 个文件，失败 0 个"));
    QCOMPARE(engine.undo_last_batch().message, QStringLiteral("没有可撤销的操作"));
    QVERIFY(QFileInfo::exists(at(QStringLiteral("乙.txt"))));
    QVERIFY(QFileInfo::exists(at(QStringLiteral("丙.txt"))));
}

void TestHistoryJournal::long_run_is_undone_a_piece_at_a_time()
{
    // More entries than undo reads paths for at a time, across folders, one of them renamed after
    // its contents: a later start moves every one back.
    QStringList names;
    for (int i = 0; i < 9000; ++i) {
        names.append(QStringLiteral("相册 %1/照片_%2.jpg").arg(i % 3).arg(i));
    }
    make_files(names);
    const QStringList before = tree();
    {
        RenameEngine first;
        first.history.use_journal(journal());
        FileItemList items;
        for (const QString& name : names) {
            const QString file_name = name.section(QLatin1Char('/'), 1);
            items.append(FileItem(at(name), file_name, QStringLiteral("新_") + file_name));
        }
        items.append(FileItem(at(QStringLiteral("相册 2")), QStringLiteral("相册 2"), QStringLiteral("旧相册"), 0, {},
                              {}, {}, true, ItemStatus::Pending, true));
        QCOMPARE(first.execute_rename(items).success, items.size());
    }
    RenameEngine second;
    second.history.use_journal(journal());
    const UndoResult undone = second.undo_last_batch();
    QCOMPARE(undone.message, QStringLiteral("成功撤销 9001 个文件，失败 0 个"));
    QCOMPARE(tree(), before);
    QCOMPARE(second.undo_last_batch().message, QStringLiteral("没有可撤销的操作"));
}

void TestHistoryJournal::unreadable_paths_leave_the_run_for_later()
{
    make_files({QStringLiteral("甲.txt"), QStringLiteral("乙.txt")});
    const QStringList before = tree();
    {
        RenameEngine first;
        first.history.use_journal(journal());
        FileItemList items{FileItem(at(QStringLiteral("甲.txt")), QStringLiteral("甲.txt"), QStringLiteral("丙.txt")),
                           FileItem(at(QStringLiteral("乙.txt")), QStringLiteral("乙.txt"), QStringLiteral("丁.txt"))};
        QCOMPARE(first.execute_rename(items).success, 2);
    }
    const QStringList renamed = tree();
    RenameEngine second;
    second.history.use_journal(journal());
    QVERIFY(second.history.next_undo()); // the run is read, without its paths
    // Then a byte of a planned step's path goes bad on disk, the file keeping its size.
    QFile file(QDir(journal()).filePath(run_files().last()));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const int step = bytes.indexOf("\nP\tR\t/");
    QVERIFY(step > 0);
    const char good = bytes.at(step + 7);
    bytes[step + 7] = good == 'x' ? 'y' : 'x';
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();

    const UndoResult failed = second.undo_last_batch();
    QCOMPARE(failed.outcome, UndoResult::Outcome::Undone);
    QCOMPARE(failed.message, QStringLiteral("成功撤销 0 个文件，失败 2 个"));
    QCOMPARE(failed.errors.size(), 1);
    QCOMPARE(failed.errors.first().second, QStringLiteral("无法读取撤销记录"));
    QCOMPARE(tree(), renamed);                       // nothing was moved, least of all to a path never read
    QVERIFY(second.history.next_undo().has_value()); // the run waits for a later undo

    // Mended, the file gives its paths again, and the run is undone whole.
    bytes[step + 7] = good;
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
    file.close();
    QCOMPARE(second.undo_last_batch().message, QStringLiteral("成功撤销 2 个文件，失败 0 个"));
    QCOMPARE(tree(), before);
}

void TestHistoryJournal::absurd_counts_are_harmless()
{
    // A run file whose lines all carry valid checksums, but whose header claims more steps than
    // any file could hold, from a process that is gone.
    const auto line = journal_line;
    QVERIFY(QDir().mkpath(journal()));
    QFile file(QDir(journal()).filePath(QStringLiteral("0000000000001-000000000001.run")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("KESTRUNE-RUN 1\n" + line("B\t1000\t2147483646\t-\t2147483647") + line("P\tR\t/a\t/b"));
    file.close();
    make_files({QStringLiteral("甲")});
    {
        RenameEngine first;
        first.history.use_journal(journal());
        FileItemList items{FileItem(at(QStringLiteral("甲")), QStringLiteral("甲"), QStringLiteral("乙"))};
        QCOMPARE(first.execute_rename(items).success, 1);
    }
    RenameEngine second;
    second.history.use_journal(journal());
    QCOMPARE(second.undo_last_batch().message, QStringLiteral("成功撤销 1 个文件，失败 0 个"));
    QCOMPARE(second.undo_last_batch().message, QStringLiteral("没有可撤销的操作"));
    QVERIFY(QFileInfo::exists(at(QStringLiteral("甲"))));
}

void TestHistoryJournal::case_change_cut_short_is_settled_by_name_data()
{
    QTest::addColumn<int>("halves"); // halves of the case change taken before the crash, unrecorded
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("尚未开始") << 0 << QStringList{};
    QTest::newRow("停在临时名称") << 1 << QStringList{QStringLiteral("photo.jpg>.kestrune-case-1")};
    QTest::newRow("已完成但未记录") << 2 << QStringList{QStringLiteral("photo.jpg>PHOTO.jpg")};
}

void TestHistoryJournal::case_change_cut_short_is_settled_by_name()
{
#ifndef Q_OS_UNIX
    QSKIP("a crash is simulated with fork()");
#else
    QFETCH(int, halves);
    QFETCH(QStringList, expected);
    make_files({QStringLiteral("photo.jpg"), QStringLiteral("other.txt")});
    const QStringList before = tree();
    const std::vector<PlannedStep> steps = parse_plan({QStringLiteral("other.txt>OTHER.txt@.kestrune-case-0"),
                                                       QStringLiteral("photo.jpg>PHOTO.jpg@.kestrune-case-1")},
                                                      dir_->path());
    const QString path = journal();
    QVERIFY(run_and_crash([&] {
        auto* journal = new HistoryJournal(path); // never destroyed: the process dies with the run open
        journal->begin_batch(steps);
        journal->about_to_change(steps[0].old_path, steps[0].new_path, 0);
        QDir().rename(steps[0].old_path, steps[0].new_path);
        journal->add_operation(steps[0].old_path, steps[0].new_path, true, HistoryKind::Rename);
        journal->about_to_change(steps[1].old_path, steps[1].new_path, 1);
        if (halves >= 1) {
            QDir().rename(steps[1].old_path, steps[1].via);
        }
        if (halves >= 2) {
            QDir().rename(steps[1].via, steps[1].new_path);
        }
    }));

    expected.prepend(QStringLiteral("other.txt>OTHER.txt"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("上次运行被中断")));
    HistoryJournal after(path);
    QCOMPARE(describe(after.load(), dir_->path()), expected);

    RenameEngine engine;
    engine.history.use_journal(path);
    QCOMPARE(engine.undo_last_batch().success, expected.size());
    QCOMPARE(tree(), before);
#endif
}

bool TestHistoryJournal::kill_then_undo(const QString& root, const QStringList& renames, int kill_at, UndoResult& undo)
{
#ifndef Q_OS_UNIX
    Q_UNUSED(root)
    Q_UNUSED(renames)
    Q_UNUSED(kill_at)
    Q_UNUSED(undo)
    return false;
#else
    const QString path = journal();
    const pid_t child = fork();
    if (child == 0) {
        auto* engine = new RenameEngine; // never destroyed: the process is killed
        engine->history.use_journal(path);
        FileItemList items = items_to_rename(root, renames);
        platform_fs::kill_before_rename(kill_at);
        engine->execute_rename(items);
        _exit(0); // the run ended before the planned kill
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return false;
    }
    RenameEngine engine;
    engine.history.use_journal(path);
    undo = engine.undo_last_batch();
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
#endif
}

void TestHistoryJournal::kill_at_any_rename_is_undone_data()
{
    QTest::addColumn<QStringList>("renames");
    QTest::newRow("大小写") << QStringList{QStringLiteral("a.txt>A.txt"), QStringLiteral("b.txt>B.TXT"),
                                           QStringLiteral("照片.jpg>照片.JPG")};
    QTest::newRow("互换与大小写") << QStringList{QStringLiteral("a.txt>b.txt"), QStringLiteral("b.txt>a.txt"),
                                                 QStringLiteral("照片.jpg>照片.JPG"), QStringLiteral("c.txt>丙.txt")};
}

void TestHistoryJournal::kill_at_any_rename_is_undone()
{
#ifndef Q_OS_UNIX
    QSKIP("a kill is simulated in a child process");
#else
    QFETCH(QStringList, renames);
    make_files({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("照片.jpg")});
    const QStringList before = tree();
    // Every moment of the run, from before its first rename to before its last.
    for (int kill_at = 1;; ++kill_at) {
        UndoResult undo;
        const bool killed = kill_then_undo(dir_->path(), renames, kill_at, undo);
        QVERIFY2(
            tree() == before,
            qPrintable(QStringLiteral("kill before rename %1: %2").arg(kill_at).arg(tree().join(QLatin1Char(' ')))));
        if (!killed) {
            QVERIFY(kill_at > renames.size());
            break;
        }
    }
#endif
}

void TestHistoryJournal::kill_between_record_writes_is_undone_data()
{
    // Records of completed steps are written a few hundred at a time: kills on either side of the
    // first writes, and inside a cycle of names that a temporary name breaks.
    QTest::addColumn<int>("kill_at");
    for (const int kill_at : {2, 256, 257, 258, 301, 303, 512, 513, 603}) {
        QTest::addRow("第 %d 次改名前", kill_at) << kill_at;
    }
}

void TestHistoryJournal::kill_between_record_writes_is_undone()
{
#ifndef Q_OS_UNIX
    QSKIP("a kill is simulated in a child process");
#else
    QFETCH(int, kill_at);
    QStringList names;
    QStringList renames;
    for (int i = 0; i < 600; ++i) {
        const QString name = QStringLiteral("照片 %1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        names.append(name);
        renames.append(name + QLatin1Char('>') + QStringLiteral("相册 %1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        if (i == 299) {
            renames << QStringLiteral("甲.txt>乙.txt") << QStringLiteral("乙.txt>丙.txt")
                    << QStringLiteral("丙.txt>甲.txt");
        }
    }
    names << QStringLiteral("甲.txt") << QStringLiteral("乙.txt") << QStringLiteral("丙.txt");
    make_files(names);
    const QStringList before = tree();
    UndoResult undo;
    QVERIFY(kill_then_undo(dir_->path(), renames, kill_at, undo));
    QCOMPARE(undo.error, 0);
    QCOMPARE(tree(), before);
    // Every rename done before the kill, the temporary name of the cycle included, was undone.
    QCOMPARE(undo.success, kill_at - 1);
#endif
}

void TestHistoryJournal::kill_on_exfat_is_undone()
{
#ifndef Q_OS_LINUX
    QSKIP("FUSE exFAT is a Linux test");
#else
    const QStringList sbin = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.exfat"), sbin);
    const QString mount = QStandardPaths::findExecutable(QStringLiteral("mount.exfat-fuse"), sbin);
    if (mkfs.isEmpty() || mount.isEmpty() || !QFileInfo(QStringLiteral("/dev/fuse")).isWritable()) {
        QSKIP("FUSE exFAT is not available here (mkfs.exfat, mount.exfat-fuse and a writable /dev/fuse)");
    }
    QTemporaryDir place;
    const QString image = place.filePath(QStringLiteral("sd.img"));
    const QString card = place.filePath(QStringLiteral("card"));
    {
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(32 * 1024 * 1024));
    }
    QVERIFY(QDir().mkpath(card));
    QCOMPARE(QProcess::execute(mkfs, {image}), 0);
    // Run as root, exfat-fuse wants a block device: the image goes through a loop device then.
    QString loop;
    const auto detach = qScopeGuard([&loop] {
        if (!loop.isEmpty()) {
            QProcess::execute(QStringLiteral("losetup"), {QStringLiteral("-d"), loop});
        }
    });
    if (QProcess::execute(mount, {image, card}) != 0) {
        QProcess losetup;
        losetup.start(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image});
        if (losetup.waitForFinished() && losetup.exitCode() == 0) {
            loop = QString::fromLocal8Bit(losetup.readAllStandardOutput()).trimmed();
        }
        if (loop.isEmpty() || QProcess::execute(mount, {loop, card}) != 0) {
            QSKIP("FUSE exFAT cannot be mounted here (neither the image nor a loop device)");
        }
    }
    const auto unmount = qScopeGuard([&] { QProcess::execute(QStringLiteral("umount"), {card}); });

    constexpr int count = 40;
    QStringList renames;
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("img_%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        names.append(name);
        renames.append(name + QLatin1Char('>') + name.toUpper());
        QFile file(QDir(card).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
    const auto card_tree = [&card] {
        QStringList entries;
        for (const QString& name : QDir(card).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            QFile file(QDir(card).filePath(name));
            entries.append(name + QLatin1Char('=') +
                           QString::fromUtf8(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()));
        }
        entries.sort();
        return entries;
    };
    const QStringList before = card_tree();
    // Each name changes through a temporary name there; the kill comes before a first attempt,
    // between the two halves and after a whole change, early and late in the run.
    for (const int kill_at : {1, 2, 3, 4, 5, 6, 20, 21, 22, 3 * count - 1, 3 * count}) {
        UndoResult undo;
        QVERIFY2(kill_then_undo(card, renames, kill_at, undo), qPrintable(QString::number(kill_at)));
        QCOMPARE(undo.error, 0);
        QVERIFY2(card_tree() == before,
                 qPrintable(
                     QStringLiteral("kill before rename %1: %2").arg(kill_at).arg(card_tree().join(QLatin1Char(' ')))));
    }
#endif
}

void TestHistoryJournal::kill_during_undo_is_finished_by_the_next_undo_data()
{
    QTest::addColumn<QStringList>("renames");
    QTest::newRow("各自独立") << QStringList{QStringLiteral("a.txt>甲.txt"), QStringLiteral("b.txt>乙.txt"),
                                             QStringLiteral("照片.jpg>相片.jpg")};
    // Undo moves c.txt back onto the name b.txt that it freed a step before, and so on.
    QTest::newRow("链") << QStringList{QStringLiteral("a.txt>b.txt"), QStringLiteral("b.txt>c.txt"),
                                       QStringLiteral("c.txt>丙.txt")};
    QTest::newRow("互换") << QStringList{QStringLiteral("a.txt>b.txt"), QStringLiteral("b.txt>a.txt"),
                                         QStringLiteral("照片.jpg>照片.JPG")};
}

void TestHistoryJournal::kill_during_undo_is_finished_by_the_next_undo()
{
#ifndef Q_OS_UNIX
    QSKIP("a kill is simulated in a child process");
#else
    QFETCH(QStringList, renames);
    make_files({QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("照片.jpg")});
    const QStringList before = tree();
    const QString path = journal();
    // Every moment of the undo, from before its first rename to before its last.
    for (int kill_at = 1;; ++kill_at) {
        {
            RenameEngine run;
            run.history.use_journal(path);
            FileItemList items = items_to_rename(dir_->path(), renames);
            QCOMPARE(run.execute_rename(items).success, renames.size());
        }
        const pid_t child = fork();
        if (child == 0) {
            auto* engine = new RenameEngine; // never destroyed: the process is killed
            engine->history.use_journal(path);
            platform_fs::kill_before_rename(kill_at);
            engine->undo_last_batch();
            _exit(0); // the undo ended before the planned kill
        }
        int status = 0;
        QVERIFY(child > 0 && waitpid(child, &status, 0) == child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;

        // The next undo takes what the cut one left, and nothing it had done already.
        RenameEngine after;
        after.history.use_journal(path);
        const UndoResult undo = after.undo_last_batch();
        QVERIFY2(tree() == before,
                 qPrintable(
                     QStringLiteral("kill before undo rename %1: %2").arg(kill_at).arg(tree().join(QLatin1Char(' ')))));
        QCOMPARE(undo.error, 0);
        if (!killed) {
            QCOMPARE(undo.outcome, UndoResult::Outcome::Nothing);
            break;
        }
    }
#endif
}

QTEST_GUILESS_MAIN(TestHistoryJournal)
#include "test_history_journal.moc"
