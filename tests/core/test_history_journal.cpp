#include "core/history_journal.h"
#include "core/rename_engine.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

#ifdef Q_OS_UNIX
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
    void keeps_the_newest_runs();
    void damaged_older_run_is_not_read();
    void notices_writes_of_another_process();
    void unwritable_journal_keeps_runs_in_memory();
    void undo_after_a_restart_data();
    void undo_after_a_restart();

private:
    QString at(const QString& name) const { return dir_->filePath(name); }
    QString journal() const { return dir_->filePath(QStringLiteral("记录/undo_journal")); }
    void make_files(const QStringList& names);
    static QStringList describe(const std::optional<HistoryJournal::Batch>& batch, const QString& root);
    QStringList run_files() const;
    /// Two runs of one step each; the second is left open.
    void write_two_runs(HistoryJournal& writer) const;
    QStringList tree() const;

    std::unique_ptr<QTemporaryDir> dir_;
    QTemporaryDir data_;
};

namespace {

// Plans are written as "old>new" for a rename and "old=>new" for a copy, names relative to the tree.
std::vector<PlannedStep> parse_plan(const QStringList& steps, const QString& root)
{
    std::vector<PlannedStep> plan;
    for (const QString& step : steps) {
        const bool copy = step.contains(QStringLiteral("=>"));
        const QStringList parts = step.split(copy ? QStringLiteral("=>") : QStringLiteral(">"));
        plan.push_back({root + QLatin1Char('/') + parts.at(0), root + QLatin1Char('/') + parts.at(1),
                        copy ? HistoryKind::Copy : HistoryKind::Rename});
    }
    return plan;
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

QStringList TestHistoryJournal::run_files() const
{
    return QDir(journal()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

void TestHistoryJournal::round_trip_across_restarts()
{
    const QString odd = QStringLiteral("制表\t换行\n反斜杠\\名.txt");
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
    QCOMPARE(newest->entries.at(2).new_path, at(odd));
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
    command_line.mark_undone(batch->token, 0);
    QVERIFY(window.changed_on_disk());
    QCOMPARE(describe(window.load(), dir_->path()), QStringList{QStringLiteral("a>b 已撤销")});
}

void TestHistoryJournal::unwritable_journal_keeps_runs_in_memory()
{
    make_files({QStringLiteral("不是目录"), QStringLiteral("甲.txt")});
    RenameEngine engine;
    // The journal's folder would have to be below a file.
    engine.history.use_journal(at(QStringLiteral("不是目录/undo_journal")));
    FileItem item(at(QStringLiteral("甲.txt")), QStringLiteral("甲.txt"), QStringLiteral("乙.txt"));
    FileItemList items{item};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("无法写入撤销记录")));
    QCOMPARE(engine.execute_rename(items).success, 1);
    QCOMPARE(engine.undo_last_batch().message, QStringLiteral("成功撤销 1 个文件，失败 0 个"));
    QVERIFY(QFileInfo::exists(at(QStringLiteral("甲.txt"))));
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
            FileItem item(at(names.at(0)), names.at(0), names.at(1), {}, {}, 0, {}, {}, {}, true, ItemStatus::Pending,
                          folder);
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
    QCOMPARE(third.undo_last_batch().message, QStringLiteral("成功撤销 0 个文件，失败 0 个"));
    QCOMPARE(tree(), before);
}

QTEST_GUILESS_MAIN(TestHistoryJournal)
#include "test_history_journal.moc"
