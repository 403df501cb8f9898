/*
 * Drives RenameEngine and BatchPlan through real renames and copies in temporary folders built by
 * tree_fixture. Checks cover item statuses, result counts, the folder listing after the run and
 * the listing after undo. Most tests build a tree, turn "old>new" entries into FileItems, preview
 * them, run them, and read outcomes back as short strings so that table rows can state
 * expectations compactly. platform_fs fault injection makes chosen paths fail, and a fault hook
 * lets another writer take a name in the middle of a run. History and journals are checked by
 * undoing, sometimes from a second engine reading the same journal, and names that are not valid
 * UTF-8 are written with raw system calls.
 */
#include "core/batch_plan.h"
#include "core/fault_injection.h"
#include "core/native_name.h"
#include "core/platform_fs.h"
#include "core/rename_engine.h"
#include "core/tree_fixture.h"
#include "utils/file_loader.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform_fs::Fault;
using tree_fixture::build;
using tree_fixture::listing;

// Lets Fault values travel through QTest data columns.
Q_DECLARE_METATYPE(platform_fs::Fault)

namespace {

// Warning message for a target held by something outside the batch; outcomes() turns it into
// "skip".
const QString kSkipped = QStringLiteral("目标文件已存在，跳过");

/// Items from "old>new" entries (paths below `root`): a trailing "*" marks a spreadsheet-mapped
/// item, a leading "!" an unticked one. Their paths are kept as a scan keeps them, or (`in_parts`
/// false) each as one text.
FileItemList make_items(const QString& root, const QStringList& renames, bool in_parts = true)
{
    FileItemList items;
    for (QString entry : renames) {
        const bool unticked = entry.startsWith(QLatin1Char('!'));
        const bool mapped = entry.endsWith(QLatin1Char('*'));
        // Cuts the marks off both ends: "!旧>新*" has 5 characters and becomes mid(1, 3), which is
        // "旧>新".
        entry = entry.mid(unticked ? 1 : 0, entry.size() - (unticked ? 1 : 0) - (mapped ? 1 : 0));
        // Everything left of the first ">" is a path under root and everything right of it is the
        // new name, which may itself contain "/".
        const int arrow = entry.indexOf(QLatin1Char('>'));
        FileItem item =
            tree_fixture::item_for(root + QLatin1Char('/') + entry.left(arrow), entry.mid(arrow + 1), in_parts);
        // An unticked item is listed but never becomes a candidate.
        item.selected = !unticked;
        // A mapped item takes its name from the spreadsheet mapping, so it is marked as mapped and
        // not as edited by hand.
        if (mapped) {
            item.name_edited = false;
            item.excel_mapped = true;
        }
        items.append(item);
    }
    return items;
}

/// "success", "skip" or "error:<message>" for each item.
QStringList outcomes(const FileItemList& items)
{
    QStringList out;
    for (const FileItem& item : items) {
        if (item.status == ItemStatus::Success) {
            out.append(QStringLiteral("success"));
        } else if (item.status == ItemStatus::Warning && item.error_message() == kSkipped) {
            out.append(QStringLiteral("skip"));
        } else {
            // Generic form "status:message", for example "pending:" for an item the run left alone
            // without a message, or "error:" followed by the system's text.
            out.append(status_key(item.status) + QLatin1Char(':') + item.error_message());
        }
    }
    return out;
}

int count_of(const QStringList& list, const QString& prefix)
{
    // Counts by prefix, so "error" matches every "error:…" row whatever its message.
    return int(std::count_if(list.cbegin(), list.cend(), [&prefix](const QString& s) { return s.startsWith(prefix); }));
}

QString error_row(int code)
{
    // Row text for a system error, using qt_error_string for the errno, e.g. ENOENT for a source
    // that is gone.
    return QStringLiteral("error:") + qt_error_string(code);
}

QStringList temporary_names(const QString& root)
{
    QStringList found;
    for (const QString& line : listing(root)) {
        // Entries carrying the engine's temporary-name prefix are parked entries that were never
        // moved back; most tests expect none after a run.
        if (line.contains(QLatin1String(".kestrune-"))) {
            found.append(line);
        }
    }
    return found;
}

/// The folder listings that a scan of `root` keeps.
std::shared_ptr<platform_fs::FolderListings> scanned_listings(const QString& root)
{
    // The listings outlive the loader: the loader only holds a raw pointer while it scans, and the
    // returned shared pointer is what an engine keeps.
    auto listings = std::make_shared<platform_fs::FolderListings>();
    FileLoader loader;
    loader.set_folder_listings(listings.get());
    loader.load_directory(root);
    return listings;
}

/// Another program that puts a file at `path` just before the first rename reaches the system.
class TakesNameBeforeRename : public platform::FaultHook
{
public:
    explicit TakesNameBeforeRename(const QString& path) : path_(path) {}

    // Injects no failure on any path; the hook is used only for its before_rename notice.
    std::optional<platform::Fault> fault_for(const platform::NativeString&) override { return std::nullopt; }

    void before_rename() override
    {
        QFile file(path_);
        // NewOnly makes the open fail if the name already exists, so nothing is overwritten; done_
        // is set either way, so only the first rename of a run sees the intruder.
        if (!done_ && file.open(QIODevice::NewOnly)) {
            file.write(QStringLiteral("别人的").toUtf8());
        }
        done_ = true;
    }

private:
    QString path_;
    bool done_ = false;
};

} // namespace

class TestRenameRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir data_home_;

