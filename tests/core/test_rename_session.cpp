/*
 * Unit tests for RenameSession, driven through Qt Test. Signal spies record each model-style
 * notification (about-to-reset, reset, rows inserted, removed and changed) and the row ranges it
 * carries. Most items sit under a folder that does not exist, so list bookkeeping, rule previews
 * and mappings are checked without touching the disk; run, copy and undo tests build real trees in
 * temporary folders through tree_fixture. Preview tests cover both the synchronous preview() and
 * the worker path, where a snapshot from preview_snapshot is filled by compute_preview and offered
 * back through apply_preview. Several tests wait on the event loop with QTRY or QSignalSpy::wait
 * for a worker pass to land.
 */
#include "core/rename_session.h"

#include "tree_fixture.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// Builds a file item under a folder that does not exist, so only the name takes part in what the
// session does with it.
FileItem named(const QString& name)
{
    return list_items::file_item(QStringLiteral("/nonexistent/") + name);
}

// Keeps the given order and any repeated name, which add_skips_listed_paths relies on to offer the
// same path twice.
FileItemList named_items(const QStringList& names)
{
    FileItemList items;
    for (const QString& name : names) {
        items.append(named(name));
    }
    return items;
}

// Reads the new_name of each item in list order; original_names below does the same for
// original_name.
QStringList new_names(const RenameSession& session)
{
    QStringList names;
    for (const FileItem& item : session.items()) {
        names.append(item.new_name);
    }
    return names;
}

QStringList original_names(const RenameSession& session)
{
    QStringList names;
    for (const FileItem& item : session.items()) {
        names.append(item.original_name);
    }
    return names;
}

/// The (first, last) pairs of a spy on a two-argument row-range signal.
QList<QPair<int, int>> ranges(const QSignalSpy& spy)
{
    QList<QPair<int, int>> found;
    for (const QList<QVariant>& call : spy) {
        // Each entry of the spy is one emission, so the result holds one pair per emission in the
        // order they fired.
        found.append({call.at(0).toInt(), call.at(1).toInt()});
    }
    return found;
}

// Only the prefix step is switched on; every other step keeps the default that RenameRules gives
// it.
RenameRules prefix_rules(const QString& prefix)
{
    RenameRules rules;
    rules.prefix_suffix.enabled = true;
    rules.prefix_suffix.prefix = prefix;
    return rules;
}

} // namespace

using Ranges = QList<QPair<int, int>>;
// Registering these types lets them serve as QTest data columns read back with QFETCH; the Ranges
// alias gives the macro one type name with no comma in it, which a macro argument could not hold.
Q_DECLARE_METATYPE(Ranges)
Q_DECLARE_METATYPE(RenameRules)
Q_DECLARE_METATYPE(QList<ItemStatus>)

class TestRenameSession : public QObject
{
    Q_OBJECT

    QTemporaryDir data_home_;

private Q_SLOTS:
    // Runs once before the first test function; the temporary folder is a member, so it stays in
    // place for every test and goes away with the test object.
    void initTestCase() { tree_fixture::use_data_home(data_home_); }

    // Expects load_items to announce the replacement with exactly one about_to_reset and one
    // reset, and clear to emit a further reset that leaves the list empty.
    void load_resets_the_list()
    {
        RenameSession session;
        QSignalSpy about(&session, &RenameSession::about_to_reset);
        QSignalSpy done(&session, &RenameSession::reset);
        session.load_items(named_items({QStringLiteral("甲.txt"), QStringLiteral("乙.txt")}));
        QCOMPARE(about.count(), 1);
        QCOMPARE(done.count(), 1);
        QCOMPARE(session.size(), 2);
        session.clear();
        QCOMPARE(done.count(), 2);
        QVERIFY(session.is_empty());
    }

    // The offer holds four paths: 甲 is already listed and 乙 comes twice, so only 乙 and 丙 are
    // added, the call returns 2, and they are announced as one insertion block covering rows 1 to
    // 2 after the existing row 0.
    void add_skips_listed_paths()
    {
        RenameSession session;
        session.load_items(named_items({QStringLiteral("甲.txt")}));
        QSignalSpy inserting(&session, &RenameSession::rows_about_to_be_inserted);
        QSignalSpy inserted(&session, &RenameSession::rows_inserted);
        const FileItemList offered = named_items(
            {QStringLiteral("甲.txt"), QStringLiteral("乙.txt"), QStringLiteral("乙.txt"), QStringLiteral("丙.txt")});
        QCOMPARE(session.add_items(offered), 2);
        QCOMPARE(ranges(inserting), (Ranges{{1, 2}}));
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(original_names(session),
                 (QStringList{QStringLiteral("甲.txt"), QStringLiteral("乙.txt"), QStringLiteral("丙.txt")}));

        // Nothing new: no notification at all.
        QCOMPARE(session.add_items(named_items({QStringLiteral("丙.txt")})), 0);
        // The count of announcements is unchanged, so an add that finds nothing new must not emit
        // rows_about_to_be_inserted.
        QCOMPARE(inserting.count(), 1);
    }

    // add_paths takes a function that turns a path into an item; list_items::path_item is expected
    // to tell the folder from the file by itself. The third path repeats the folder, so two items
    // are added, and the file's upper-case extension comes back in lower case.
    void add_paths_makes_items_of_their_kind()
    {
        QTemporaryDir dir;
        QVERIFY(tree_fixture::build(dir.path(), {QStringLiteral("相册/"), QStringLiteral("说明.TXT=1")}));
        const QString folder = dir.filePath(QStringLiteral("相册"));
        const QString file = dir.filePath(QStringLiteral("说明.TXT"));
        RenameSession session;
        QCOMPARE(session.add_paths({folder, file, folder}, list_items::path_item), 2);
        QVERIFY(session.items().at(0).is_folder());
        QVERIFY(!session.items().at(1).is_folder());
        QCOMPARE(session.items().at(1).extension(), QStringLiteral(".txt"));
        // Offering a file path that is already listed adds nothing, whichever item maker is passed
        // with it.
        QCOMPARE(session.add_paths({file}, list_items::file_item), 0);
        QCOMPARE(session.size(), 2);
    }

    void remove_reports_each_block_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<Ranges>("removed"); // in the order announced
        QTest::addColumn<int>("resets");