private Q_SLOTS:
    // Points the fixture's data home at a temporary folder for the whole test case, before any
    // engine is created.
    void initTestCase() { tree_fixture::use_data_home(data_home_); }

    // Runs after every test function and data row, so a fault left injected cannot reach the next
    // case.
    void cleanup() { platform_fs::clear_faults(); }

    // Tree entries are "path=content" for a file and "path/" for a folder; renames use make_items'
    // syntax; expected uses the strings of outcomes(); after is the listing once the run is done.
    void execute_rename_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("renames");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("after");

        const QString ok = QStringLiteral("success");
        const QString skip = QStringLiteral("skip");
        QTest::newRow("改名到空闲名称") << QStringList{QStringLiteral("照片.jpg=甲")}
                                        << QStringList{QStringLiteral("照片.jpg>风景.jpg")} << QStringList{ok}
                                        << QStringList{QStringLiteral("风景.jpg=甲")};
        // b.txt belongs to no item, so a.txt cannot take its name and nothing moves.
        QTest::newRow("目标被无关文件占用则跳过") << QStringList{QStringLiteral("a.txt=1"), QStringLiteral("b.txt=2")}
                                                  << QStringList{QStringLiteral("a.txt>b.txt")} << QStringList{skip}
                                                  << QStringList{QStringLiteral("a.txt=1"), QStringLiteral("b.txt=2")};
        // A spreadsheet-mapped folder rename is refused too when its target is an existing folder;
        // both folders keep their contents.
        QTest::newRow("表格映射项也不覆盖") << QStringList{QStringLiteral("旧/"), QStringLiteral("旧/x=内"),
                                                           QStringLiteral("新/"), QStringLiteral("新/y=外")}
                                            << QStringList{QStringLiteral("旧>新*")} << QStringList{skip}
                                            << QStringList{QStringLiteral("新/"), QStringLiteral("新/y=外"),
                                                           QStringLiteral("旧/"), QStringLiteral("旧/x=内")};
        // Two mapped items can swap because each target is freed by the other item of the same
        // batch.
        QTest::newRow("表格映射互换不丢内容")
            << QStringList{QStringLiteral("a=甲"), QStringLiteral("b=乙")}
            << QStringList{QStringLiteral("a>b*"), QStringLiteral("b>a*")} << QStringList{ok, ok}
            << QStringList{QStringLiteral("a=乙"), QStringLiteral("b=甲")};
        QTest::newRow("不同目录中的同名互不相干")
            << QStringList{QStringLiteral("甲/a=1"), QStringLiteral("乙/a=2")}
            << QStringList{QStringLiteral("甲/a>同"), QStringLiteral("乙/a>同")} << QStringList{ok, ok}
            << QStringList{QStringLiteral("甲/"), QStringLiteral("甲/同=1"), QStringLiteral("乙/"),
                           QStringLiteral("乙/同=2")};
        // Although 001 is listed first, 002.txt has to move on to 003.txt before 001.txt can take
        // its name; the contents show both ended up in the right place.
        QTest::newRow("链式编号 001→002→003")
            << QStringList{QStringLiteral("001.txt=一"), QStringLiteral("002.txt=二")}
            << QStringList{QStringLiteral("001.txt>002.txt"), QStringLiteral("002.txt>003.txt")} << QStringList{ok, ok}
            << QStringList{QStringLiteral("002.txt=一"), QStringLiteral("003.txt=二")};
        // Each target is held by the other item, so one of them has to be parked under a temporary
        // name first.
        QTest::newRow("两个文件互换") << QStringList{QStringLiteral("甲.txt=甲"), QStringLiteral("乙.txt=乙")}
                                      << QStringList{QStringLiteral("甲.txt>乙.txt"), QStringLiteral("乙.txt>甲.txt")}
                                      << QStringList{ok, ok}
                                      << QStringList{QStringLiteral("乙.txt=甲"), QStringLiteral("甲.txt=乙")};
        // A three-way cycle a→b, b→c, c→a; the contents end as a=3, b=1, c=2.
        QTest::newRow("三个名称循环")
            << QStringList{QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3")}
            << QStringList{QStringLiteral("a>b"), QStringLiteral("b>c"), QStringLiteral("c>a")}
            << QStringList{ok, ok, ok}
            << QStringList{QStringLiteral("a=3"), QStringLiteral("b=1"), QStringLiteral("c=2")};
        // c is held by a file outside the batch, so b cannot leave, and a then has nowhere to go:
        // both are skipped and the tree is unchanged.
        QTest::newRow("链尾被无关文件挡住则整链跳过")
            << QStringList{QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3")}
            << QStringList{QStringLiteral("a>b"), QStringLiteral("b>c")} << QStringList{skip, skip}
            << QStringList{QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3")};
        // The content item names a path inside the folder's old name, yet both renames succeed and
        // 封面.jpg ends up inside 相册2023.
        QTest::newRow("文件夹先于其内容列出")
            << QStringList{QStringLiteral("相册/1.jpg=一"), QStringLiteral("相册/2.jpg=二")}
            << QStringList{QStringLiteral("相册>相册2023"), QStringLiteral("相册/1.jpg>封面.jpg")}
            << QStringList{ok, ok}
            << QStringList{QStringLiteral("相册2023/"), QStringLiteral("相册2023/2.jpg=二"),
                           QStringLiteral("相册2023/封面.jpg=一")};
        // Three levels renamed in one batch, each item naming its old path, must all land, giving
        // A/B/C.txt.
        QTest::newRow("嵌套文件夹由深到浅")
            << QStringList{QStringLiteral("a/b/c.txt=1")}
            << QStringList{QStringLiteral("a>A"), QStringLiteral("a/b>B"), QStringLiteral("a/b/c.txt>C.txt")}
            << QStringList{ok, ok, ok}
            << QStringList{QStringLiteral("A/"), QStringLiteral("A/B/"), QStringLiteral("A/B/C.txt=1")};
        // The folders swap names and each file is renamed inside its own folder: x2 ends up in the
        // folder now called B and y2 in the one now called A.
        QTest::newRow("两个文件夹互换且各改内容") << QStringList{QStringLiteral("A/x=1"), QStringLiteral("B/y=2")}
                                                  << QStringList{QStringLiteral("A>B"), QStringLiteral("B>A"),
                                                                 QStringLiteral("A/x>x2"), QStringLiteral("B/y>y2")}
                                                  << QStringList{ok, ok, ok, ok}
                                                  << QStringList{QStringLiteral("A/"), QStringLiteral("A/y2=2"),
                                                                 QStringLiteral("B/"), QStringLiteral("B/x2=1")};
        // The file 资料 gives up its name in the same batch, so the folder can take it.
        QTest::newRow("文件让出名称给文件夹")
            << QStringList{QStringLiteral("资料=文件"), QStringLiteral("资料夹/a=1")}
            << QStringList{QStringLiteral("资料夹>资料"), QStringLiteral("资料>资料.txt")} << QStringList{ok, ok}
            << QStringList{QStringLiteral("资料.txt=文件"), QStringLiteral("资料/"), QStringLiteral("资料/a=1")};
        // Another hard link to the same file is still a separate entry: the rename is skipped and
        // both links remain.
        QTest::newRow("同一文件的另一硬链接不是自身")
            << QStringList{QStringLiteral("a.txt=1"), QStringLiteral("b.txt@a.txt")}
            << QStringList{QStringLiteral("a.txt>b.txt")} << QStringList{skip}
            << QStringList{QStringLiteral("a.txt=1"), QStringLiteral("b.txt=1")};
        // With case-sensitive names, a rename that changes only case is an ordinary rename to a
        // free name.
        QTest::newRow("区分大小写时的大小写改名")
            << QStringList{QStringLiteral("readme.TXT=1")} << QStringList{QStringLiteral("readme.TXT>readme.txt")}
            << QStringList{ok} << QStringList{QStringLiteral("readme.txt=1")};
        // A missing source is an error carrying the system's ENOENT text, and the rest of the
        // batch still runs.
        QTest::newRow("来源已不存在") << QStringList{QStringLiteral("b=2")}
                                      << QStringList{QStringLiteral("无.txt>有.txt"), QStringLiteral("b>c")}
                                      << QStringList{error_row(ENOENT), ok} << QStringList{QStringLiteral("c=2")};
        // A newline inside the old name has to survive the path handling.
        QTest::newRow("原名称含换行") << QStringList{QStringLiteral("第一行\n第二行.txt=1")}
                                      << QStringList{QStringLiteral("第一行\n第二行.txt>一行.txt")} << QStringList{ok}
                                      << QStringList{QStringLiteral("一行.txt=1")};
    }

    void execute_rename()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, renames);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, after);
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), tree));
        // Listing before the run, which every undo below has to restore exactly.
        const QStringList before = listing(dir.path());
        RenameEngine engine;
        FileItemList items = make_items(dir.path(), renames);
        // Previews first, as most tests here do; clashing_names_never_run shows what changes when
        // the preview is left out.
        engine.preview_rename(items);

        const RenameResult result = engine.execute_rename(items);
        QCOMPARE(outcomes(items), expected);
        // The result counts have to agree with the outcomes of the items, and each error needs its
        // own entry in result.errors.
        QCOMPARE(result.success, count_of(expected, QStringLiteral("success")));
        QCOMPARE(result.skip, count_of(expected, QStringLiteral("skip")));
        QCOMPARE(result.error, count_of(expected, QStringLiteral("error")));
        QCOMPARE(result.total, expected.size());
        QCOMPARE(result.errors.size(), result.error);
        QVERIFY(!result.cancelled);
        QCOMPARE(listing(dir.path()), tree_fixture::sorted(after));

        const UndoResult undo = engine.undo_last_batch();
        QCOMPARE(undo.error, 0);
        QCOMPARE(listing(dir.path()), before);
        // A second undo finds nothing left to move back, also after swaps and cycles.
        const UndoResult again = engine.undo_last_batch();
        // Nothing is counted either as done or as failed by the repeated undo.
        QCOMPARE(again.success + again.error, 0);
        QCOMPARE(listing(dir.path()), before);

        // With the folder listings of a scan kept for the preview and the plan, as the command line
        // runs, every outcome is the same, and the run lets go of the listings it has outdated. The
        // items' paths are kept as one text each this time, as for items added by path.
        // This run is kept in a journal, as the programs keep theirs.
        QTemporaryDir journal;
        // A second engine, separate from the first, so that its history holds only this run.
        RenameEngine shared;
        shared.history.use_journal(journal.path());
        shared.folder_listings = scanned_listings(dir.path());
        FileItemList again_items = make_items(dir.path(), renames, false);
        shared.preview_rename(again_items);
        shared.execute_rename(again_items);
        QCOMPARE(outcomes(again_items), expected);
        QCOMPARE(listing(dir.path()), tree_fixture::sorted(after));
        QVERIFY(!shared.folder_listings);

        // Undone without keeping the moves, the entries read back from the journal are undone where
        // the history holds them: the same tree and the same counts, and the marks stay written.
        const UndoResult in_place = shared.undo_last_batch(false);
        QCOMPARE(in_place.success, undo.success);
        QCOMPARE(in_place.error, 0);
        QCOMPARE(in_place.message, undo.message);
        QVERIFY(in_place.before.isEmpty());
        QVERIFY(in_place.undone_now.empty());
        QCOMPARE(listing(dir.path()), before);
        QCOMPARE(shared.undo_last_batch(false).success, 0);
        // A fresh engine reading the same journal also sees the run as already undone.
        RenameEngine later;
        later.history.use_journal(journal.path());
        QCOMPARE(later.undo_last_batch(false).success, 0);
        QCOMPARE(listing(dir.path()), before);
    }

    void names_taken_after_the_listing_are_refused_data()
    {
        QTest::addColumn<bool>("before_the_step"); // else between the scan and the run

        QTest::newRow("扫描之后被占用") << false;
        QTest::newRow("计划之后、改名之前被占用") << true;
    }

    // The kept listings say the target is free; another program takes it before the rename reaches
    // the system, which refuses to replace it.
    void names_taken_after_the_listing_are_refused()
    {
        QFETCH(bool, before_the_step);
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("甲.txt=1"), QStringLiteral("乙.txt=2")}));
        const QString taken = dir.filePath(QStringLiteral("新乙.txt"));
        RenameEngine engine;
        engine.folder_listings = scanned_listings(dir.path());
        FileItemList items =
            make_items(dir.path(), {QStringLiteral("甲.txt>新甲.txt"), QStringLiteral("乙.txt>新乙.txt")});
        engine.preview_rename(items);
        QCOMPARE(outcomes(items), (QStringList{QStringLiteral("pending:"), QStringLiteral("pending:")}));

        TakesNameBeforeRename intruder(taken);
        // false: the intruder writes the file right away, after the scan and before the run; true:
        // the hook makes it write just before the first rename, after the plan is made.
        if (before_the_step) {
            platform::set_fault_hook(&intruder);
        } else {
            intruder.before_rename();
        }
        const RenameResult result = engine.execute_rename(items);
        // The hook points at an object on the stack, so it is unset before that object goes away.
        platform::set_fault_hook(nullptr);
        // 甲 is renamed first and still succeeds; only 乙, whose target appeared after the listing,
        // is skipped, and the intruder's file keeps its content.
        QCOMPARE(outcomes(items), (QStringList{QStringLiteral("success"), QStringLiteral("skip")}));
        QCOMPARE(result.skip, 1);
        QCOMPARE(listing(dir.path()), (QStringList{QStringLiteral("乙.txt=2"), QStringLiteral("新乙.txt=别人的"),
                                                   QStringLiteral("新甲.txt=1")}));
    }

    void clashing_names_never_run_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("renames");
        QTest::addColumn<bool>("copies");

        const QStringList ab = {QStringLiteral("a.txt=1"), QStringLiteral("b.txt=2")};
        // Two items in one folder want the same new name.
        QTest::newRow("原地同名") << ab << QStringList{QStringLiteral("a.txt>c.txt"), QStringLiteral("b.txt>c.txt")}
                                  << false;
        // Names that differ only in case also clash.
        QTest::newRow("原地只差大小写") << ab
                                        << QStringList{QStringLiteral("a.txt>Report.txt"),
                                                       QStringLiteral("b.txt>report.TXT")}
                                        << false;
        QTest::newRow("表格映射项也一样")
            << ab << QStringList{QStringLiteral("a.txt>c.txt*"), QStringLiteral("b.txt>c.txt*")} << false;
        QTest::newRow("一组三个") << QStringList{QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3")}
                                  << QStringList{QStringLiteral("a>n"), QStringLiteral("b>N"), QStringLiteral("c>n")}
                                  << false;
        // In a copy every item lands in the one target folder, so equal names from different
        // source folders clash.
        QTest::newRow("复制时来自不同目录")
            << QStringList{QStringLiteral("甲/a=1"), QStringLiteral("乙/a=2")}
            << QStringList{QStringLiteral("甲/a>同"), QStringLiteral("乙/a>同")} << true;
        QTest::newRow("复制时只差大小写")
            << ab << QStringList{QStringLiteral("a.txt>X.txt"), QStringLiteral("b.txt>x.TXT")} << true;
    }

    void shared_new_names_match_the_groups_data()
    {
        QTest::addColumn<QStringList>("renames"); // "folder/name>new name", on paths that need not exist
        QTest::addColumn<bool>("copies");
        QTest::addColumn<QString>("shared"); // one digit per item: 1 where its new name is shared

        QTest::newRow("各不相同") << QStringList{QStringLiteral("甲/a>x"), QStringLiteral("甲/b>y")} << false
                                  << QStringLiteral("00");
        QTest::newRow("只差大小写") << QStringList{QStringLiteral("甲/a>Report.TXT"), QStringLiteral("甲/b>c"),
                                                   QStringLiteral("甲/d>report.txt")}
                                    << false << QStringLiteral("101");
        // Ä/ä and Σ/σ are shared, while ß and SS are kept apart, as the last two digits of 111100
        // show.
        QTest::newRow("非拉丁字母的大小写")
            << QStringList{QStringLiteral("甲/a>Ä名.jpg"), QStringLiteral("甲/b>ä名.JPG"), QStringLiteral("甲/c>Σ.jpg"),
                           QStringLiteral("甲/d>σ.jpg"),   QStringLiteral("甲/e>ß"),       QStringLiteral("甲/f>SS")}
            << false << QStringLiteral("111100");
        // Equal names in different folders do not count; the third item shares with the first
        // because both are in 甲.
        QTest::newRow("不同目录不算重名")
            << QStringList{QStringLiteral("甲/a>同"), QStringLiteral("乙/a>同"), QStringLiteral("甲/b>同")} << false
            << QStringLiteral("101");
        // Items of two folders alternate: 乙/a and 乙/b share x/X, while 甲's x and y are distinct.
        QTest::newRow("目录交替出现") << QStringList{QStringLiteral("甲/a>x"), QStringLiteral("乙/a>x"),
                                                     QStringLiteral("甲/b>y"), QStringLiteral("乙/b>X")}
                                      << false << QStringLiteral("0101");
        // For copies the source folder does not matter, so both 同 items share and 别 stands alone.
        QTest::newRow("复制时不分目录") << QStringList{QStringLiteral("甲/a>同"), QStringLiteral("乙/a>同"),
                                                       QStringLiteral("丙/a>别")}
                                        << true << QStringLiteral("110");
        // The hashes of these two names meet in the 32 bits the duplicate check sorts by.
        QTest::newRow("散列相同的不同名字")
            << QStringList{QStringLiteral("甲/a>n33700"), QStringLiteral("甲/b>n15748"), QStringLiteral("甲/c>N33700")}
            << false << QStringLiteral("101");
        // 照片A.JPG/照片a.jpg and 照片Ä/照片ä make two pairs; 相片a.jpg differs in its first character and
        // stands alone.
        QTest::newRow("汉字与字母混合") << QStringList{QStringLiteral("甲/a>照片A.JPG"),
                                                       QStringLiteral("甲/b>照片a.jpg"),
                                                       QStringLiteral("甲/c>相片a.jpg"), QStringLiteral("甲/d>照片Ä"),
                                                       QStringLiteral("甲/e>照片ä")}
                                        << false << QStringLiteral("11011");
        // Enough names for the sort to deal them into buckets; one pair among them is shared.
        QStringList spread;
        QString one_pair;
        // Item 7 (名7.jpg) and the extra 名7.JPG added after the loop are the only shared pair among
        // 201 names.
        for (int i = 0; i < 200; ++i) {
            spread.append(QStringLiteral("甲/%1>名%1.jpg").arg(i));
            one_pair += i == 7 ? QLatin1Char('1') : QLatin1Char('0');
        }
        spread.append(QStringLiteral("甲/另>名7.JPG"));
        QTest::newRow("许多名字中的一对") << spread << false << one_pair + QLatin1Char('1');
        QStringList many;
        QString all_shared;
        // 300 items alternate between 同.JPG and 同.jpg and form one group, followed by one unique
        // name.
        for (int i = 0; i < 300; ++i) {
            many.append(
                QStringLiteral("甲/%1>%2").arg(i).arg(i % 2 ? QStringLiteral("同.JPG") : QStringLiteral("同.jpg")));
            all_shared += QLatin1Char('1');
        }
        many.append(QStringLiteral("甲/独>独"));
        QTest::newRow("一大组加一个") << many << false << all_shared + QLatin1Char('0');
    }

    // The shared names are those that the groups put together, so that the preview and the run,
    // which ask the one, agree with the duplicate report, which asks the other.
    void shared_new_names_match_the_groups()
    {
        QFETCH(QStringList, renames);
        QFETCH(bool, copies);
        QFETCH(QString, shared);
        FileItemList items;
        std::vector<int> indices;
        for (const QString& rename : renames) {
            const int arrow = rename.indexOf(QLatin1Char('>'));
            // The paths need not exist for these checks.
            const QString path = QStringLiteral("/不存在/") + rename.left(arrow);
            // indices[k] equals k here, which lets the full grouping be looked up by item index
            // further down.
            indices.push_back(items.size());
            // FileItem gets the path, the last path segment as its original name, and the new
            // name.
            items.append(FileItem(path, path.mid(path.lastIndexOf(QLatin1Char('/')) + 1), rename.mid(arrow + 1)));
        }
        // A name counts as shared exactly when its group has more than one member, so both answers
        // have to give the same digits.
        const std::vector<bool> found = BatchPlan::shared_new_names(items.constData(), indices, copies);
        const BatchPlan::NameGroups groups = BatchPlan::group_new_names(items.constData(), indices, copies);
        QString seen;
        QString grouped;
        for (size_t k = 0; k < indices.size(); ++k) {
            seen += found[k] ? QLatin1Char('1') : QLatin1Char('0');
            grouped += groups.sizes[size_t(groups.group_of[k])] > 1 ? QLatin1Char('1') : QLatin1Char('0');
        }
        QCOMPARE(seen, shared);
        QCOMPARE(grouped, shared);

        // Grouping the shared names alone gives the same groups, less those of one member.
        const BatchPlan::SharedNames alone = BatchPlan::group_shared_new_names(items.constData(), indices, copies);
        QString kept;
        for (size_t k = 0; k < indices.size(); ++k) {
            // Membership in the shared-only grouping, looked up by item index, has to match the
            // expected digits.
            const bool in = std::find(alone.items.cbegin(), alone.items.cend(), indices[k]) != alone.items.cend();
            kept += in ? QLatin1Char('1') : QLatin1Char('0');
        }
        QCOMPARE(kept, shared);
        // For every pair of shared items, being in one group has to agree between the two
        // groupings, and group sizes have to match; alone.groups.group_of is indexed by position
        // in alone.items, the full grouping by item index.
        for (size_t a = 0; a < alone.items.size(); ++a) {
            const int full_a = groups.group_of[size_t(alone.items[a])];
            QCOMPARE(alone.groups.sizes[size_t(alone.groups.group_of[a])], groups.sizes[size_t(full_a)]);
            for (size_t b = 0; b < alone.items.size(); ++b) {
                const bool together = alone.groups.group_of[a] == alone.groups.group_of[b];
                QCOMPARE(together, full_a == groups.group_of[size_t(alone.items[b])]);
            }
        }
    }

    void equal_targets_from_two_folders_go_once_data()
    {
        QTest::addColumn<QStringList>("renames");
        QTest::addColumn<QString>("verdicts"); // G: goes, D: refused as a duplicate

        // A new name with a separator (which validation would refuse) reaches into another folder.
        QTest::newRow("先上层") << QStringList{QStringLiteral("a>子/c"), QStringLiteral("子/b>c")}
                                << QStringLiteral("GD");
        // List order, not folder depth, decides: the item of the lower folder is listed first and
        // goes.
        QTest::newRow("先下层") << QStringList{QStringLiteral("子/b>c"), QStringLiteral("a>子/c")}
                                << QStringLiteral("GD");
        // Both later items aiming at 子/c are duplicates.
        QTest::newRow("三个同目标") << QStringList{QStringLiteral("子/b>c"), QStringLiteral("a>子/c"),
                                                   QStringLiteral("d>子/c")}
                                    << QStringLiteral("GDD");
    }

    // Whatever their folders, two candidates never get one target: the first in list order does.
    void equal_targets_from_two_folders_go_once()
    {
        QFETCH(QStringList, renames);
        QFETCH(QString, verdicts);
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("a=1"), QStringLiteral("d=4"), QStringLiteral("子/b=2")}));
        const FileItemList items = make_items(dir.path(), renames);
        // The plan is built directly, without a preview; its candidates follow list order in these
        // rows, so the verdicts read left to right.
        const BatchPlan plan = BatchPlan::in_place(items);
        QString seen;
        for (const BatchPlan::Candidate& c : plan.candidates) {
            // '?' stands for any other verdict, so an unexpected one fails the comparison.
            seen += c.verdict == BatchPlan::Verdict::Go          ? QLatin1Char('G')
                    : c.verdict == BatchPlan::Verdict::Duplicate ? QLatin1Char('D')
                                                                 : QLatin1Char('?');
        }
        QCOMPARE(seen, verdicts);
    }

    // Every item of a group of equal new names is refused, whether or not a preview found it first:
    // a run never renames half a group.
    void clashing_names_never_run()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, renames);
        QFETCH(bool, copies);
        // Runs both after a preview and without one.
        for (const bool previewed : {true, false}) {
            QTemporaryDir dir;
            QTemporaryDir target;
            QVERIFY(build(dir.path(), tree));
            const QStringList before = listing(dir.path());
            RenameEngine engine;
            // For copies, the engine's destination is set as well as the folder passed to the run.
            engine.destination = copies ? RunDestination::copy_to(target.path()) : RunDestination::in_place();
            FileItemList items = make_items(dir.path(), renames);
            if (previewed) {
                engine.preview_rename(items);
            }
            const RenameResult result =
                copies ? engine.execute_rename_to_directory(items, target.path()) : engine.execute_rename(items);
            QCOMPARE(result.success, 0);
            // After a preview the clashing items are already errors and the run does not count
            // them again; without a preview the run refuses every item itself.
            QCOMPARE(result.error, previewed ? 0 : int(items.size()));
            QCOMPARE(result.errors.size(), result.error);
            for (const FileItem& item : items) {
                QCOMPARE(status_key(item.status), QStringLiteral("error"));
                QCOMPARE(item.error_message(), QStringLiteral("与其他项目的新文件名重复"));
            }
            QCOMPARE(listing(dir.path()), before);
            // Nothing may appear in the copy target either.
            QVERIFY(listing(target.path()).isEmpty());
        }
    }

    // Names that are not valid UTF-8 next to the name their bytes would decode to: each is listed on
    // its own, and only the valid one is renamed.
    void undecodable_names_are_never_touched()
    {
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        // The first two names are not valid UTF-8; the third is the valid encoding of U+FFFD.
        const QList<QByteArray> names = {QByteArray("bad\xff.TXT"), QByteArray("half\xe4\xb8.TXT"),
                                         QByteArray("bad\xef\xbf\xbd.TXT")};
        for (const QByteArray& name : names) {
            const int fd = ::open((root + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            // Each file holds its own name bytes, so a later read shows which entry ended up
            // where.
            QCOMPARE(::write(fd, name.constData(), size_t(name.size())), ssize_t(name.size()));
            ::close(fd);
        }
        // The snapshot keys are the raw names in the folder.
        const auto snapshot = [&dir] { return tree_fixture::snapshot(dir.path()).keys(); };
        const QList<QByteArray> before = snapshot();
        // Two passes over the same tree: the undo at the end of each pass restores it for the
        // next.
        for (const bool previewed : {true, false}) {
            FileItemList items = FileLoader().load_directory(dir.path(), false);
            QCOMPARE(items.size(), 3);
            QSet<QString> listed;
            for (const FileItem& item : items) {
                listed.insert(item.original_path);
            }
            // Three distinct original paths show that no two raw names collapse into one item.
            QCOMPARE(listed.size(), 3);
            RenameEngine engine;
            if (previewed) {
                engine.preview_rename(items); // every new name ends in .txt
            } else {
                for (FileItem& item : items) {
                    // Without a preview the new names are set by hand, as the lowercase of each
                    // old name.
                    item.new_name = item.original_name.toLower();
                }
            }
            const RenameResult result = engine.execute_rename(items);
            QCOMPARE(result.success, 1);
            // After a preview the two invalid names are already errors, so the run adds none.
            QCOMPARE(result.error, previewed ? 0 : 2);
            for (const FileItem& item : items) {
                const bool valid = !native_name::has_undecodable(item.original_name);
                QCOMPARE(status_key(item.status), valid ? QStringLiteral("success") : QStringLiteral("error"));
                QCOMPARE(item.error_message(), valid ? QString() : QStringLiteral("文件名编码无效"));
            }
            const QList<QByteArray> after = snapshot();
            // Only the valid name changed to .txt; the invalid names are still there exactly as
            // written.
            QCOMPARE(after, (QList<QByteArray>{QByteArray("bad\xef\xbf\xbd.txt"), names[0], names[1]}));
            // The first invalid file still holds its own bytes, so nothing was moved onto it.
            QCOMPARE(tree_fixture::snapshot(dir.path()).value(names[0]), "F" + names[0]);
            // Undo has exactly one rename to reverse.
            QCOMPARE(engine.undo_last_batch().success, 1);
            QCOMPARE(snapshot(), before);
        }
    }

    // A folder whose name is not valid UTF-8, between two valid ones: its entries are never touched,
    // and the entries of the folders on either side of it are renamed.
    void entries_of_an_undecodable_folder_are_never_touched()
    {
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        const QList<QByteArray> folders = {QByteArray("甲"), QByteArray("乙\xff"), QByteArray("丙")};
        for (const QByteArray& folder : folders) {
            QCOMPARE(::mkdir((root + '/' + folder).constData(), 0755), 0);
            for (const char* name : {"A.TXT", "B.TXT"}) {
                const int fd =
                    ::open((root + '/' + folder + '/' + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
                QVERIFY(fd >= 0);
                ::close(fd);
            }
        }
        // A recursive load of files only: two files in each of three folders gives 6 items, and
        // the folders themselves are not items.
        FileItemList items = FileLoader().load_directory(dir.path(), true, QStringLiteral("files_only"));
        QCOMPARE(items.size(), 6);
        for (FileItem& item : items) {
            item.new_name = item.original_name.toLower();
        }
        RenameEngine engine;
        const RenameResult result = engine.execute_rename(items);
        // The two files in the undecodable folder fail; the four in the folders on either side
        // succeed.
        QCOMPARE(result.success, 4);
        QCOMPARE(result.error, 2);
        for (const FileItem& item : items) {
            // Checked on the full path, because these file names are valid and only the folder
            // name is not.
            const bool valid = !native_name::has_undecodable(item.original_path.text());
            QCOMPARE(status_key(item.status), valid ? QStringLiteral("success") : QStringLiteral("error"));
        }
        const QList<QByteArray> after = tree_fixture::snapshot(dir.path()).keys();
        for (const QByteArray& folder : folders) {
            const bool valid = folder != folders[1];
            for (const char* name : {"a.txt", "b.txt"}) {
                // In the undecodable folder the files keep their uppercase names.
                QVERIFY2(after.contains(folder + '/' + (valid ? QByteArray(name) : QByteArray(name).toUpper())),
                         (folder + '/' + name).constData());
            }
        }
    }

    void only_candidates_take_part()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("a.txt=1"), QStringLiteral("b.txt=2"), QStringLiteral("c.txt=3"),
                                   QStringLiteral("d.txt=4"), QStringLiteral("e.txt=5")}));
        RenameEngine engine;
        // a and e are unticked, b keeps its own name, c's new name contains '?' which the preview
        // rejects, and d wants e.txt.
        FileItemList items = make_items(dir.path(), {QStringLiteral("!a.txt>a2.txt"), QStringLiteral("b.txt>b.txt"),
                                                     QStringLiteral("c.txt>c?.txt"), QStringLiteral("d.txt>e.txt"),
                                                     QStringLiteral("!e.txt>f.txt")});
        engine.preview_rename(items);
        QCOMPARE(status_key(items[2].status), QStringLiteral("error"));
        const RenameResult result = engine.execute_rename(items);
        // Only d is a candidate; e holds its target and is not ticked, so it stays and d is skipped.
        QCOMPARE(result.total, 1);
        QCOMPARE(result.skip, 1);
        // Items that were not candidates keep their pending status or their preview error.
        QCOMPARE(status_key(items[0].status), QStringLiteral("pending"));
        QCOMPARE(status_key(items[1].status), QStringLiteral("pending"));
        QCOMPARE(items[2].error_message(), QStringLiteral("包含非法字符"));
        QCOMPARE(items[3].error_message(), kSkipped);
        QCOMPARE(status_key(items[4].status), QStringLiteral("pending"));
        QCOMPARE(listing(dir.path()).size(), 5);
        // A run that moved nothing leaves nothing to undo.
        QCOMPARE(engine.undo_last_batch().message, QStringLiteral("没有可撤销的操作"));
    }

    void success_clears_mapping_and_keeps_remarks()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("README=1"), QStringLiteral("b.txt=2")}));
        RenameEngine engine;
        FileItemList items = make_items(dir.path(), {QStringLiteral("README>说明"), QStringLiteral("b.txt>c.txt*")});
        engine.preview_rename(items);
        // README has no extension; the preview's remark about that is a warning and does not block
        // the rename.
        QCOMPARE(items[0].error_message(), QStringLiteral("原文件无扩展名"));
        engine.execute_rename(items);
        QCOMPARE(status_key(items[0].status), QStringLiteral("success"));
        // After success the remark stays on the item, while the edited and mapped flags are
        // cleared.
        QCOMPARE(items[0].error_message(), QStringLiteral("原文件无扩展名"));
        QVERIFY(!items[0].name_edited);
        QVERIFY(!items[1].excel_mapped);
        // The item still names its old path; the window decides whether to reload.
        QCOMPARE(items[1].original_name, QStringLiteral("b.txt"));
        QCOMPARE(items[1].new_name, QStringLiteral("c.txt"));
    }

    void progress_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("renames");
        QTest::addColumn<QStringList>("reports");

        // Five files to rename, plus x and y, which hold two of the targets and make those items
        // skip.
        const QStringList five = {QStringLiteral("1=1"), QStringLiteral("2=2"), QStringLiteral("3=3"),
                                  QStringLiteral("4=4"), QStringLiteral("5=5"), QStringLiteral("x=x"),
                                  QStringLiteral("y=y")};
        // Skipped items report no progress; the successful ones report their position out of all
        // five, 1/5 to 3/5.
        QTest::newRow("最后两个跳过") << five
                                      << QStringList{QStringLiteral("1>一"), QStringLiteral("2>二"),
                                                     QStringLiteral("3>三"), QStringLiteral("4>x"),
                                                     QStringLiteral("5>y")}
                                      << QStringList{QStringLiteral("1/5"), QStringLiteral("2/5"),
                                                     QStringLiteral("3/5")};
        // Positions, not counts: items 3 to 5 report 3/5 to 5/5, although only three ran.
        QTest::newRow("最前两个跳过") << five
                                      << QStringList{QStringLiteral("1>x"), QStringLiteral("2>y"),
                                                     QStringLiteral("3>三"), QStringLiteral("4>四"),
                                                     QStringLiteral("5>五")}
                                      << QStringList{QStringLiteral("3/5"), QStringLiteral("4/5"),
                                                     QStringLiteral("5/5")};
        // The folder is renamed after its contents, yet the reports follow list order.
        QTest::newRow("文件夹在内容之后改名仍按顺序计数")
            << QStringList{QStringLiteral("夹/a=1"), QStringLiteral("夹/b=2")}
            << QStringList{QStringLiteral("夹>新夹"), QStringLiteral("夹/a>甲"), QStringLiteral("夹/b>乙")}
            << QStringList{QStringLiteral("1/3"), QStringLiteral("2/3"), QStringLiteral("3/3")};
        // Both swapped items and the error of the missing source report progress.
        QTest::newRow("互换与失败都计数")
            << QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}
            << QStringList{QStringLiteral("a>b"), QStringLiteral("b>a"), QStringLiteral("无>有")}
            << QStringList{QStringLiteral("1/3"), QStringLiteral("2/3"), QStringLiteral("3/3")};
    }

    void progress()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, renames);
        QFETCH(QStringList, reports);
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), tree));
        RenameEngine engine;
        QStringList seen;
        // Records every progress call as "current/total".
        engine.set_progress_callback(
            [&seen](int current, int total) { seen.append(QStringLiteral("%1/%2").arg(current).arg(total)); });
        FileItemList items = make_items(dir.path(), renames);
        engine.preview_rename(items);
        engine.execute_rename(items);
        QCOMPARE(seen, reports);
    }

    void cancel_stops_after_the_current_item()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("1.txt=1"), QStringLiteral("2.txt=2"), QStringLiteral("3.txt=3"),
                                   QStringLiteral("4.txt=4")}));
        RenameEngine engine;
        // Cancelling from inside the progress call for item 2 lets that item finish and stops
        // before item 3.
        engine.set_progress_callback([&engine](int current, int) {
            if (current == 2) {
                engine.request_cancel();
            }
        });
        FileItemList items = make_items(dir.path(), {QStringLiteral("1.txt>一.txt"), QStringLiteral("2.txt>二.txt"),
                                                     QStringLiteral("3.txt>三.txt"), QStringLiteral("4.txt>四.txt")});
        engine.preview_rename(items);
        const RenameResult result = engine.execute_rename(items);
        QVERIFY(result.cancelled);
        QCOMPARE(result.success, 2);
        // total counts only the items the run reached.
        QCOMPARE(result.total, 2);
        QCOMPARE(outcomes(items), (QStringList{QStringLiteral("success"), QStringLiteral("success"),
                                               QStringLiteral("pending:"), QStringLiteral("pending:")}));
        QCOMPARE(listing(dir.path()), (QStringList{QStringLiteral("3.txt=3"), QStringLiteral("4.txt=4"),
                                                   QStringLiteral("一.txt=1"), QStringLiteral("二.txt=2")}));
        // A later run is not cancelled by the old request.
        engine.set_progress_callback({});
        // The two items still pending are the ones renamed this time.
        QCOMPARE(engine.execute_rename(items).success, 2);
    }

    void cancel_inside_a_cycle_completes_the_cycle()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3")}));
        RenameEngine engine;
        // Cancel is requested at the very first progress call; the a/b swap still completes and
        // c>d never runs.
        engine.set_progress_callback([&engine](int, int) { engine.request_cancel(); });
        FileItemList items =
            make_items(dir.path(), {QStringLiteral("a>b"), QStringLiteral("b>a"), QStringLiteral("c>d")});
        engine.preview_rename(items);
        const RenameResult result = engine.execute_rename(items);
        QVERIFY(result.cancelled);
        // Both swap items succeed; c stays where it is because the run stopped before it.
        QCOMPARE(result.success, 2);
        QCOMPARE(listing(dir.path()),
                 (QStringList{QStringLiteral("a=2"), QStringLiteral("b=1"), QStringLiteral("c=3")}));
        // Undo reverses three steps, the park, move and return of the swap that
        // history_records_every_step_of_a_swap lists.
        QCOMPARE(engine.undo_last_batch().success, 3);
        QCOMPARE(listing(dir.path()),
                 (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3")}));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("renames");
        QTest::addColumn<QString>("fault_path");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("after");

        // AccessDenied and InUse both show up as this one busy message on a rename.
        const QString busy = QStringLiteral("error:文件被占用，无法重命名");
        const QString ok = QStringLiteral("success");
        const QString skip = QStringLiteral("skip");
        const QStringList untouched = {QStringLiteral("a=1"), QStringLiteral("b=2")};
        // The failure of a does not stop b.
        QTest::newRow("拒绝访问") << QStringList{QStringLiteral("a>甲"), QStringLiteral("b>乙")} << "a"
                                  << Fault::AccessDenied << QStringList{busy, ok}
                                  << QStringList{QStringLiteral("a=1"), QStringLiteral("乙=2")};
        QTest::newRow("文件被占用") << QStringList{QStringLiteral("a>甲")} << "a" << Fault::InUse << QStringList{busy}
                                    << untouched;
        // A source that disappears during the run reports the system's ENOENT text.
        QTest::newRow("来源在运行中消失") << QStringList{QStringLiteral("a>甲")} << "a" << Fault::NotFound
                                          << QStringList{error_row(ENOENT)} << untouched;
        // b cannot move, so a, parked to free b's name, goes back: a is skipped and the tree is
        // unchanged.
        QTest::newRow("互换中一方失败，另一方还原") << QStringList{QStringLiteral("a>b"), QStringLiteral("b>a")} << "b"
                                                    << Fault::AccessDenied << QStringList{skip, busy} << untouched;
        // Parking a is the first step and it fails, so b has nowhere to go and is skipped.
        QTest::newRow("互换中暂存失败") << QStringList{QStringLiteral("a>b"), QStringLiteral("b>a")} << "a"
                                        << Fault::InUse << QStringList{busy, skip} << untouched;
        // b cannot leave for c, so a, waiting for b's name, is skipped.
        QTest::newRow("链中让位者失败") << QStringList{QStringLiteral("a>b"), QStringLiteral("b>c")} << "b"
                                        << Fault::AccessDenied << QStringList{skip, busy} << untouched;
    }

    void failures()
    {
        QFETCH(QStringList, renames);
        QFETCH(QString, fault_path);
        QFETCH(Fault, fault);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, after);
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("a=1"), QStringLiteral("b=2")}));
        RenameEngine engine;
        FileItemList items = make_items(dir.path(), renames);
        engine.preview_rename(items);
        // Injected after the preview, so only the run meets the fault.
        platform_fs::inject_fault(dir.filePath(fault_path), fault);
        const RenameResult result = engine.execute_rename(items);
        QCOMPARE(outcomes(items), expected);
        QCOMPARE(listing(dir.path()), tree_fixture::sorted(after));
        QCOMPARE(result.error, count_of(expected, QStringLiteral("error")));
        // Every candidate ends in exactly one of success, error or skip.
        QCOMPARE(result.success + result.error + result.skip, result.total);
        QCOMPARE(result.errors.size(), result.error);
        // Each error has one failed history entry, and a failed entry records no new path.
        int failed_entries = 0;
        for (const HistoryEntry& entry : engine.history.operations) {
            if (!entry.success) {
                ++failed_entries;
                QVERIFY(entry.new_path.isEmpty());
            }
        }
        QCOMPARE(failed_entries, result.error);
        // Every reported error names the faulted path, not a temporary or target path.
        for (const auto& error : result.errors) {
            QCOMPARE(error.first, dir.filePath(fault_path));
        }
        // Parked entries have to be back under their names; no temporary names remain.
        QVERIFY(temporary_names(dir.path()).isEmpty());
        // Undo restores the tree even after a run that partly succeeded.
        engine.undo_last_batch();
        QCOMPARE(listing(dir.path()), (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}));
    }

    void parked_entry_that_cannot_return_is_reported_and_undone()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("a=1"), QStringLiteral("b=2")}));
        RenameEngine engine;
        FileItemList items = make_items(dir.path(), {QStringLiteral("a>b"), QStringLiteral("b>a")});
        engine.preview_rename(items);
        // b's move fails; when that is reported, a's way back to its own name is blocked too.
        platform_fs::inject_fault(dir.filePath(QStringLiteral("b")), Fault::AccessDenied);
        // The progress call that follows b's failure is where a's return is blocked; the fault is
        // placed on a's own name.
        engine.set_progress_callback(
            [&dir](int, int) { platform_fs::inject_fault(dir.filePath(QStringLiteral("a")), Fault::InUse); });
        const RenameResult result = engine.execute_rename(items);
        // Both fail: b from its own fault, and a, which stays under its temporary name.
        QCOMPARE(result.error, 2);
        // a's error message includes the temporary name it is left under.
        QVERIFY(items[0].error_message().contains(QLatin1String(".kestrune-")));
        QCOMPARE(temporary_names(dir.path()).size(), 1);
        // The faults are cleared before the undo, so the undo can bring the parked entry back.
        platform_fs::clear_faults();
        QCOMPARE(engine.undo_last_batch().error, 0);
        QCOMPARE(listing(dir.path()), (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}));
    }

    void history_records_every_step_of_a_swap()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("甲=1"), QStringLiteral("乙=2"), QStringLiteral("丙=3"),
                                   QStringLiteral("丁=4")}));
        RenameEngine engine;
        // 丙 is skipped (丁 stays where it is), which the steps of the plan leave out.
        FileItemList items = make_items(
            dir.path(), {QStringLiteral("丙>丁"), QStringLiteral("甲>乙"), QStringLiteral("乙>甲")});
        engine.preview_rename(items);
        items[0].set_status(ItemStatus::Pending); // reaches the plan, which finds its target taken

        const BatchPlan plan = BatchPlan::in_place(items);
        const std::vector<PlannedStep> planned = plan.planned_steps(HistoryKind::Rename);
        // Three of the four steps reach the planned list; the skipped 丙 is left out of it.
        QCOMPARE(planned.size(), size_t(3));
        QCOMPARE(plan.steps.size(), size_t(4));
        // The journal reads the same steps from the plan while the run goes.
        const PlannedSteps read = plan.planned_step_reader(HistoryKind::Rename);
        QCOMPARE(read.size(), 3);
        for (int i = 0; i < read.size(); ++i) {
            QCOMPARE(read[i].old_path.text(), planned[size_t(i)].old_path.text());
            QCOMPARE(read[i].new_path.text(), planned[size_t(i)].new_path.text());
            QCOMPARE(read[i].kind, planned[size_t(i)].kind);
        }

        engine.execute_rename(items);
        const auto& ops = engine.history.operations;
        // One history entry per step: 甲 parked under a temporary name, 乙 moved to 甲, then the
        // temporary name moved to 乙.
        QCOMPARE(ops.size(), size_t(3));
        const QString a = dir.filePath(QStringLiteral("甲"));
        const QString b = dir.filePath(QStringLiteral("乙"));
        const QString temporary = ops[0].new_path;
        // The temporary name sits in the same folder as the entry it holds.
        QCOMPARE(QFileInfo(temporary).path(), dir.path());
        QVERIFY(QFileInfo(temporary).fileName().startsWith(QLatin1String(".kestrune-")));
        QCOMPARE(ops[0].old_path.text(), a);
        QCOMPARE(ops[1].old_path.text(), b);
        QCOMPARE(ops[1].new_path.text(), a);
        QCOMPARE(ops[2].old_path.text(), temporary);
        QCOMPARE(ops[2].new_path.text(), b);
        // All three steps belong to one batch and are recorded as renames.
        for (const HistoryEntry& entry : ops) {
            QCOMPARE(entry.batch, ops[0].batch);
            QCOMPARE(entry.kind, HistoryKind::Rename);
        }
        // The plan names the same steps, each temporary name in the folder of its entry.
        QCOMPARE(planned[0].old_path.text(), a);
        QCOMPARE(planned[1].old_path.text(), b);
        QCOMPARE(planned[2].new_path.text(), b);
        // The plan's return step starts where its park step ended.
        QCOMPARE(planned[2].old_path.text(), planned[0].new_path.text());
    }

    void undo_walks_back_run_by_run()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3")}));
        RenameEngine engine;
        FileItemList first = make_items(dir.path(), {QStringLiteral("c>d")});
        engine.preview_rename(first);
        engine.execute_rename(first);
        FileItemList second = make_items(dir.path(), {QStringLiteral("a>b"), QStringLiteral("b>a")});
        engine.preview_rename(second);
        engine.execute_rename(second);
        // The two runs get consecutive batch numbers.
        QCOMPARE(engine.history.operations.front().batch + 1, engine.history.operations.back().batch);

        // The latest run, the a/b swap, undoes in three steps.
        const UndoResult undo = engine.undo_last_batch();
        QCOMPARE(undo.message, QStringLiteral("成功撤销 3 个文件，失败 0 个"));
        QCOMPARE(listing(dir.path()),
                 (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("d=3")}));
        // The next undo goes back to the run before, and then nothing is left.
        QCOMPARE(engine.undo_last_batch().message, QStringLiteral("成功撤销 1 个文件，失败 0 个"));
        QCOMPARE(listing(dir.path()),
                 (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3")}));
        const UndoResult nothing = engine.undo_last_batch();
        QCOMPARE(nothing.message, QStringLiteral("没有可撤销的操作"));
        // With both runs undone, undo reports the Nothing outcome as well as the message.
        QCOMPARE(nothing.outcome, UndoResult::Outcome::Nothing);
    }

    void failed_run_does_not_hide_the_run_before()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("a=1"), QStringLiteral("b=2")}));
        RenameEngine engine;
        FileItemList first = make_items(dir.path(), {QStringLiteral("a>甲")});
        engine.preview_rename(first);
        QCOMPARE(engine.execute_rename(first).success, 1);
        FileItemList second = make_items(dir.path(), {QStringLiteral("b>乙")});
        engine.preview_rename(second);
        platform_fs::inject_fault(dir.filePath(QStringLiteral("b")), Fault::InUse);
        // The second run fails entirely.
        QCOMPARE(engine.execute_rename(second).error, 1);

        // next_undo passes over the failed run, which has nothing to undo, and offers the first
        // run with its one done step.
        const std::optional<RunSummary> next = engine.history.next_undo();
        QVERIFY(next);
        QCOMPARE(next->counts.done, 1);
        QCOMPARE(engine.undo_last_batch().message, QStringLiteral("成功撤销 1 个文件，失败 0 个"));
        QCOMPARE(listing(dir.path()), (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}));
        // Both runs stay in the history, newest first.
        const std::vector<RunSummary> runs = engine.history.list_runs();
        QCOMPARE(int(runs.size()), 2);
        QCOMPARE(runs[0].counts.failed, 1);
        // The failed run is listed, but it cannot be undone and was never undone.
        QVERIFY(!runs[0].can_undo && !runs[0].undone);
        QVERIFY(runs[1].undone);
    }

    void undo_lists_failures_and_can_be_repeated()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("c=3")}));
        RenameEngine engine;
        FileItemList items =
            make_items(dir.path(), {QStringLiteral("a>甲"), QStringLiteral("b>乙"), QStringLiteral("c>丙")});
        engine.preview_rename(items);
        engine.execute_rename(items);
        QVERIFY(QFile::remove(dir.filePath(QStringLiteral("丙")))); // moved away meanwhile: passed over
        platform_fs::inject_fault(dir.filePath(QStringLiteral("乙")), Fault::InUse);

        // 丙 is passed over without being counted; 乙's fault is the one error, and 甲 is undone.
        const UndoResult undo = engine.undo_last_batch();
        QCOMPARE(undo.success, 1);
        QCOMPARE(undo.error, 1);
        QCOMPARE(undo.message, QStringLiteral("成功撤销 1 个文件，失败 1 个"));
        QCOMPARE(undo.errors.size(), 1);
        QCOMPARE(undo.errors[0].first, dir.filePath(QStringLiteral("乙")));
        // On undo, InUse comes back as the system text for EBUSY.
        QCOMPARE(undo.errors[0].second, qt_error_string(EBUSY));

        // A repeated undo tries again and counts only the entry still left; 甲 is not undone twice.
        const UndoResult retry = engine.undo_last_batch();
        QCOMPARE(retry.message, QStringLiteral("成功撤销 1 个文件，失败 0 个"));
        QCOMPARE(listing(dir.path()), (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}));
    }

    void copy_to_directory_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QStringList>("copies");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("target_after");

        const QString ok = QStringLiteral("success");
        const QString skip = QStringLiteral("skip");
        // Same-named files from two folders are copied side by side under distinct new names.
        QTest::newRow("不同文件夹的文件并排放入")
            << QStringList{QStringLiteral("甲/1.jpg=一"), QStringLiteral("乙/1.jpg=二")} << QStringList()
            << QStringList{QStringLiteral("甲/1.jpg>甲-1.jpg"), QStringLiteral("乙/1.jpg>乙-1.jpg")}
            << QStringList{ok, ok} << QStringList{QStringLiteral("乙-1.jpg=二"), QStringLiteral("甲-1.jpg=一")};
        // A folder copy carries its nested content along.
        QTest::newRow("文件夹连同内容") << QStringList{QStringLiteral("相册/a=1"), QStringLiteral("相册/子/b=2")}
                                        << QStringList() << QStringList{QStringLiteral("相册>相册备份")}
                                        << QStringList{ok}
                                        << QStringList{QStringLiteral("相册备份/"), QStringLiteral("相册备份/a=1"),
                                                       QStringLiteral("相册备份/子/"),
                                                       QStringLiteral("相册备份/子/b=2")};
        // An entry that already exists in the target is never overwritten.
        QTest::newRow("目标已存在则跳过")
            << QStringList{QStringLiteral("a.txt=新")} << QStringList{QStringLiteral("x.txt=旧")}
            << QStringList{QStringLiteral("a.txt>x.txt")} << QStringList{skip}
            << QStringList{QStringLiteral("x.txt=旧")};
        // A mapped copy onto an existing folder is skipped too.
        QTest::newRow("表格映射项也不覆盖")
            << QStringList{QStringLiteral("a.txt=新")} << QStringList{QStringLiteral("x/y=旧")}
            << QStringList{QStringLiteral("a.txt>x*")} << QStringList{skip}
            << QStringList{QStringLiteral("x/"), QStringLiteral("x/y=旧")};
        // Enough copies for one listing of the target folder to stand in for a status read each.
        QStringList many_tree, many_copies, many_expected, many_after;
        for (int i = 1; i <= 9; ++i) {
            many_tree.append(QStringLiteral("照片%1.jpg=%1").arg(i));
            many_copies.append(QStringLiteral("照片%1.jpg>副本%1.jpg").arg(i));
            many_expected.append(i == 5 ? skip : ok);
            many_after.append(i == 5 ? QStringLiteral("副本5.jpg=旧") : QStringLiteral("副本%1.jpg=%1").arg(i));
        }
        // 副本7.JPG is a folder that differs only in case from 副本7.jpg, and that copy still
        // succeeds; only 副本5.jpg, which really exists, is skipped.
        QTest::newRow("多个副本中一个目标已存在")
            << many_tree << QStringList{QStringLiteral("副本5.jpg=旧"), QStringLiteral("副本7.JPG/")} << many_copies
            << many_expected << (QStringList(many_after) << QStringLiteral("副本7.JPG/"));
    }

    void copy_to_directory()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, existing);
        QFETCH(QStringList, copies);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, target_after);
        QTemporaryDir sources;
        QTemporaryDir target;
        QVERIFY(build(sources.path(), tree));
        QVERIFY(build(target.path(), existing));
        const QStringList sources_before = listing(sources.path());
        const QStringList target_before = listing(target.path());
        RenameEngine engine;
        FileItemList items = make_items(sources.path(), copies);
        engine.preview_rename(items);

        const RenameResult result = engine.execute_rename_to_directory(items, target.path());
        QCOMPARE(outcomes(items), expected);
        QCOMPARE(result.success, count_of(expected, QStringLiteral("success")));
        QCOMPARE(result.skip, count_of(expected, QStringLiteral("skip")));
        QCOMPARE(result.total, expected.size());
        QCOMPARE(listing(target.path()), tree_fixture::sorted(target_after));
        // Copying never changes the sources.
        QCOMPARE(listing(sources.path()), sources_before);
        // Every step is recorded as a copy.
        for (const HistoryEntry& entry : engine.history.operations) {
            QCOMPARE(entry.kind, HistoryKind::Copy);
        }

        // Undo removes exactly the copies made and leaves the entries that were there before.
        const UndoResult undo = engine.undo_last_batch();
        QCOMPARE(undo.success, result.success);
        QCOMPARE(undo.error, 0);
        QCOMPARE(listing(target.path()), target_before);
        QCOMPARE(listing(sources.path()), sources_before);
        const UndoResult again = engine.undo_last_batch();
        QCOMPARE(again.success + again.error, 0);
    }

    void copy_keeps_times_and_mode()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("src/脚本.sh=echo")}));
        const QByteArray source = QFile::encodeName(dir.filePath(QStringLiteral("src/脚本.sh")));
        // utimensat takes the access time first and the modification time second.
        const struct timespec times[2] = {{1600000000, 111}, {1500000000, 222}};
        QCOMPARE(::chmod(source.constData(), 0751), 0);
        QCOMPARE(::utimensat(AT_FDCWD, source.constData(), times, 0), 0);
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
        RenameEngine engine;
        FileItemList items = make_items(dir.path(), {QStringLiteral("src/脚本.sh>run.sh")});
        engine.preview_rename(items);
        QCOMPARE(engine.execute_rename_to_directory(items, dir.filePath(QStringLiteral("out"))).success, 1);
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(dir.filePath(QStringLiteral("out/run.sh"))).constData(), &st), 0);
        // Permission bits, the modification time to the nanosecond and the access time to the
        // second survive the copy.
        QCOMPARE(int(st.st_mode & 0777), 0751);
        QCOMPARE(qint64(st.st_mtim.tv_sec), qint64(1500000000));
        QCOMPARE(qint64(st.st_mtim.tv_nsec), qint64(222));
        QCOMPARE(qint64(st.st_atim.tv_sec), qint64(1600000000));
    }

    void copy_into_a_vanished_directory()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("a.txt=1"), QStringLiteral("夹/b=2")}));
        RenameEngine engine;
        FileItemList items = make_items(dir.path(), {QStringLiteral("a.txt>甲.txt"), QStringLiteral("夹>新夹")});
        engine.preview_rename(items);
        // Neither the target nor its parent exists.
        const QString target = dir.filePath(QStringLiteral("已删除/目标"));
        const RenameResult result = engine.execute_rename_to_directory(items, target);
        // A file needs the directory; a folder copy makes it.
        QCOMPARE(outcomes(items), (QStringList{error_row(ENOENT), QStringLiteral("success")}));
        QCOMPARE(result.errors.size(), 1);
        QCOMPARE(result.errors[0].first, dir.filePath(QStringLiteral("a.txt")));
        // The folder copy created the missing folders and holds the copied content.
        QCOMPARE(listing(target), (QStringList{QStringLiteral("新夹/"), QStringLiteral("新夹/b=2")}));
    }

    void copy_failures_data()
    {
        QTest::addColumn<QString>("fault_path");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("message");

        // A fault on the folder itself gives the copy's busy message.
        QTest::newRow("复制被拒绝") << "夹" << Fault::AccessDenied << "文件被占用，无法复制";
        QTest::newRow("复制时文件被占用") << "夹" << Fault::InUse << "文件被占用，无法复制";
        // A fault on one entry inside the folder ends the message with that entry's path and the
        // system's permission text.
        QTest::newRow("文件夹中一项失败") << "夹/b" << Fault::AccessDenied << "/夹/b: Permission denied";
    }

    void copy_failures()
    {
        QFETCH(QString, fault_path);
        QFETCH(Fault, fault);
        QFETCH(QString, message);
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("夹/a=1"), QStringLiteral("夹/b=2")}));
        RenameEngine engine;
        FileItemList items = make_items(dir.path(), {QStringLiteral("夹>副本")});
        engine.preview_rename(items);
        platform_fs::inject_fault(dir.filePath(fault_path), fault);
        const RenameResult result = engine.execute_rename_to_directory(items, dir.filePath(QStringLiteral("out")));
        QCOMPARE(result.error, 1);
        QCOMPARE(status_key(items[0].status), QStringLiteral("error"));
        // Compared by suffix, because the message for an inner entry begins with the rest of its
        // path.
        QVERIFY2(items[0].error_message().endsWith(message), qPrintable(items[0].error_message()));
        QCOMPARE(engine.history.operations.back().success, false);
        QCOMPARE(engine.history.operations.back().kind, HistoryKind::Copy);
        // A folder copy that failed part-way is removed again, as a failed file copy is: undo
        // (which skips failed steps) would otherwise leave the half copy behind.
        QVERIFY(!platform_fs::entry_exists(dir.filePath(QStringLiteral("out/副本"))));
        QCOMPARE(listing(dir.filePath(QStringLiteral("夹"))),
                 (QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")}));
    }

    void long_copy_run_copies_ahead_data()
    {
        QTest::addColumn<int>("cancel_at"); // the progress at which the user cancels; 0: never

        QTest::newRow("复制到底") << 0;
        QTest::newRow("复制中途取消") << 100;
    }

    // A long copy run copies two files at a time. Every copy it makes is recorded, also when it is
    // cancelled while copies are under way, and undo takes each of them back.
    void long_copy_run_copies_ahead()
    {
        QFETCH(int, cancel_at);
        const int files = 300;
        const int taken = 7;   // its copy's name is taken in the target folder
        const int denied = 150; // cannot be read
        QTemporaryDir dir;
        QStringList tree{QStringLiteral("out/副本%1.txt=已有").arg(taken)};
        QStringList renames;
        for (int i = 0; i < files; ++i) {
            tree.append(QStringLiteral("源/%1.txt=%1").arg(i));
            renames.append(QStringLiteral("源/%1.txt>副本%1.txt").arg(i));
        }
        QVERIFY(build(dir.path(), tree));
        const QString target = dir.filePath(QStringLiteral("out"));
        QTemporaryDir journal;
        RenameEngine engine;
        engine.history.use_journal(journal.path());
        FileItemList items = make_items(dir.path(), renames);
        engine.preview_rename(items);
        // Injected after the preview, so it is the copy that fails.
        platform_fs::inject_fault(dir.filePath(QStringLiteral("源/%1.txt").arg(denied)), Fault::AccessDenied);
        engine.set_progress_callback([&](int current, int) {
            if (cancel_at > 0 && current == cancel_at) {
                engine.request_cancel();
            }
        });

        const RenameResult result = engine.execute_rename_to_directory(items, target);
        QCOMPARE(result.cancelled, cancel_at > 0);
        QStringList copies{QStringLiteral("副本%1.txt=已有").arg(taken)};
        int copied = 0;
        for (int i = 0; i < files; ++i) {
            // Outcome of one item, in the same string forms as the other tests use.
            const QString outcome = outcomes({items[i]}).first();
            if (outcome == QLatin1String("success")) {
                copies.append(QStringLiteral("副本%1.txt=%1").arg(i));
                ++copied;
            } else if (i == taken) {
                QCOMPARE(outcome, QStringLiteral("skip"));
            } else if (i == denied && (cancel_at == 0 || outcome != QLatin1String("pending:"))) {
                QVERIFY2(outcome.startsWith(QLatin1String("error:")), qPrintable(outcome));
            } else {
                // Only a cancelled run leaves items untouched: those after the copies under way.
                QVERIFY2(cancel_at > 0 && outcome == QLatin1String("pending:"), qPrintable(outcome));
                QVERIFY(i >= cancel_at);
            }
        }
        QCOMPARE(result.success, copied);
        QCOMPARE(listing(target), tree_fixture::sorted(copies));
        if (cancel_at > 0) {
            // Cancelling at 100: items 0 to 99 less the skipped 7 make at least 99 copies, which
            // is cancel_at − 1; copies under way may add more, but not all of them are made.
            QVERIFY(copied >= cancel_at - 1);
            QVERIFY(copied < files - 2);
        } else {
            // Without a cancel, 300 files less the skipped 7 and the unreadable 150 give 298
            // copies.
            QCOMPARE(copied, files - 2);
            QCOMPARE(result.error, 1);
            QCOMPARE(result.skip, 1);
        }

        // Read back from the journal by another engine, as the next start of the program would.
        RenameEngine later;
        later.history.use_journal(journal.path());
        // Undo from the journal removes every copy, including those that finished after the
        // cancel, and leaves the file that was already there.
        const UndoResult undo = later.undo_last_batch(false);
        QCOMPARE(undo.success, copied);
        QCOMPARE(undo.error, 0);
        QCOMPARE(listing(target), (QStringList{QStringLiteral("副本%1.txt=已有").arg(taken)}));
    }

    void undo_of_a_copy_without_trash_keeps_the_copies()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("a=1"), QStringLiteral("b=2"), QStringLiteral("plain=file")}));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("out"))));
        RenameEngine engine;
        FileItemList items = make_items(dir.path(), {QStringLiteral("a>甲"), QStringLiteral("b>乙")});
        engine.preview_rename(items);
        // The target is given with a trailing slash, and the run still copies both files.
        QCOMPARE(
            engine.execute_rename_to_directory(items, dir.filePath(QStringLiteral("out")) + QLatin1Char('/')).success,
            2);

        // XDG_DATA_HOME now points below a regular file, so no trash folder can exist there; the
        // old value is put back right after the undo.
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("plain/data"))));
        const UndoResult undo = engine.undo_last_batch();
        qputenv("XDG_DATA_HOME", saved);
        // Without a trash the copies are not removed: both count as failures and stay in place.
        QCOMPARE(undo.message, QStringLiteral("成功撤销 0 个文件，失败 2 个"));
        QCOMPARE(undo.errors[0].second, QStringLiteral("没有可用的回收站"));
        QCOMPARE(listing(dir.filePath(QStringLiteral("out"))),
                 (QStringList{QStringLiteral("乙=2"), QStringLiteral("甲=1")}));
    }

    void names_that_are_not_utf8_stay_their_own_untouched_items()
    {
        // "bad\xff" and "bad\xef\xbf\xbd" (U+FFFD in UTF-8) would both read as "bad\uFFFD" when decoded
        // the usual way; each must stay its own item, and a run must leave the undecodable ones alone
        // even when they are ticked with a new name.
        QTemporaryDir dir;
        const QByteArray root = QFile::encodeName(dir.path());
        // Written with the system call so the raw bytes reach the disk; name + 1 drops the leading
        // slash, so each file holds its bare name.
        for (const char* name : {"/bad\xff", "/bad\xef\xbf\xbd", "/bad\xfe"}) {
            const int fd = ::open((root + name).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, name + 1, std::strlen(name + 1)), ssize_t(std::strlen(name + 1)));
            ::close(fd);
        }
        FileLoader loader;
        FileItemList items = loader.load_directory(dir.path());
        QCOMPARE(items.size(), 3);
        QSet<QString> names;
        for (FileItem& item : items) {
            names.insert(item.original_name);
            item.selected = true;
            // Every item, valid or not, is ticked with a new name, so the preview and the run have
            // to refuse the invalid ones themselves.
            item.new_name = item.original_name + QStringLiteral(".txt");
            item.name_edited = true;
        }
        QCOMPARE(names.size(), 3);
        RenameEngine engine;
        engine.preview_rename(items);
        int refused = 0;
        for (const FileItem& item : items) {
            // The two invalid names show up with these final characters after loading, which picks
            // them out among the items.
            if (item.original_name.endsWith(QChar(0xDCFF)) || item.original_name.endsWith(QChar(0xDCFE))) {
                QCOMPARE(item.problem, ItemProblem::InvalidEncoding);
                ++refused;
            }
        }
        QCOMPARE(refused, 2);
        const RenameResult result = engine.execute_rename(items);
        QCOMPARE(result.success, 1);
        // Reads up to 32 bytes of a file by its raw name, or gives "<missing>" when it cannot be
        // opened.
        auto content = [&root](const QByteArray& name) {
            const int fd = ::open((root + '/' + name).constData(), O_RDONLY);
            if (fd < 0) {
                return QByteArray("<missing>");
            }
            char buffer[32];
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            return QByteArray(buffer, got > 0 ? int(got) : 0);
        };
        QCOMPARE(content("bad\xff"), QByteArray("bad\xff"));
        QCOMPARE(content("bad\xfe"), QByteArray("bad\xfe"));
        // Only the valid U+FFFD name gained its .txt suffix, and it still holds its own content.
        QCOMPARE(content("bad\xef\xbf\xbd.txt"), QByteArray("bad\xef\xbf\xbd"));
        ::unlink((root + "/bad\xff").constData());
        ::unlink((root + "/bad\xfe").constData());
    }

    void undo_without_history()
    {
        RenameEngine engine;
        const UndoResult undo = engine.undo_last_batch();
        QCOMPARE(undo.message, QStringLiteral("没有可撤销的操作"));
        QCOMPARE(undo.success + undo.error, 0);
        QVERIFY(undo.errors.isEmpty());
    }

    void preview_agrees_with_run_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QStringList>("renames");
        QTest::addColumn<QStringList>("preview");

        const QString pending = QStringLiteral("pending:");
        // Preview warning for a target that stays taken; after the run these items end as warnings
        // too.
        const QString exists = QStringLiteral("warning:目标文件名已存在");
        const QStringList abc = {QStringLiteral("a.txt=1"), QStringLiteral("b.txt=2"), QStringLiteral("c.txt=3")};
        // b.txt is freed within the same batch, so both items are pending.
        QTest::newRow("链中目标会被让出")
            << abc << QStringList{QStringLiteral("a.txt>b.txt"), QStringLiteral("b.txt>d.txt")}
            << QStringList{pending, pending};
        QTest::newRow("三个名称循环") << abc
                                      << QStringList{QStringLiteral("a.txt>b.txt"), QStringLiteral("b.txt>c.txt"),
                                                     QStringLiteral("c.txt>a.txt")}
                                      << QStringList{pending, pending, pending};
        QTest::newRow("被无关文件占用") << abc << QStringList{QStringLiteral("a.txt>b.txt")} << QStringList{exists};
        // b.txt is blocked by c.txt, so a.txt is blocked in turn, and the preview marks both.
        QTest::newRow("让位者自己被挡") << abc
                                        << QStringList{QStringLiteral("a.txt>b.txt"), QStringLiteral("b.txt>c.txt")}
                                        << QStringList{exists, exists};
        // The unticked b.txt will not move, so a.txt's target stays taken.
        QTest::newRow("让位者未勾选") << abc
                                      << QStringList{QStringLiteral("a.txt>b.txt"), QStringLiteral("!b.txt>d.txt")}
                                      << QStringList{exists, pending};
        QTest::newRow("表格映射项被无关文件占用")
            << abc << QStringList{QStringLiteral("a.txt>c.txt*")} << QStringList{exists};
        // In a swap both items still show the missing-extension remark as their preview status.
        QTest::newRow("无扩展名的备注保留")
            << QStringList{QStringLiteral("一=1"), QStringLiteral("二=2")}
            << QStringList{QStringLiteral("一>二"), QStringLiteral("二>一")}
            << QStringList{QStringLiteral("warning:原文件无扩展名"), QStringLiteral("warning:原文件无扩展名")};
    }

    void preview_agrees_with_run()
    {
        QFETCH(QStringList, tree);
        QFETCH(QStringList, renames);
        QFETCH(QStringList, preview);
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), tree));
        RenameEngine engine;
        FileItemList items = make_items(dir.path(), renames);
        engine.preview_rename(items);
        QCOMPARE(outcomes(items), preview);

        engine.execute_rename(items);
        // For ticked items, a predicted clash has to end as a warning and everything else as
        // success; unticked items are not checked.
        for (int i = 0; i < items.size(); ++i) {
            if (!items[i].selected) {
                continue;
            }
            const bool predicted_clash = preview[i].endsWith(QStringLiteral("目标文件名已存在"));
            QCOMPARE(status_key(items[i].status),
                     predicted_clash ? QStringLiteral("warning") : QStringLiteral("success"));
        }
    }

    void non_utf8_name_is_reported_on_the_item()
    {
        QTemporaryDir dir;
        // A name made only of bytes that are not valid UTF-8, followed by .txt.
        const QByteArray raw = QFile::encodeName(dir.path()) + "/\xff\xfe\xb0.txt";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        QCOMPARE(::write(fd, "data", 4), ssize_t(4));
        ::close(fd);
        // The name does not survive decoding, so the entry cannot be reached under the decoded path.
        RenameEngine engine;
        for (const bool copy : {false, true}) {
            // The item is built from the decoded path, which does not lead back to those bytes.
            FileItemList items{tree_fixture::item_for(QFile::decodeName(raw), QStringLiteral("正常.txt"))};
            engine.preview_rename(items);
            const RenameResult result =
                copy ? engine.execute_rename_to_directory(items, dir.path()) : engine.execute_rename(items);
            QCOMPARE(result.error, 1);
            QCOMPARE(status_key(items[0].status), QStringLiteral("error"));
            // Both the rename and the copy fail with ENOENT, since the decoded path names no
            // entry.
            QCOMPARE(items[0].error_message(), qt_error_string(ENOENT));
        }
        QCOMPARE(tree_fixture::read_file(QFile::decodeName(raw)), QByteArray()); // unreachable this way
        struct stat st;
        // The raw file still holds its four bytes and is the only entry in the folder.
        QCOMPARE(::lstat(raw.constData(), &st), 0);
        QCOMPARE(int(st.st_size), 4);
        QCOMPARE(listing(dir.path()).size(), 1);
        ::unlink(raw.constData());
    }
};

QTEST_GUILESS_MAIN(TestRenameRunner)
#include "test_rename_runner.moc"