        // Traces: rows {3, 2, 4} of six are contiguous once sorted, so one block (2, 4); {0, 5, 1}
        // forms two blocks announced from the highest down, (5, 5) then (0, 1), so an earlier
        // removal never shifts the rows of a later one; {2, 2, -1, 9} of three keeps only row 2,
        // once; {7} of three removes nothing and announces nothing.
        QTest::newRow("一段连续行") << 6 << QList<int>{3, 2, 4} << Ranges{{2, 4}} << 0;
        QTest::newRow("两段，先高后低") << 6 << QList<int>{0, 5, 1} << Ranges{{5, 5}, {0, 1}} << 0;
        QTest::newRow("越界与重复的行被跳过") << 3 << QList<int>{2, 2, -1, 9} << Ranges{{2, 2}} << 0;
        QTest::newRow("没有可删的行") << 3 << QList<int>{7} << Ranges{} << 0;
        // Every even row of 200, that is 100 single-row blocks; the expected result is no
        // per-block removal signal at all and one reset instead.
        QList<int> scattered;
        for (int row = 0; row < 200; row += 2) {
            scattered.append(row);
        }
        QTest::newRow("许多分散的行重建整个列表") << 200 << scattered << Ranges{} << 1;
    }

    void remove_reports_each_block()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, rows);
        QFETCH(Ranges, removed);
        QFETCH(int, resets);

        RenameSession session;
        QStringList names;
        for (int i = 0; i < count; ++i) {
            names.append(QStringLiteral("文件%1.txt").arg(i));
        }
        session.load_items(named_items(names));
        QSignalSpy removing(&session, &RenameSession::rows_about_to_be_removed);
        QSignalSpy done(&session, &RenameSession::rows_removed);
        QSignalSpy reset(&session, &RenameSession::reset);

        // The expected return value is the number of distinct in-range rows, since the data rows
        // show remove_rows skipping negative, too-large and repeated rows.
        QSet<int> dropped;
        for (const int row : rows) {
            if (row >= 0 && row < count) {
                dropped.insert(row);
            }
        }
        QCOMPARE(session.remove_rows(rows), dropped.size());
        QCOMPARE(ranges(removing), removed);
        QCOMPARE(done.count(), removed.size());
        QCOMPARE(reset.count(), resets);
        // The remaining items must keep their relative order, whichever way the removal was
        // announced.
        QStringList kept;
        for (int i = 0; i < count; ++i) {
            if (!dropped.contains(i)) {
                kept.append(names.at(i));
            }
        }
        QCOMPARE(original_names(session), kept);
    }

    // Expected rows_changed ranges, traced: unticking row 2 gives (2, 2); toggling rows 3 and 1
    // with out-of-range 8 gives one range (1, 3) spanning both valid rows; the repeated
    // set_new_name returns false and emits nothing; set_all_selected over four rows gives (0, 3).
    // toggle_selected returns 1 here and -1 when no given row exists, emitting nothing then.
    void ticks_and_names_report_their_rows()
    {
        RenameSession session;
        session.load_items(named_items(
            {QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt"), QStringLiteral("d.txt")}));
        QSignalSpy changed(&session, &RenameSession::rows_changed);

        session.set_selected(2, false);
        QCOMPARE(session.toggle_selected({3, 1, 8}), 1);
        QCOMPARE(session.toggle_selected({9}), -1);
        QVERIFY(session.set_new_name(0, QStringLiteral("新.txt")));
        QVERIFY(!session.set_new_name(0, QStringLiteral("新.txt")));
        session.set_all_selected(true);
        QCOMPARE(ranges(changed), (Ranges{{2, 2}, {1, 3}, {0, 0}, {0, 3}}));
        QVERIFY(session.items().at(0).name_edited);
        QVERIFY(session.all_selected());
    }

    // Without rules a preview leaves each new name equal to the original; with a prefix rule it
    // changes both rows and reports them as one range (0, 1).
    void preview_follows_the_rules()
    {
        RenameSession session;
        session.load_items(named_items({QStringLiteral("照片.jpg"), QStringLiteral("说明.txt")}));
        session.preview();
        QCOMPARE(new_names(session), (QStringList{QStringLiteral("照片.jpg"), QStringLiteral("说明.txt")}));

        QSignalSpy changed(&session, &RenameSession::rows_changed);
        session.set_rules(prefix_rules(QStringLiteral("旅行_")));
        session.preview();
        QCOMPARE(new_names(session), (QStringList{QStringLiteral("旅行_照片.jpg"), QStringLiteral("旅行_说明.txt")}));
        QCOMPARE(ranges(changed), (Ranges{{0, 1}}));

        // A name typed by the user stays through later passes.
        session.set_new_name(1, QStringLiteral("自定.txt"));
        // Row 1 was set through set_new_name, which marks it name_edited, so the next preview with
        // the new prefix renames only row 0.
        session.set_rules(prefix_rules(QStringLiteral("新_")));
        session.preview();
        QCOMPARE(new_names(session), (QStringList{QStringLiteral("新_照片.jpg"), QStringLiteral("自定.txt")}));
    }

    // Each data row picks one change made between taking the snapshot and offering it back: the
    // rules, the list, a tick or the run destination.
    void stale_pass_is_dropped_data()
    {
        QTest::addColumn<int>("change");
        QTest::newRow("规则变了") << 0;
        QTest::newRow("列表加了项目") << 1;
        QTest::newRow("勾选变了") << 2;
        QTest::newRow("目标变了") << 3;
    }

    void stale_pass_is_dropped()
    {
        QFETCH(int, change);
        RenameSession session;
        session.load_items(named_items({QStringLiteral("a.txt")}));
        session.set_rules(prefix_rules(QStringLiteral("旧_")));
        // The snapshot holds the session's state as it is now; the change below comes after it, so
        // the pass computes with the old prefix.
        RenameSession::PreviewSnapshot snapshot = session.preview_snapshot();
        switch (change) {
        case 0:
            session.set_rules(prefix_rules(QStringLiteral("新_")));
            break;
        case 1:
            session.add_items(named_items({QStringLiteral("b.txt")}));
            break;
        case 2:
            session.set_selected(0, false);
            break;
        default:
            session.set_destination(RunDestination::copy_to(QStringLiteral("/nonexistent/target")));
            break;
        }
        RenameEngine engine;
        // compute_preview is static and works on the snapshot alone, so it runs here without the
        // session; its outcome still carries the old prefix.
        RenameSession::compute_preview(engine, snapshot);
        QCOMPARE(snapshot.outcomes.new_name(0), QStringLiteral("旧_a.txt"));
        QSignalSpy changed(&session, &RenameSession::rows_changed);
        // apply_preview returns false for the stale snapshot and must leave every row untouched:
        // no rows_changed and the original name still in place.
        QVERIFY(!session.apply_preview(std::move(snapshot)));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(session.items().at(0).new_name, QStringLiteral("a.txt"));

        // A pass taken after the change lands.
        RenameSession::PreviewSnapshot fresh = session.preview_snapshot();
        RenameSession::compute_preview(engine, fresh);
        QVERIFY(session.apply_preview(std::move(fresh)));
        // Only the rules change alters the prefix; after the other three changes the fresh pass
        // still uses the old rule and gives 旧_a.txt.
        QCOMPARE(session.items().at(0).new_name, change == 0 ? QStringLiteral("新_a.txt") : QStringLiteral("旧_a.txt"));
    }

    // The second row makes the list long enough that, going by its name, the naming is split into
    // blocks, so both the single and the blocked naming must keep their results out of the list.
    void pass_keeps_its_findings_beside_the_list_it_reads_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("两项") << 2;
        QTest::newRow("分块命名的长列表") << 9000;
    }

    // Only the first item contains "a" (the rest are b1.txt, b2.txt and so on), so the replace
    // rule turns a.txt into CON.txt and only row 0 should get a problem; the last row must stay as
    // named and Pending.
    void pass_keeps_its_findings_beside_the_list_it_reads()
    {
        QFETCH(int, count);
        QStringList names{QStringLiteral("a.txt")};
        for (int i = 1; i < count; ++i) {
            names.append(QStringLiteral("b%1.txt").arg(i));
        }
        RenameSession session;
        session.load_items(named_items(names));
        RenameRules rules;
        rules.replace.enabled = true;
        rules.replace.find_text = QStringLiteral("a");
        rules.replace.replace_text = QStringLiteral("CON");
        session.set_rules(rules);

        RenameSession::PreviewSnapshot snapshot = session.preview_snapshot();
        RenameEngine engine;
        // The pass writes names and problems into snapshot.outcomes rather than into the items;
        // the equal constData pointers show the snapshot still shares the session's array, with no
        // copy made.
        QVERIFY(RenameSession::compute_preview(engine, snapshot));
        // The list read is still the session's, shared and untouched.
        QCOMPARE(snapshot.items.constData(), session.items().constData());
        QCOMPARE(session.items().at(0).new_name, QStringLiteral("a.txt"));
        QCOMPARE(session.items().at(0).status, ItemStatus::Pending);
        QCOMPARE(snapshot.outcomes.new_name(0), QStringLiteral("CON.txt"));
        QCOMPARE(snapshot.outcomes.problem(0), ItemProblem::ReservedName);
        QCOMPARE(snapshot.outcomes.detail(0), QStringLiteral("CON"));

        // Holding the data pointer across apply_preview checks that the outcomes are written into
        // the existing array instead of a detached copy.
        const FileItem* const list = session.items().constData();
        QVERIFY(session.apply_preview(std::move(snapshot)));
        QCOMPARE(session.items().constData(), list); // written in place
        QCOMPARE(session.items().at(0).new_name, QStringLiteral("CON.txt"));
        QCOMPARE(session.items().at(0).status, ItemStatus::Error);
        QCOMPARE(session.items().at(0).problem_detail(), QStringLiteral("CON"));
        QCOMPARE(session.items().at(count - 1).new_name, names.last());
        QCOMPARE(session.items().at(count - 1).status, ItemStatus::Pending);

        // A name that no longer has the problem lets go of its text.
        rules.replace.replace_text = QStringLiteral("甲");
        session.set_rules(rules);
        session.preview();
        // The new replacement has no problem, so the status returns to Pending, the problem to
        // None, and the detail text from the earlier pass is cleared rather than kept.
        QCOMPARE(session.items().at(0).new_name, QStringLiteral("甲.txt"));
        QCOMPARE(session.items().at(0).status, ItemStatus::Pending);
        QCOMPARE(session.items().at(0).problem, ItemProblem::None);
        QVERIFY(session.items().at(0).problem_detail().isEmpty());
    }

    // The first row uses only a prefix; the second also enables the date-time step, so each name
    // depends on more than the item itself.
    void long_list_lets_go_of_its_names_while_a_pass_makes_them_data()
    {
        QTest::addColumn<bool>("stand_alone");
        QTest::newRow("名称只取决于各项") << true;
        QTest::newRow("名称还读取文件时间") << false;
    }

    // Uses exactly RenameSession::kDropNamesAt items, the length at which this test expects
    // computed names to be dropped while a pass runs.
    void long_list_lets_go_of_its_names_while_a_pass_makes_them()
    {
        QFETCH(bool, stand_alone);
        QStringList names;
        for (int i = 0; i < RenameSession::kDropNamesAt; ++i) {
            names.append(QStringLiteral("p%1.txt").arg(i));
        }
        RenameSession session;
        session.load_items(named_items(names));
        RenameRules rules = prefix_rules(QStringLiteral("旧_"));
        rules.datetime.enabled = !stand_alone;
        session.set_rules(rules);
        session.preview();
        // Row 1 gets a typed name after the first pass, so it must survive both the dropping of
        // computed names and the next pass.
        QVERIFY(session.set_new_name(1, QStringLiteral("自己起的.txt")));
        const QStringList before = new_names(session);
        QVERIFY(before.at(0).startsWith(QStringLiteral("旧_")));

        rules.prefix_suffix.prefix = QStringLiteral("新_");
        session.set_rules(rules);
        session.start_preview();
        // The list lets go of the names from the event loop, before the pass starts; the pass lands
        // through the worker's own calls, which this does not deliver.
        QCoreApplication::sendPostedEvents(&session, QEvent::MetaCall);
        // After the posted calls only the drop has run; the pass itself is still under way.
        QVERIFY(session.preview_pending());
        if (stand_alone) {
            // The names of the last pass are gone; a typed name stays, and rows named ahead show the
            // names of the pass under way.
            QCOMPARE(session.items().at(0).new_name, QStringLiteral("p0.txt"));
            QCOMPARE(session.items().at(1).new_name, QStringLiteral("自己起的.txt"));
            QCOMPARE(session.items().last().new_name, names.last());
            // preview_ahead(0, 9) names the first ten rows ahead of the pass; shown_item returns
            // that early item while items() still holds the dropped name.
            QVERIFY(session.preview_ahead(0, 9));
            QCOMPARE(session.shown_item(0)->new_name, QStringLiteral("新_p0.txt"));
        } else {
            // No row can be named ahead of this pass: the rows keep showing the names of the last one.
            QCOMPARE(new_names(session), before);
        }
        // A pass of this length takes a while under the sanitizers.
        QTRY_VERIFY_WITH_TIMEOUT(!session.preview_pending(), 120000);
        // Once the pass lands, both ends of the list carry the new prefix and row 1 still holds
        // the typed name.
        QCOMPARE(session.items().at(1).new_name, QStringLiteral("自己起的.txt"));
        QVERIFY(session.items().at(0).new_name.contains(QStringLiteral("新_")));
        QVERIFY(session.items().last().new_name.contains(QStringLiteral("新_")));
    }

    // Here the worker is started up front and no pass is asked for: let_go_of_computed_names posts
    // its work, and delivering the posted meta-calls reverts computed names to the originals while
    // the typed row 2 keeps its name.
    void long_list_to_be_replaced_lets_go_of_its_names()
    {
        QStringList names;
        for (int i = 0; i < RenameSession::kDropNamesAt; ++i) {
            names.append(QStringLiteral("r%1.txt").arg(i));
        }
        RenameSession session;
        session.start_worker();
        session.load_items(named_items(names));
        session.set_rules(prefix_rules(QStringLiteral("前_")));
        session.preview();
        QVERIFY(session.set_new_name(2, QStringLiteral("自己起的.txt")));
        QCOMPARE(session.items().at(1).new_name, QStringLiteral("前_r1.txt"));

        session.let_go_of_computed_names();
        QCoreApplication::sendPostedEvents(&session, QEvent::MetaCall);
        QCOMPARE(session.items().at(1).new_name, QStringLiteral("r1.txt"));
        QCOMPARE(session.items().last().new_name, names.last());
        QCOMPARE(session.items().at(2).new_name, QStringLiteral("自己起的.txt"));
        QVERIFY(!session.preview_pending()); // nothing is named again until asked
    }

    // A long list, so the tick and the typed name below arrive while the pass is still pending.
    void tick_during_a_pass_stops_it_instead_of_copying_the_list()
    {
        QStringList names;
        for (int i = 0; i < 20000; ++i) {
            names.append(QStringLiteral("q%1.txt").arg(i));
        }
        RenameSession session;
        session.load_items(named_items(names));
        session.set_rules(prefix_rules(QStringLiteral("新_")));
        QSignalSpy landed(&session, &RenameSession::preview_landed);
        session.start_preview();
        // The pointer is taken after start_preview; comparing it after the edits shows they were
        // made in the shared array without detaching it.
        const FileItem* const list = session.items().constData();
        session.set_selected(5, false);
        QVERIFY(session.set_new_name(6, QStringLiteral("改.txt")));
        // Written in place, not into a copy; the pass then starts over from the list as it is now.
        QCOMPARE(session.items().constData(), list);
        // Exactly one landing: the stopped pass lands nothing, and the restarted one brings the
        // prefix to unchanged rows while keeping the untick on row 5 and the typed name on row 6.
        QTRY_VERIFY_WITH_TIMEOUT(!session.preview_pending(), 120000);
        QCOMPARE(landed.count(), 1);
        QCOMPARE(session.items().at(4).new_name, QStringLiteral("新_q4.txt"));
        QVERIFY(!session.items().at(5).selected);
        QCOMPARE(session.items().at(6).new_name, QStringLiteral("改.txt"));
        // Every row but the unticked row 5 is requested, 19999 of 20000, since the prefix changes
        // each name.
        const QVector<int> requested = session.requested_rows();
        QCOMPARE(requested.size(), names.size() - 1);
        QVERIFY(!requested.contains(5));
    }

    // Compares the full preview of 10000 items with apply_rules_to_file applied to single items at
    // their list index, the position the numbering counter follows.
    void long_list_gets_the_names_of_one_item_at_a_time()
    {
        // A list this long is made in pieces on two threads; each name must be the one the rules give
        // the item on its own, counters following the list position.
        FileItemList items;
        for (int i = 0; i < 10000; ++i) {
            // The IMG_ number repeats every 977 items, while the second number keeps each name
            // distinct.
            items.append(named(QStringLiteral("IMG_%1 第%2张.JPG").arg(i % 977).arg(i)));
        }
        RenameRules rules = prefix_rules(QStringLiteral("旅行_"));
        rules.replace.enabled = true;
        rules.replace.use_regex = true;
        rules.replace.find_text = QStringLiteral("img_(\\d+)");
        rules.replace.replace_text = QStringLiteral("photo_\\1");
        rules.replace.case_sensitive = false;
        rules.numbering.enabled = true;
        rules.case_.enabled = true;
        rules.case_.case_type = QStringLiteral("lower");
        rules.char_clean.enabled = true;
        RenameEngine engine;
        engine.rules = rules;
        FileItemList previewed = items;
        engine.preview_rename(previewed);
        RenameEngine one_by_one;
        one_by_one.rules = rules;
        // Samples every 997th index, 0, 997 and on up to 9970, eleven items in all, against a
        // second engine with the same rules.
        for (int i = 0; i < items.size(); i += 997) {
            QCOMPARE(previewed.at(i).new_name, one_by_one.apply_rules_to_file(items.at(i), i));
        }
        // Traced for index 12: the name is IMG_12 第12张.JPG; the case-insensitive pattern turns
        // IMG_12 into photo_12, the counter at position 12 shows as 013, the prefix goes first,
        // and the lower-case step lowers the extension to .jpg.
        QCOMPARE(previewed.at(12).new_name, QStringLiteral("旅行_013_photo_12 第12张.jpg"));
    }

    // Two start_preview calls come before the event loop runs; only the second rule set must land,
    // once, with no dropped signal for the first and a single rows_changed range over both rows.
    void newer_pass_on_the_worker_supersedes_an_older_one()
    {
        RenameSession session;
        session.load_items(named_items({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        QSignalSpy landed(&session, &RenameSession::preview_landed);
        QSignalSpy dropped(&session, &RenameSession::preview_dropped);
        QSignalSpy changed(&session, &RenameSession::rows_changed);
        session.set_rules(prefix_rules(QStringLiteral("旧_")));
        session.start_preview();
        session.set_rules(prefix_rules(QStringLiteral("新_")));
        session.start_preview();
        // Nothing lands before the event loop runs; the list keeps its names meanwhile.
        QVERIFY(session.preview_pending());
        QCOMPARE(new_names(session), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        QTRY_VERIFY(!session.preview_pending());
        QCoreApplication::processEvents();
        QCOMPARE(landed.count(), 1);
        QCOMPARE(dropped.count(), 0);
        QCOMPARE(new_names(session), (QStringList{QStringLiteral("新_a.txt"), QStringLiteral("新_b.txt")}));
        QCOMPARE(ranges(changed), (Ranges{{0, 1}}));
        // The summary text counts two items, two to rename and none with a problem.
        QCOMPARE(session.preview_summary_text(), QStringLiteral("总计: 2 | 将重命名: 2 | 有问题: 0"));
    }

    // Adding an item while the pass runs makes its result stale: it is reported through
    // preview_dropped, not preview_landed, and all three rows keep their original names.
    void pass_on_the_worker_is_dropped_after_a_change()
    {
        RenameSession session;
        session.load_items(named_items({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        QSignalSpy landed(&session, &RenameSession::preview_landed);
        QSignalSpy dropped(&session, &RenameSession::preview_dropped);
        session.set_rules(prefix_rules(QStringLiteral("前_")));
        session.start_preview();
        // A tick or a typed name stops the pass and starts another (see
        // tick_during_a_pass_stops_it_instead_of_copying_the_list); other changes
        // leave it to finish, and its result is not taken.
        session.add_items(named_items({QStringLiteral("c.txt")}));
        QTRY_VERIFY(!session.preview_pending());
        QCOMPARE(landed.count(), 0);
        QCOMPARE(dropped.count(), 1);
        QCOMPARE(new_names(session),
                 (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")}));
    }

    void rows_named_ahead_get_the_names_of_the_pass_data()
    {
        QTest::addColumn<RenameRules>("rules");
        // Builds a default RenameRules, lets the given function switch steps on, and stores the
        // result as the row's only data column.
        const auto row = [](const char* name, const std::function<void(RenameRules&)>& set) {
            RenameRules rules;
            set(rules);
            QTest::newRow(name) << rules;
        };
        row("no rule", [](RenameRules&) {});
        row("replace text", [](RenameRules& r) {
            r.replace.enabled = true;
            r.replace.find_text = QStringLiteral("第");
            r.replace.replace_text = QStringLiteral("卷");
        });
        row("replace pattern", [](RenameRules& r) {
            r.replace.enabled = true;
            r.replace.use_regex = true;
            r.replace.find_text = QStringLiteral("(\\d+)");
            r.replace.replace_text = QStringLiteral("<\\1>"); // illegal characters: errors too
        });
        row("prefix and suffix after the name", [](RenameRules& r) {
            r.prefix_suffix.enabled = true;
            r.prefix_suffix.prefix = QStringLiteral("前_");
            r.prefix_suffix.suffix = QStringLiteral("_后");
            r.prefix_suffix.position = QStringLiteral("after_name");
        });
        row("delete", [](RenameRules& r) {
            r.delete_.enabled = true;
            r.delete_.delete_type = QStringLiteral("position");
            r.delete_.start_position = 0;
            r.delete_.char_count = 2;
            r.delete_.keep_extension = false;
        });
        row("case", [](RenameRules& r) {
            r.case_.enabled = true;
            r.case_.case_type = QStringLiteral("title");
        });
        row("numbering", [](RenameRules& r) {
            r.numbering.enabled = true;
            r.numbering.start_number = 7;
            r.numbering.step = 3;
        });
        row("character cleaning", [](RenameRules& r) { r.char_clean.enabled = true; });
        row("chinese numbers", [](RenameRules& r) { r.chinese_number.enabled = true; });
        row("swap", [](RenameRules& r) {
            r.swap.enabled = true;
            r.swap.separator = QStringLiteral("-");
        });
        row("new name with letters", [](RenameRules& r) {
            r.new_name.enabled = true;
            r.new_name.new_name_text = QStringLiteral("相册");
            r.new_name.use_numbering = true;
            r.new_name.numbering_type = QStringLiteral("letter");
        });
        row("new name with random codes", [](RenameRules& r) {
            r.new_name.enabled = true;
            r.new_name.use_numbering = true;
            r.new_name.numbering_type = QStringLiteral("random");
        });
        row("one name for all", [](RenameRules& r) { // every changed item clashes: the pass marks them
            r.new_name.enabled = true;
            r.new_name.new_name_text = QStringLiteral("同名");
        });
    }

    // The list mixes names with and without an extension, a reserved device name, dashes, doubled
    // spaces and a folder, so each rule step meets several shapes of name.
    void rows_named_ahead_get_the_names_of_the_pass()
    {
        QFETCH(RenameRules, rules);
        RenameSession session;
        FileItemList items =
            named_items({QStringLiteral("第一章.txt"), QStringLiteral("a-b.TXT"), QStringLiteral("第十二回 二.md"),
                         QStringLiteral("img_12.JPG"), QStringLiteral("con.txt"), QStringLiteral("x  y—z.txt"),
                         QStringLiteral("noext"), QStringLiteral("甲-乙-丙.doc")});
        items.append(list_items::folder_item(QStringLiteral("/nonexistent/相册 三")));
        session.load_items(items);
        // Row 6 (noext) gets a typed name before the rules change, so its early name must match
        // what the pass keeps for it.
        QVERIFY(session.set_new_name(6, QStringLiteral("手改.txt")));
        session.set_rules(rules);
        session.start_preview();
        // Rows 2 to 8 are on screen: their positions, not their rank among the rows, count.
        QVERIFY(session.preview_ahead(2, 8));
        // Row 1 lies outside the range, so it is not named ahead and shown_item falls back to the
        // list item.
        QVERIFY(!session.named_ahead(1));
        QCOMPARE(session.shown_item(1)->new_name, session.items().at(1).new_name);
        QList<FileItem> ahead;
        for (int row = 2; row <= 8; ++row) {
            QVERIFY(session.named_ahead(row));
            ahead.append(*session.shown_item(row));
        }
        QSignalSpy landed(&session, &RenameSession::preview_landed);
        // Waits up to ten seconds for the pass to land before comparing the early items with the
        // list.
        QVERIFY(landed.wait(10000));
        for (int row = 2; row <= 8; ++row) {
            const FileItem& passed = session.items().at(row);
            const FileItem& early = ahead.at(row - 2);
            QCOMPARE(early.new_name, passed.new_name);
            // The pass adds only what other items and the disk tell.
            if (passed.problem != ItemProblem::DuplicateNewName && passed.problem != ItemProblem::TargetExists) {
                QCOMPARE(early.status, passed.status);
                QCOMPARE(early.problem, passed.problem);
            }
            // Once the pass lands, no row stays named ahead and shown_item returns the address of
            // the list item itself.
            QVERIFY(!session.named_ahead(row));
            QCOMPARE(session.shown_item(row), &passed);
        }
    }

    // Date and time alone, and EXIF together with a prefix: in both, a name reads more than the
    // item itself.
    void rows_wait_for_the_pass_where_a_name_reads_more_than_its_item_data()
    {
        QTest::addColumn<RenameRules>("rules");
        RenameRules datetime;
        datetime.datetime.enabled = true;
        QTest::newRow("date and time") << datetime;
        RenameRules exif;
        exif.exif.enabled = true;
        exif.prefix_suffix.enabled = true;
        exif.prefix_suffix.prefix = QStringLiteral("前_");
        QTest::newRow("exif among others") << exif;
    }

    void rows_wait_for_the_pass_where_a_name_reads_more_than_its_item()
    {
        QFETCH(RenameRules, rules);
        RenameSession session;
        session.load_items(named_items({QStringLiteral("甲.jpg"), QStringLiteral("乙.jpg")}));
        session.set_rules(rules);
        session.start_preview();
        // preview_ahead returns false for such rules, nothing is named ahead, and shown_item keeps
        // the original name until the pass lands.
        QVERIFY(!session.preview_ahead(0, 1));
        QVERIFY(!session.named_ahead(0));
        QCOMPARE(session.shown_item(0)->new_name, QStringLiteral("甲.jpg"));
        QSignalSpy landed(&session, &RenameSession::preview_landed);
        // The test still waits for the landing, so the pass started here finishes inside the test.
        QVERIFY(landed.wait(10000));
    }

    void rows_named_ahead_give_way_to_a_change()
    {
        RenameSession session;
        session.load_items(named_items({QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
        // Without a pass under way there is nothing to be ahead of.
        session.set_rules(prefix_rules(QStringLiteral("旧_")));
        QVERIFY(!session.preview_ahead(0, 1));
        session.start_preview();
        QSignalSpy changed(&session, &RenameSession::rows_changed);
        // The range -3 to 9 over two rows is clamped to the rows that exist, giving one
        // rows_changed range (0, 1).
        QVERIFY(session.preview_ahead(-3, 9));
        QCOMPARE(ranges(changed), (Ranges{{0, 1}}));
        QCOMPARE(session.shown_item(1)->new_name, QStringLiteral("旧_b.txt"));
        session.set_selected(1, false);
        // The tick makes another pass due: the rows show the list again until it lands.
        QVERIFY(!session.named_ahead(1));
        QCOMPARE(session.shown_item(1)->new_name, QStringLiteral("b.txt"));
        // The shown item also carries the new untick, since it is now the list item itself.
        QVERIFY(!session.shown_item(1)->selected);
        QTRY_VERIFY(!session.preview_pending());
    }

    void pass_after_a_run_sees_what_the_run_made()
    {
        // Enough files in one folder that a pass lists the folder and keeps the listing.
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 9; ++i) {
            files.append(QStringLiteral("f%1.txt=x").arg(i));
        }
        QVERIFY(tree_fixture::build(dir.path(), files));
        RenameSession session;
        FileItemList items;
        for (int i = 0; i < 9; ++i) {
            items.append(list_items::file_item(dir.filePath(QStringLiteral("f%1.txt").arg(i))));
        }
        session.load_items(items);
        session.set_rules(prefix_rules(QStringLiteral("n_")));
        // The unticked first item is to take the name the run gives the second.
        session.set_selected(0, false);
        QVERIFY(session.set_new_name(0, QStringLiteral("n_f1.txt")));
        QSignalSpy landed(&session, &RenameSession::preview_landed);
        session.start_preview();
        QVERIFY(landed.wait(10000));
        // Before the run no file is named n_f1.txt, so the unticked row 0 with that typed name has
        // no problem yet.
        QCOMPARE(session.items().at(0).status, ItemStatus::Pending);

        // Runs row 1 alone, in place, so it takes the name n_f1.txt on disk.
        const RenameResult result = session.run({1}, QString());
        QCOMPARE(result.success, 1);
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("n_f1.txt"))));
        session.start_preview();
        QVERIFY(landed.wait(10000));
        // The next pass must see the new file: row 0's target now exists, giving a Warning with
        // TargetExists, while row 2's target is still free.
        QCOMPARE(session.items().at(0).status, ItemStatus::Warning);
        QCOMPARE(session.items().at(0).problem, ItemProblem::TargetExists);
        QCOMPARE(session.items().at(2).status, ItemStatus::Pending);
    }

    void loaded_batches_move_into_room_made_for_them()
    {
        RenameSession session;
        // begin_load starts a batched load; each append_loaded announces its own insertion block,
        // giving (0, 1), (2, 2) and (3, 3) for batches of two, one and one.
        session.begin_load();
        QSignalSpy inserted(&session, &RenameSession::rows_about_to_be_inserted);
        FileItemList first = named_items({QStringLiteral("甲.txt"), QStringLiteral("乙.txt")});
        first.squeeze();
        session.append_loaded(first);
        // The squeezed first batch has capacity 2, and the session's capacity matching it shows
        // the first batch becomes the list.
        QCOMPARE(session.capacity(), 2);
        FileItemList room;
        room.reserve(16);
        // The second argument offers spare storage reserved for 16 items; afterwards the list has
        // at least that much room.
        session.append_loaded(named_items({QStringLiteral("丙.txt")}), room);
        QVERIFY(session.capacity() >= 16);
        session.append_loaded(named_items({QStringLiteral("丁.txt")}));
        session.end_load(true);
        QCOMPARE(original_names(session), (QStringList{QStringLiteral("甲.txt"), QStringLiteral("乙.txt"),
                                                       QStringLiteral("丙.txt"), QStringLiteral("丁.txt")}));
        QCOMPARE(ranges(inserted), (Ranges{{0, 1}, {2, 2}, {3, 3}}));
        QCOMPARE(session.items().at(2).original_path, QStringLiteral("/nonexistent/丙.txt"));
    }

    // begin_load empties the visible list at once; end_load(false) brings back the single item
    // from before the load, and end_load(true) keeps what was loaded.
    void cancelled_load_brings_the_list_back()
    {
        RenameSession session;
        session.load_items(named_items({QStringLiteral("旧.txt")}));
        QSignalSpy inserted(&session, &RenameSession::rows_about_to_be_inserted);
        session.begin_load();
        QVERIFY(session.is_empty());
        session.append_loaded(named_items({QStringLiteral("甲.txt"), QStringLiteral("乙.txt")}));
        session.append_loaded(named_items({QStringLiteral("丙.txt")}));
        QCOMPARE(ranges(inserted), (Ranges{{0, 1}, {2, 2}}));
        session.end_load(false);
        QCOMPARE(original_names(session), QStringList{QStringLiteral("旧.txt")});

        session.begin_load();
        session.append_loaded(named_items({QStringLiteral("甲.txt")}));
        session.end_load(true);
        QCOMPARE(original_names(session), QStringList{QStringLiteral("甲.txt")});
    }

    void a_kept_aside_item_drops_only_a_computed_name_data()
    {
        // typed and mapped set name_edited and excel_mapped, status is stored as an int for the
        // column, and kept is the new name expected afterwards.
        QTest::addColumn<bool>("typed");
        QTest::addColumn<bool>("mapped");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("kept");
        QTest::newRow("规则算出") << false << false << int(ItemStatus::Pending) << QStringLiteral("旧.txt");
        QTest::newRow("有警告") << false << false << int(ItemStatus::Warning) << QStringLiteral("旧.txt");
        QTest::newRow("手动输入") << true << false << int(ItemStatus::Pending) << QStringLiteral("新.txt");
        QTest::newRow("表格映射") << false << true << int(ItemStatus::Pending) << QStringLiteral("新.txt");
        QTest::newRow("已重命名") << false << false << int(ItemStatus::Success) << QStringLiteral("新.txt");
    }

    // drop_computed_name is static and acts on one item: per the data, a rule-computed name with
    // status Pending or Warning reverts to the original, while a typed name, a mapped name or a
    // Success status keeps 新.txt. The original name never changes.
    void a_kept_aside_item_drops_only_a_computed_name()
    {
        QFETCH(bool, typed);
        QFETCH(bool, mapped);
        QFETCH(int, status);
        QFETCH(QString, kept);
        FileItem item = named_items({QStringLiteral("旧.txt")}).first();
        item.new_name = QStringLiteral("新.txt");
        item.name_edited = typed;
        item.excel_mapped = mapped;
        item.status = ItemStatus(status);
        RenameSession::drop_computed_name(item);
        QCOMPARE(item.new_name, kept);
        QCOMPARE(item.original_name, QStringLiteral("旧.txt"));
    }

    void mapping_keeps_own_extension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("mapped");
        QTest::addColumn<QString>("new_name");

        const QString photo = QStringLiteral("照片");
        // Traces: the source is matched, case-sensitively, against the name without its last dot
        // segment, and that segment goes back on the target. IMG_001.JPG has base IMG_001, so
        // 照片.JPG; archive.tar.gz has base archive.tar, so 备份.gz; .profile and README have no
        // extension and map whole; name. has base name and keeps its trailing dot.
        QTest::newRow("扩展名保持原样") << QStringLiteral("IMG_001.JPG") << QStringLiteral("IMG_001") << photo << true
                                        << QStringLiteral("照片.JPG");
        QTest::newRow("大小写不同不匹配") << QStringLiteral("IMG_001.JPG") << QStringLiteral("img_001") << photo
                                          << false << QStringLiteral("IMG_001.JPG");
        QTest::newRow("多个点只去掉最后一段") << QStringLiteral("archive.tar.gz") << QStringLiteral("archive.tar")
                                              << QStringLiteral("备份") << true << QStringLiteral("备份.gz");
        QTest::newRow("整个名字不是基本名") << QStringLiteral("archive.tar.gz") << QStringLiteral("archive.tar.gz")
                                            << QStringLiteral("备份") << false << QStringLiteral("archive.tar.gz");
        QTest::newRow("隐藏文件没有扩展名") << QStringLiteral(".profile") << QStringLiteral(".profile")
                                            << QStringLiteral("配置") << true << QStringLiteral("配置");
        QTest::newRow("没有扩展名") << QStringLiteral("README") << QStringLiteral("README") << QStringLiteral("说明")
                                    << true << QStringLiteral("说明");
        QTest::newRow("末尾的点算作扩展名") << QStringLiteral("name.") << QStringLiteral("name") << QStringLiteral("名")
                                            << true << QStringLiteral("名.");
#ifndef Q_OS_WIN // where a backslash separates folders and no name holds one
        // The base is cut as the spreadsheet's cells are, so a backslash in a name ends any extension.
        QTest::newRow("反斜杠后才有扩展名") << QStringLiteral("季度.v2\\报告") << QStringLiteral("季度.v2\\报告")
                                            << QStringLiteral("汇总") << true << QStringLiteral("汇总");
#endif
        // Spaces around the base are kept, so " a" does not match source a and nothing maps.
        QTest::newRow("基本名前后空格不去掉") << QStringLiteral(" a.txt") << QStringLiteral("a") << QStringLiteral("b")
                                              << false << QStringLiteral(" a.txt");
    }

    void mapping_keeps_own_extension()
    {
        QFETCH(QString, name);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, mapped);
        QFETCH(QString, new_name);

        RenameSession session;
        session.load_items({named(name)});
        QSignalSpy changed(&session, &RenameSession::rows_changed);
        // apply_mapping returns the number of mapped items and emits one rows_changed per mapped
        // row here; the session keeps the mapping even when nothing matched.
        QCOMPARE(session.apply_mapping({{source, target}}), mapped ? 1 : 0);
        QCOMPARE(session.items().at(0).excel_mapped, mapped);
        QCOMPARE(session.items().at(0).new_name, new_name);
        QCOMPARE(changed.count(), mapped ? 1 : 0);
        QCOMPARE(session.mapping().value(source), target);
    }

    void kept_mapping_reaches_loaded_lists_only()
    {
        RenameSession session;
        // keep_mapping on an empty list only stores the mapping; add_items does not apply it, but
        // load_items does, giving 甲.png the name 一.png and setting excel_mapped.
        session.keep_mapping({{QStringLiteral("甲"), QStringLiteral("一")}});
        QVERIFY(session.is_empty());

        session.add_items(named_items({QStringLiteral("甲.png")}));
        QVERIFY(!session.items().at(0).excel_mapped);

        session.load_items(named_items({QStringLiteral("甲.png"), QStringLiteral("乙.png")}));
        QCOMPARE(new_names(session), (QStringList{QStringLiteral("一.png"), QStringLiteral("乙.png")}));
        QVERIFY(session.items().at(0).excel_mapped);

        // A later mapping without 甲 leaves its earlier mapped name in place; the preview keeps it.
        QCOMPARE(session.apply_mapping({{QStringLiteral("乙"), QStringLiteral("二")}}), 1);
        session.set_rules(prefix_rules(QStringLiteral("前_")));
        session.preview();
        // Mapped names win over the prefix rule in the preview, for both the earlier and the new
        // mapping.
        QCOMPARE(new_names(session), (QStringList{QStringLiteral("一.png"), QStringLiteral("二.png")}));
    }

    void requested_rows_count_what_would_run()
    {
        RenameSession session;
        session.load_items(named_items(
            {QStringLiteral("甲.txt"), QStringLiteral("乙.txt"), QStringLiteral("丙.txt"), QStringLiteral("丁.txt")}));
        // Rows traced: 0 is a valid typed name, 1 holds a | that the preview marks Error, 2 is
        // unticked and 3 is unchanged. requested_rows gives 0 and 1; the error row is requested
        // but not runnable, so runnable is 1, matching runnable_count for the same rows.
        QVERIFY(session.set_new_name(0, QStringLiteral("新甲.txt")));
        QVERIFY(session.set_new_name(1, QStringLiteral("坏|名.txt"))); // an error: asked for, not run
        QVERIFY(session.set_new_name(2, QStringLiteral("新丙.txt")));
        session.set_selected(2, false);
        session.preview();
        QCOMPARE(session.items().at(1).status, ItemStatus::Error);
        int runnable = -1;
        const QVector<int> rows = session.requested_rows(&runnable);
        QCOMPARE(rows, (QVector<int>{0, 1}));
        QCOMPARE(runnable, 1);
        QCOMPARE(session.runnable_count(rows), runnable);
    }

    void rows_found_by_the_pass_follow_later_ticks_and_names()
    {
        RenameSession session;
        session.load_items(named_items({QStringLiteral("甲.txt"), QStringLiteral("乙.txt"), QStringLiteral("丙.txt")}));
        session.set_rules(prefix_rules(QStringLiteral("新_")));
        QVERIFY(session.set_new_name(1, QStringLiteral("坏|名.txt")));
        QSignalSpy landed(&session, &RenameSession::preview_landed);
        session.start_preview();
        QVERIFY(landed.wait(10000));
        int runnable = -1;
        // Rows found by the pass must follow later edits without another pass: unticking row 0
        // removes it, setting row 2 back to its own name removes it too, and the error row 1 stays
        // requested but never counts as runnable.
        QCOMPARE(session.requested_rows(&runnable), (QVector<int>{0, 1, 2}));
        QCOMPARE(runnable, 2);
        QVERIFY(session.all_selected());

        session.set_selected(0, false);
        QCOMPARE(session.requested_rows(&runnable), (QVector<int>{1, 2}));
        QCOMPARE(runnable, 1);
        QVERIFY(!session.all_selected());
        session.set_selected(0, true);
        QVERIFY(session.set_new_name(2, QStringLiteral("丙.txt"))); // back to its own name: nothing to do
        QCOMPARE(session.requested_rows(&runnable), (QVector<int>{0, 1}));
        QCOMPARE(runnable, 1);
        QVERIFY(session.all_selected());
    }

    void run_and_undo_round_trip()
    {
        QTemporaryDir dir;
        QVERIFY(tree_fixture::build(
            dir.path(), {QStringLiteral("照片.jpg=甲"), QStringLiteral("说明.txt=乙"), QStringLiteral("留下.txt=丙")}));
        RenameSession session;
        FileItemList items;
        for (const QString& name :
             {QStringLiteral("照片.jpg"), QStringLiteral("说明.txt"), QStringLiteral("留下.txt")}) {
            items.append(list_items::file_item(dir.filePath(name)));
        }
        session.load_items(items);
        // Only rows 0 and 1 stay ticked, so only they are requested and both are runnable.
        session.set_selected(2, false);
        session.set_rules(prefix_rules(QStringLiteral("旅行_")));
        session.preview();

        const QVector<int> rows = session.requested_rows();
        QCOMPARE(rows, (QVector<int>{0, 1}));
        QCOMPARE(session.runnable_count(rows), 2);
        int runnable = -1;
        QCOMPARE(session.requested_rows(&runnable), rows);
        QCOMPARE(runnable, 2);
        QList<int> reported;
        QSignalSpy changed(&session, &RenameSession::rows_changed);
        const RenameResult result =
            session.run(rows, QString(), [&reported](int current, int) { reported.append(current); });
        QCOMPARE(result.success, 2);
        QCOMPARE(result.error, 0);
        // The progress callback's last current value is 2, one step per renamed item.
        QCOMPARE(reported.last(), 2);
        QCOMPARE(ranges(changed), (Ranges{{0, 1}}));
        QCOMPARE(session.items().at(0).status, ItemStatus::Success);
        QCOMPARE(session.items().at(2).status, ItemStatus::Pending);
        QCOMPARE(tree_fixture::read_file(dir.filePath(QStringLiteral("旅行_照片.jpg"))), QByteArray("甲"));
        QCOMPARE(tree_fixture::read_file(dir.filePath(QStringLiteral("旅行_说明.txt"))), QByteArray("乙"));

        // adopt_renamed makes the new names the original names and paths of the run rows, so the
        // list follows the files on disk.
        session.adopt_renamed(rows);
        QCOMPARE(original_names(session), (QStringList{QStringLiteral("旅行_照片.jpg"), QStringLiteral("旅行_说明.txt"),
                                                       QStringLiteral("留下.txt")}));
        QCOMPARE(session.items().at(0).original_path, dir.filePath(QStringLiteral("旅行_照片.jpg")));

        const std::optional<RunSummary> newest = session.history().next_undo();
        QVERIFY(newest.has_value());
        // The undo result lists the run's entries as recorded, neither marked undone yet, while
        // undone_now marks both as moved back by this undo.
        const UndoResult undone = session.undo();
        QCOMPARE(undone.outcome, UndoResult::Outcome::Undone);
        QCOMPARE(undone.success, 2);
        // The result lists the run's entries as they were, and which of them it moved back.
        QCOMPARE(undone.before.size(), 2);
        QCOMPARE(undone.before.at(0).old, dir.filePath(QStringLiteral("照片.jpg")));
        QCOMPARE(undone.before.at(0).new_, dir.filePath(QStringLiteral("旅行_照片.jpg")));
        QCOMPARE(undone.before.at(1).new_, dir.filePath(QStringLiteral("旅行_说明.txt")));
        QVERIFY(!undone.before.at(0).undone && !undone.before.at(1).undone);
        QCOMPARE(undone.undone_now, (std::vector<bool>{true, true}));
        QCOMPARE(tree_fixture::read_file(dir.filePath(QStringLiteral("照片.jpg"))), QByteArray("甲"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("旅行_说明.txt"))));

        // restore_undone puts the items back to their old names with Pending status; the history
        // then has nothing more to undo.
        session.restore_undone(undone);
        QCOMPARE(original_names(session),
                 (QStringList{QStringLiteral("照片.jpg"), QStringLiteral("说明.txt"), QStringLiteral("留下.txt")}));
        QCOMPARE(session.items().at(1).status, ItemStatus::Pending);
        QCOMPARE(session.undo().outcome, UndoResult::Outcome::Nothing);
    }

    void run_outcomes_land_on_their_rows_data()
    {
        QTest::addColumn<QVector<int>>("rows"); // empty: the rows the session asks for
        QTest::addColumn<bool>("copies");
        QTest::addColumn<QList<ItemStatus>>("statuses");
        QTest::addColumn<int>("errors");

        const auto P = ItemStatus::Pending;
        const auto S = ItemStatus::Success;
        const auto W = ItemStatus::Warning;
        const auto E = ItemStatus::Error;
        // Rows: 甲 ticked, 乙 unticked, 丙 whose target appears after the preview, 丁 gone after the
        // preview, 戊 ticked.
        QTest::newRow("every requested row") << QVector<int>() << false << QList<ItemStatus>{S, P, W, E, S} << 1;
        // Expected statuses traced: 乙 is unticked and stays Pending even when requested; 丙's
        // target 新_丙.txt appears in its own folder after the preview, so a rename skips it with a
        // Warning and leaves the placeholder, while a copy into 目标 is free and succeeds; 丁 is
        // deleted after the preview and gives the one error; rows not requested stay Pending.
        QTest::newRow("one row of several") << QVector<int>{4} << false << QList<ItemStatus>{P, P, P, P, S} << 0;
        QTest::newRow("rows out of order") << QVector<int>{4, 0} << false << QList<ItemStatus>{S, P, P, P, S} << 0;
        QTest::newRow("rows with one unticked")
            << QVector<int>{0, 1, 2, 3, 4} << false << QList<ItemStatus>{S, P, W, E, S} << 1;
        QTest::newRow("copies of every requested row")
            << QVector<int>() << true << QList<ItemStatus>{S, P, S, E, S} << 1;
    }

    void run_outcomes_land_on_their_rows()
    {
        QFETCH(QVector<int>, rows);
        QFETCH(bool, copies);
        QFETCH(QList<ItemStatus>, statuses);
        QFETCH(int, errors);

        QTemporaryDir dir;
        QVERIFY(tree_fixture::build(dir.path(), {QStringLiteral("源/甲.txt=1"), QStringLiteral("源/乙.txt=2"),
                                                 QStringLiteral("源/丙.txt=3"), QStringLiteral("源/丁.txt=4"),
                                                 QStringLiteral("源/戊.txt=5"), QStringLiteral("目标/")}));
        RenameSession session;
        FileItemList items;
        for (const QString& name : {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"),
                                    QStringLiteral("丁"), QStringLiteral("戊")}) {
            items.append(list_items::file_item(dir.filePath(QStringLiteral("源/%1.txt").arg(name))));
        }
        session.load_items(items);
        session.set_selected(1, false);
        const QString target = copies ? dir.filePath(QStringLiteral("目标")) : QString();
        session.set_rules(prefix_rules(QStringLiteral("新_")));
        if (copies) {
            session.set_destination(RunDestination::copy_to(target));
        }
        session.preview();
        // Typing a name for row 0 after the preview sets name_edited, which the loop below expects
        // to be cleared only on success.
        QVERIFY(session.set_new_name(0, QStringLiteral("打的_甲.txt")));
        if (!copies) {
            QVERIFY(tree_fixture::build(dir.path(), {QStringLiteral("源/新_丙.txt=占")}));
        }
        // Deleting 丁 after the preview makes its run fail whatever the destination.
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("源/丁.txt"))));
        if (rows.isEmpty()) {
            rows = session.requested_rows();
        }

        // An empty target is passed for in-place renames; copies pass the destination folder set
        // earlier.
        const RenameResult result = session.run(rows, target);
        QList<ItemStatus> found;
        for (const FileItem& item : session.items()) {
            found.append(item.status);
        }
        QCOMPARE(found, statuses);
        QCOMPARE(result.error, errors);
        QCOMPARE(result.errors.size(), errors);
        for (int row = 0; row < session.size(); ++row) {
            const FileItem& item = session.items().at(row);
            if (item.status == ItemStatus::Error) {
                // errors.first() is enough because each data row has at most one error; it pairs
                // the failing item's original path with its error message.
                QCOMPARE(result.errors.first().first, item.original_path.text());
                QCOMPARE(result.errors.first().second, item.error_message());
                QVERIFY(!item.error_message().isEmpty());
            }
            // A success frees the name from what was typed; an item not run keeps it.
            QCOMPARE(item.name_edited, row == 0 && item.status != ItemStatus::Success);
        }
        if (!copies && statuses.at(2) == ItemStatus::Warning) {
            QCOMPARE(tree_fixture::read_file(dir.filePath(QStringLiteral("源/新_丙.txt"))), QByteArray("占"));
        }
        const QString done_dir = copies ? QStringLiteral("目标") : QStringLiteral("源");
        QCOMPARE(QFileInfo::exists(dir.filePath(done_dir + QStringLiteral("/打的_甲.txt"))),
                 statuses.at(0) == ItemStatus::Success);
        QCOMPARE(QFileInfo::exists(dir.filePath(done_dir + QStringLiteral("/新_戊.txt"))),
                 statuses.at(4) == ItemStatus::Success);
    }

    // A copy run writes the renamed copy into the target and leaves the source file in place with
    // its content.
    void copy_run_leaves_the_originals()
    {
        QTemporaryDir dir;
        QVERIFY(tree_fixture::build(dir.path(), {QStringLiteral("源/甲.txt=1"), QStringLiteral("目标/")}));
        RenameSession session;
        session.load_items({list_items::file_item(dir.filePath(QStringLiteral("源/甲.txt")))});
        const QString target = dir.filePath(QStringLiteral("目标"));
        session.set_rules(prefix_rules(QStringLiteral("副本_")));
        session.set_destination(RunDestination::copy_to(target));
        session.preview();
        const RenameResult result = session.run(session.requested_rows(), target);
        QCOMPARE(result.success, 1);
        QCOMPARE(tree_fixture::read_file(dir.filePath(QStringLiteral("目标/副本_甲.txt"))), QByteArray("1"));
        QCOMPARE(tree_fixture::read_file(dir.filePath(QStringLiteral("源/甲.txt"))), QByteArray("1"));
    }
};

// Starts a QCoreApplication without a GUI, which gives the event loop that the QTRY macros and spy
// waits need.
QTEST_GUILESS_MAIN(TestRenameSession)
#include "test_rename_session.moc"
