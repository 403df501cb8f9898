/*
 * Tests FileLoader's folder scan and folder summary by building small trees in temporary folders
 * and comparing what load_directory and get_directory_stats return with data-driven expectations.
 * Each *_data slot fills columns that the slot of the same name fetches row by row. make_tree
 * builds a tree from a compact list of entries, and relative_paths strips the root so results
 * compare as short relative paths. Several tests rely on POSIX calls such as chmod, symbolic
 * links, utimensat and raw-byte names, and skip on other systems. Tests that change permission
 * bits, TZ or Linux capabilities put them back after the scan.
 */
#include "utils/file_loader.h"

#include "core/rename_engine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <utility>

#ifdef Q_OS_UNIX
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#endif

namespace {

// Lets data rows be written as braced lists of UTF-8 literals, so non-ASCII names need no
// QStringLiteral each.
QStringList strs(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts) {
        list << QString::fromUtf8(text);
    }
    return list;
}

// A tree is a list of entries relative to the root: "dir/" makes a folder, "name@target" a symbolic
// link, "name=text" a file with that content, anything else a file holding its own name.
bool make_tree(const QString& root, const QStringList& entries)
{
    // Entries are made in list order, so a file inside a folder must come after that folder's
    // entry. The first failure returns false and leaves the entries already made in place.
    for (const QString& entry : entries) {
        const int at = entry.indexOf(QLatin1Char('@'));
        const int eq = entry.indexOf(QLatin1Char('='));
        // The kind is chosen in this order: a trailing '/' first, then an '@' past the first
        // character, then '='. An entry starting with '@' or '=' is therefore a plain file named
        // by the whole entry.
        if (entry.endsWith(QLatin1Char('/'))) {
            // mkpath also makes missing parents, so "A/A1/" alone creates A as well.
            if (!QDir(root).mkpath(entry)) {
                return false;
            }
        } else if (at > 0) {
            // The link is made at root/name and points at the text after '@', so "A/回到上级@.." makes
            // a link inside A whose target text is "..".
            if (!QFile::link(entry.mid(at + 1), root + QLatin1Char('/') + entry.left(at))) {
                return false;
            }
        } else {
            // "照片.JPG=0123456789" makes a file named 照片.JPG holding ten bytes, which item_fields
            // checks as its size. Without '=', the file holds its own name.
            const QString name = eq > 0 ? entry.left(eq) : entry;
            QFile file(root + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly) || file.write((eq > 0 ? entry.mid(eq + 1) : name).toUtf8()) < 0) {
                return false;
            }
        }
    }
    return true;
}

// Drops the root and the separator after it: with root "/tmp/r", "/tmp/r/A/a.txt" becomes
// "A/a.txt". Each item's path is expected to start with the root followed by '/'.
QStringList relative_paths(const QString& root, const QVector<FileItem>& items)
{
    QStringList paths;
    for (const FileItem& item : items) {
        paths << item.original_path.text().mid(root.size() + 1);
    }
    return paths;
}

#ifdef Q_OS_LINUX
// Root reads every folder whatever its permission bits; without these two capabilities in effect the
// bits apply to root as well. Capabilities belong to the thread, and the scan runs on this one.
class DacOverrideOff
{
public:
    // Version 3 of the capability header carries two 32-bit data words, and pid 0 names the
    // calling thread. If reading the current capabilities fails, active_ stays false, nothing is
    // changed, and the destructor restores nothing.
    DacOverrideOff()
    {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        header_.pid = 0;
        if (syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // Both capabilities are numbered below 32, so they sit in the first data word. Only the
        // effective set is cleared; the permitted set keeps them, which lets the destructor raise
        // them again.
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // active_ is true only when the reduced set was applied, so the destructor writes saved_
        // back only over a change it made.
        active_ = syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~DacOverrideOff()
    {
        if (active_) {
            syscall(SYS_capset, &header_, saved_);
        }
    }
    bool active() const { return active_; }

private:
    // Kept for the restoring capset in the destructor, which needs the same header.
    __user_cap_header_struct header_{};
    // The capabilities as they were before the constructor changed them.
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};
#endif

#ifdef Q_OS_UNIX
// Sets a path's access and modification times from milliseconds since the epoch. Flags 0 makes
// utimensat follow a symbolic link to its target.
bool set_times(const QString& path, qint64 atime_ms, qint64 mtime_ms)
{
    // C++ division truncates toward zero, so a negative count leaves a negative remainder, which
    // is folded into the seconds. For -1500 ms the first step gives -1 s and -500000000 ns, and
    // the fix gives -2 s and 500000000 ns, which is still -1.5 s.
    const auto to_timespec = [](qint64 ms) {
        struct timespec ts;
        ts.tv_sec = ms / 1000;
        ts.tv_nsec = (ms % 1000) * 1000000;
        if (ts.tv_nsec < 0) {
            ts.tv_sec -= 1;
            ts.tv_nsec += 1000000000;
        }
        return ts;
    };
    // utimensat takes the access time first and the modification time second.
    const struct timespec times[2] = {to_timespec(atime_ms), to_timespec(mtime_ms)};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}
#endif

} // namespace

// QTest runs the private slots in declaration order. Each *_data slot supplies the rows for the
// slot of the same name, which QTest then runs once per row.
class TestFileLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scan_order_data();
    void scan_order();
    void names_without_status_reads();
    void item_fields();
    void scanned_paths_judge_like_whole_paths();
    void local_times_data();
    void local_times();
    void progress_data();
    void progress();
    void cancel_data();
    void cancel();
    void listed_counts_and_batches_data();
    void listed_counts_and_batches();
    void many_items_keep_their_order_data();
    void many_items_keep_their_order();
    void failed_level_data();
    void failed_level();
    void invalid_path_data();
    void invalid_path();
    void link_cycle_data();
    void link_cycle();
    void directory_stats_data();
    void directory_stats();
    void undecodable_and_multiline_names();
    void deeper_than_the_path_limit();
    void keeps_the_listings_it_makes();
};

// The expected lists spell out the scan's order: at each level, folders come before files; within
// each group ASCII letters compare as lower case and all other characters by code point; each
// sub-folder's full result follows the whole level above it.
void TestFileLoader::scan_order_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<bool>("include_subdirs");
    QTest::addColumn<QString>("file_filter");
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QStringList>("expected");

    // An empty extension list means no extension filtering.
    const QStringList none;
    const QString all = QStringLiteral("all");
    QTest::newRow("文件夹在前，名称不分大小写")
        << strs({"b/", "A/", "c.txt", "B.TXT"}) << true << all << none << strs({"A", "b", "B.TXT", "c.txt"});
    // Lower-casing puts letters after '[' and '_', which sit between the upper- and lower-case
    // ASCII ranges. "ab" comes before "AB.txt" because it is a prefix of "ab.txt". Ä and 𝒜 have
    // code points above every ASCII letter.
    QTest::newRow("ASCII 名称按小写比较，与其他名称混排")
        << strs({"B.txt", "_a.txt", "Zeta", "Äb", "ab", "AB.txt", "𝒜.txt", "[x"}) << true << all << none
        << strs({"[x", "_a.txt", "ab", "AB.txt", "B.txt", "Zeta", "Äb", "𝒜.txt"});
    // '1' sorts before '2', so file10.txt comes first; digit runs are not compared as numbers.
    QTest::newRow("没有自然数排序") << strs({"file2.txt", "file10.txt"}) << true << all << none
                                    << strs({"file10.txt", "file2.txt"});
    // The code points rise from 张 to 李 to 王 to 阿, which is the order expected.
    QTest::newRow("中文按码位而非拼音") << strs({"阿.txt", "王.txt", "张.txt", "李.txt"}) << true << all << none
                                        << strs({"张.txt", "李.txt", "王.txt", "阿.txt"});
    // Comparing by code point puts Ｚ (below U+10000) before 😀 (above it). Comparing UTF-16 units
    // would reverse them, because the emoji's leading surrogate is below the Ｚ unit.
    QTest::newRow("增补平面字符排在全角字母之后")
        << strs({"😀.txt", "Ｚ.txt"}) << true << all << none << strs({"Ｚ.txt", "😀.txt"});
    // İ lower-cases fully to i followed by a combining dot, so it sorts with i, before j.
    QTest::newRow("完整小写映射：İ 归入 i")
        << strs({"j.txt", "İstanbul.txt"}) << true << all << none << strs({"İstanbul.txt", "j.txt"});
    QTest::newRow("隐藏文件和文件夹照常列出")
        << strs({".隐藏/", ".profile", "普通.txt"}) << true << all << none << strs({".隐藏", ".profile", "普通.txt"});
    // Traced: the top level gives A, B and z.txt; A's level gives A/A1 and A/a.txt; A/A1 gives its
    // file; only then does B's file follow.
    QTest::newRow("逐层：本层一块，再依次是各子文件夹的完整结果")
        << strs({"A/A1/", "B/", "z.txt", "A/a.txt", "A/A1/x.txt", "B/b.txt"}) << true << all << none
        << strs({"A", "B", "z.txt", "A/A1", "A/a.txt", "A/A1/x.txt", "B/b.txt"});
    QTest::newRow("不含子文件夹：列出子文件夹但不进入")
        << strs({"照片/", "照片/深处.jpg", "说明.txt"}) << false << all << none << strs({"照片", "说明.txt"});
    QTest::newRow("仅文件：子文件夹里的文件也列出")
        << strs({"甲/乙/", "甲/一.txt", "甲/乙/二.txt", "三.txt"}) << true << QStringLiteral("files_only") << none
        << strs({"三.txt", "甲/一.txt", "甲/乙/二.txt"});
    // Folders are still entered under folders_only, so each deeper folder is reported at its own
    // level.
    QTest::newRow("仅文件夹：每一层的文件夹")
        << strs({"甲/乙/丙/", "甲/一.txt", "丁/", "三.txt"}) << true << QStringLiteral("folders_only") << none
        << strs({"丁", "甲", "甲/乙", "甲/乙/丙"});
    QTest::newRow("未知的过滤值等同于全部")
        << strs({"子/", "子/a.txt", "b.txt"}) << true << QStringLiteral("everything") << none
        << strs({"子", "b.txt", "子/a.txt"});
    // The file named ".jpg" has no extension and the file "c" has none either, so both drop out.
    // The folder 相册.jpg stays because the list applies only to files. 子 sorts before 相册 by code
    // point.
    QTest::newRow("扩展名列表不分大小写，只作用于文件，每一层都过滤")
        << strs({"a.jpg", "b.JPG", "c", ".jpg", "d.png", "相册.jpg/", "子/", "子/e.Jpg", "子/f.txt"}) << true << all
        << strs({".JPG"}) << strs({"子", "相册.jpg", "a.jpg", "b.JPG", "子/e.Jpg"});
    // Only the last suffix counts: d.tar.gz matches ".GZ" through ".gz", while b.gif matches
    // nothing.
    QTest::newRow("多个扩展名") << strs({"a.png", "b.gif", "c.jpeg", "d.tar.gz"}) << true << all
                                << strs({".png", ".GZ", ".jpeg"}) << strs({"a.png", "c.jpeg", "d.tar.gz"});
}

void TestFileLoader::scan_order()
{
    QFETCH(QStringList, tree);
    QFETCH(bool, include_subdirs);
    QFETCH(QString, file_filter);
    QFETCH(QStringList, extensions);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(make_tree(dir.path(), tree));
    FileLoader loader;
    // The first scan reads each entry's status; the second reuses the same loader with status
    // reads off.
    const QVector<FileItem> items = loader.load_directory(dir.path(), include_subdirs, file_filter, extensions);
    QCOMPARE(relative_paths(dir.path(), items), expected);
    // Without status reads the listing's kinds give the same order and filtering.
    loader.set_read_status(false);
    QCOMPARE(relative_paths(dir.path(), loader.load_directory(dir.path(), include_subdirs, file_filter, extensions)),
             expected);
}

void TestFileLoader::names_without_status_reads()
{
#ifndef Q_OS_UNIX
    QSKIP("The links and the folder that cannot be searched are made with POSIX calls.");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The tree holds a link to a folder, a dangling link, and a folder that is later made listable
    // but not searchable.
    QVERIFY(make_tree(dir.path(), strs({"相册/", "相册/a.jpg", "照片.JPG=0123456789", "链接@相册", "断链@不存在",
                                        "只可列出/", "只可列出/秘密.txt"})));
    FileLoader loader;
    loader.set_read_status(false);
    // The warning for the dangling link is matched by prefix with the root escaped, because the
    // text after the path is left open.
    const QString dangling = QStringLiteral("无法读取文件信息 ") + QRegularExpression::escape(dir.path());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^") + dangling + QStringLiteral("/断链")));
    const QVector<FileItem> items = loader.load_directory(dir.path(), false);
    // A link to a folder is still read, and counts as a folder; a dangling one is still left out.
    QCOMPARE(relative_paths(dir.path(), items), (strs({"只可列出", "相册", "链接", "照片.JPG"})));
    for (const FileItem& item : items) {
        QCOMPARE(item.file_type(), QString::fromLatin1(item.is_dir ? "folder" : "file"));
    }
    const FileItem& photo = items.at(3);
    QCOMPARE(photo.extension(), QStringLiteral(".jpg"));
    QCOMPARE(photo.relative_path(), QStringLiteral("照片.JPG"));
    // With no status read, the size stays 0 and both times stay invalid, while the extension still
    // comes from the name in lower case.
    QCOMPARE(photo.size, qint64(0));
    QVERIFY(!photo.modified_time.isValid());
    QVERIFY(!photo.created_time.isValid());

    // A folder that may be listed but not searched gives names whose status cannot be read: they are
    // left out as with status reads.
    const QString listable = dir.path() + QStringLiteral("/只可列出");
    // Mode 0400 allows reading the folder's names but not searching it, so no entry inside can
    // have its status read.
    QVERIFY(::chmod(QFile::encodeName(listable).constData(), 0400) == 0);
    QVector<FileItem> inside;
    {
#ifdef Q_OS_LINUX
        DacOverrideOff dac_off;
#endif
        struct stat st;
        // If the status inside can still be read, the process ignores permission bits. The bits
        // are restored before skipping because QSKIP returns at once and QTemporaryDir must enter
        // the folder to remove it.
        if (::stat(QFile::encodeName(listable + QStringLiteral("/秘密.txt")).constData(), &st) == 0) {
            ::chmod(QFile::encodeName(listable).constData(), 0700);
            QSKIP("This process reads folders whatever their permission bits and cannot give that up.");
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^无法读取文件信息 .*秘密.txt")));
        // The list-only folder is itself the root of this scan, so its one name is read and then
        // dropped.
        inside = loader.load_directory(listable);
    }
    ::chmod(QFile::encodeName(listable).constData(), 0700);
    QVERIFY(inside.isEmpty());
#endif
}

void TestFileLoader::item_fields()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The folder name 备份.2023 checks that folders get an extension too; .gitignore checks that a
    // leading dot alone gives none.
    QVERIFY(make_tree(dir.path(), strs({"备份.2023/", "照片.JPG=0123456789", ".gitignore=x"})));
    FileLoader loader;
    // A trailing separator is not doubled. Sub-folders are not entered: listing one changes its access time.
    const QVector<FileItem> items = loader.load_directory(dir.path() + QLatin1Char('/'), false);
    // Order: the folder first, then ".gitignore" ('.' is below 照), then 照片.JPG.
    QCOMPARE(items.size(), 3);

    const FileItem& folder = items.at(0);
    QCOMPARE(folder.original_path, dir.path() + QStringLiteral("/备份.2023"));
    QCOMPARE(folder.original_name, QStringLiteral("备份.2023"));
    QCOMPARE(folder.new_name, folder.original_name);
    QCOMPARE(folder.file_type(), QStringLiteral("folder"));
    QVERIFY(folder.is_dir);
    QCOMPARE(folder.extension(), QStringLiteral(".2023"));
    QCOMPARE(folder.size, qint64(0));
    // A top-level folder gives an empty relative path, while a top-level file gives its own name.
    QCOMPARE(folder.relative_path(), QString());

    const FileItem& hidden = items.at(1);
    QCOMPARE(hidden.original_name, QStringLiteral(".gitignore"));
    QCOMPARE(hidden.extension(), QString());

    const FileItem& photo = items.at(2);
    QCOMPARE(photo.original_path, dir.path() + QStringLiteral("/照片.JPG"));
    QCOMPARE(photo.file_type(), QStringLiteral("file"));
    QVERIFY(!photo.is_dir);
    QCOMPARE(photo.extension(), QStringLiteral(".jpg"));
    QCOMPARE(photo.size, qint64(10));
    QCOMPARE(photo.relative_path(), QStringLiteral("照片.JPG"));
    // A freshly scanned item is selected, pending, free of errors and not mapped from Excel.
    QVERIFY(photo.selected);
    QCOMPARE(status_key(photo.status), QStringLiteral("pending"));
    QVERIFY(photo.error_message().isEmpty());
    QVERIFY(!photo.excel_mapped);

    for (const FileItem& item : items) {
        const QFileInfo info(item.original_path);
        QCOMPARE(item.modified_time, info.lastModified());
        QCOMPARE(item.accessed_time, info.lastRead());
        // created_time is compared with the metadata change time, not with a birth time.
        QCOMPARE(item.created_time, info.metadataChangeTime());
    }
}

void TestFileLoader::scanned_paths_judge_like_whole_paths()
{
    // A scan keeps each path as its folder and its name; the preview must judge those items exactly
    // as items given their whole path: which folder a name lands in decides clashes and taken targets.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Traced with the rule below: 甲/other.txt would become taken.txt, which already exists in 甲;
    // 乙/other.txt becomes a free taken.txt; both files in 丙 become taken.txt and clash.
    // 甲/taken.txt does not match and keeps its name.
    for (const char* relative : {"甲/other.txt", "甲/taken.txt", "乙/other.txt", "丙/other.txt", "丙/another.txt"}) {
        const QString path = dir.filePath(QString::fromUtf8(relative));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    FileItemList scanned = FileLoader().load_directory(dir.path(), true, QStringLiteral("files_only"));
    QCOMPARE(scanned.size(), 5);
    FileItemList whole;
    for (const FileItem& item : scanned) {
        FileItem copy = item;
        // Assigning the whole text gives a path with no separate folder part, as the next check
        // makes sure.
        copy.original_path = item.original_path.text();
        QVERIFY(copy.original_path.folder_part().isEmpty());
        whole.append(copy);
    }

    RenameEngine engine;
    engine.rules.replace.enabled = true;
    engine.rules.replace.use_regex = true;
    engine.rules.replace.find_text = QStringLiteral("^(an)?other");
    engine.rules.replace.replace_text = QStringLiteral("taken");
    // Both lists go through the same engine, so any difference can come only from how the paths
    // are held.
    engine.preview_rename(scanned);
    engine.preview_rename(whole);
    QSet<int> problems;
    // Items are compared index by index, which relies on the copies keeping the scan's order.
    for (int i = 0; i < scanned.size(); ++i) {
        QCOMPARE(scanned.at(i).original_path, whole.at(i).original_path);
        QCOMPARE(scanned.at(i).get_full_new_path(), whole.at(i).get_full_new_path());
        QCOMPARE(scanned.at(i).status, whole.at(i).status);
        QCOMPARE(scanned.at(i).problem, whole.at(i).problem);
        problems.insert(int(scanned.at(i).problem));
    }
    QVERIFY(problems.contains(int(ItemProblem::TargetExists)));     // 甲/other.txt
    QVERIFY(problems.contains(int(ItemProblem::None)));             // 乙/other.txt
    QVERIFY(problems.contains(int(ItemProblem::DuplicateNewName))); // 丙
}

void TestFileLoader::local_times_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("utc_msecs");
    QTest::addColumn<QString>("local");

    // 2023-11-15 06:13:20.250 UTC
    QTest::newRow("上海，毫秒保留") << QByteArray("Asia/Shanghai") << Q_INT64_C(1700028800250)
                                    << QStringLiteral("2023-11-15 14:13:20.250");
    // New York enters summer time at 2023-03-12 07:00 UTC.
    QTest::newRow("纽约，夏令时前一秒") << QByteArray("America/New_York") << Q_INT64_C(1678604399000)
                                        << QStringLiteral("2023-03-12 01:59:59.000");
    // At the switch the clock reads 03:00 at UTC-4; local 02:xx never occurs.
    QTest::newRow("纽约，夏令时开始") << QByteArray("America/New_York") << Q_INT64_C(1678604400000)
                                      << QStringLiteral("2023-03-12 03:00:00.000");
    // St. John's changes at 05:30 UTC, in the middle of an hour.
    QTest::newRow("圣约翰斯，半点切换前") << QByteArray("America/St_Johns") << Q_INT64_C(1678599000000 - 1000)
                                          << QStringLiteral("2023-03-12 01:59:59.000");
    QTest::newRow("圣约翰斯，半点切换后")
        << QByteArray("America/St_Johns") << Q_INT64_C(1678599000000) << QStringLiteral("2023-03-12 03:00:00.000");
    // -86400000 ms is one day before the epoch; adding eight hours gives 08:00 local and checks
    // negative times.
    QTest::newRow("1970 年以前") << QByteArray("Asia/Shanghai") << Q_INT64_C(-86400000)
                                 << QStringLiteral("1969-12-31 08:00:00.000");
}

void TestFileLoader::local_times()
{
#ifndef Q_OS_UNIX
    QSKIP("Time zones are switched through TZ, which only POSIX systems read this way.");
#else
    QFETCH(QByteArray, zone);
    QFETCH(qint64, utc_msecs);
    QFETCH(QString, local);

    // A missing zone file would make TZ fall back silently, so the row skips rather than failing.
    if (!QFileInfo::exists(QStringLiteral("/usr/share/zoneinfo/") + QString::fromLatin1(zone))) {
        QSKIP("The time zone database (tzdata) is not installed.");
    }
    // Both the value and whether TZ was set at all are kept, so an unset TZ is unset again rather
    // than left empty.
    const QByteArray old_zone = qgetenv("TZ");
    const bool had_zone = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", zone);
    ::tzset();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(make_tree(dir.path(), strs({"时间.txt"})));
    // Other files spread over the surrounding hours fill the converter's cache first.
    QVERIFY(make_tree(dir.path(), strs({"0.txt", "1.txt", "2.txt"})));
    // The neighbours lie half an hour to an hour on either side of the target time, across the
    // switch in the daylight-saving rows, so an offset carried over from a neighbour on the other
    // side would show up in the target's local time.
    QVERIFY(set_times(dir.path() + QStringLiteral("/0.txt"), utc_msecs - 3600000, utc_msecs - 1800000));
    QVERIFY(set_times(dir.path() + QStringLiteral("/1.txt"), utc_msecs - 1, utc_msecs + 1));
    QVERIFY(set_times(dir.path() + QStringLiteral("/2.txt"), utc_msecs + 1800000, utc_msecs + 3599000));
    QVERIFY(set_times(dir.path() + QStringLiteral("/时间.txt"), utc_msecs, utc_msecs));

    FileLoader loader;
    const QVector<FileItem> items = loader.load_directory(dir.path());
    // TZ is restored right after the scan and before the comparisons, so a failing QCOMPARE, which
    // returns at once, cannot leave the zone changed for later tests.
    if (had_zone) {
        qputenv("TZ", old_zone);
    } else {
        qunsetenv("TZ");
    }
    ::tzset();

    QCOMPARE(items.size(), 4);
    // The names 0.txt, 1.txt and 2.txt start with ASCII digits, which sort below 时, so the target
    // is last.
    const FileItem& item = items.at(3);
    QCOMPARE(item.original_name, QStringLiteral("时间.txt"));
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
    QCOMPARE(item.modified_time.toString(format), local);
    QCOMPARE(item.accessed_time.toString(format), local);
    // The round trip to UTC milliseconds checks that no precision was lost on the way in.
    QCOMPARE(item.modified_time.toMSecsSinceEpoch(), utc_msecs);
#endif
}

void TestFileLoader::progress_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("file_filter");
    QTest::addColumn<QStringList>("extensions");
    QTest::addColumn<QStringList>("expected_reports");
    QTest::addColumn<QStringList>("expected_items");

    // Reports count every listed name at the level: the two folders hold places 1 and 2 but are
    // not reported under files_only, so reports start at 3/5.
    QTest::newRow("仅文件：文件夹的位置留空")
        << strs({"甲/", "乙/", "c.txt", "d.txt", "e.txt"}) << QStringLiteral("files_only") << QStringList()
        << strs({"3/5 c.txt", "4/5 d.txt", "5/5 e.txt"}) << strs({"c.txt", "d.txt", "e.txt"});
    // Top level: 图片, a.jpg and b.txt make a total of 3, and b.txt keeps its place unreported.
    // Inside 图片 the count restarts at 3 names, and 2.txt leaves place 2 unreported.
    QTest::newRow("扩展名过滤留空位，子文件夹里重新计数")
        << strs({"图片/", "图片/1.jpg", "图片/2.txt", "图片/3.JPG", "a.jpg", "b.txt"}) << QStringLiteral("all")
        << strs({".jpg"}) << strs({"1/3 图片", "2/3 a.jpg", "1/3 1.jpg", "3/3 3.JPG"})
        << strs({"图片", "a.jpg", "图片/1.jpg", "图片/3.JPG"});
#ifdef Q_OS_UNIX
    // The dangling link is reported with its place, but its status cannot be read, so it gives no
    // item.
    QTest::newRow("读不到状态的条目不成记录，但仍报告进度")
        << strs({"a.txt", "断链@不存在的目标"}) << QStringLiteral("all") << QStringList()
        << strs({"1/2 a.txt", "2/2 断链"}) << strs({"a.txt"});
#endif
}

void TestFileLoader::progress()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, file_filter);
    QFETCH(QStringList, extensions);
    QFETCH(QStringList, expected_reports);
    QFETCH(QStringList, expected_items);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(make_tree(dir.path(), tree));
    // Each link entry's name gives the path whose warning is expected, with errno 2 for the
    // missing target.
    for (const QString& entry : tree) {
        if (entry.contains(QLatin1Char('@'))) {
            const QString path = dir.path() + QLatin1Char('/') + entry.left(entry.indexOf(QLatin1Char('@')));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^无法读取文件信息 ") +
                                                                  QRegularExpression::escape(path) +
                                                                  QStringLiteral(": \\[Errno 2\\] .+")));
        }
    }

    QStringList reports;
    FileLoader loader;
    // The callback receives the place, the level's total and the bare name, joined here as
    // "place/total name".
    loader.set_progress_callback([&reports](int current, int total, const QString& name) {
        reports << QStringLiteral("%1/%2 %3").arg(current).arg(total).arg(name);
    });
    const QVector<FileItem> items = loader.load_directory(dir.path(), true, file_filter, extensions);
    QCOMPARE(reports, expected_reports);
    QCOMPARE(relative_paths(dir.path(), items), expected_items);
}

void TestFileLoader::cancel_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QString>("cancel_at");
    QTest::addColumn<bool>("stops_a_loop");
    QTest::addColumn<QStringList>("expected");

    const QStringList tree = strs({"A/", "A/1.txt", "A/2.txt", "B/", "B/3.txt", "c.txt", "d.txt"});
    // A request made before load_directory is dropped, so the scan returns the full tree.
    QTest::newRow("加载前的取消请求被忽略")
        << tree << QString() << false << strs({"A", "B", "c.txt", "d.txt", "A/1.txt", "A/2.txt", "B/3.txt"});
    // Cancelling at B keeps B, stops before c.txt, and logs the info message because a loop was
    // cut short.
    QTest::newRow("本层取消：停在下一个名称，不再进入子文件夹")
        << tree << QStringLiteral("B") << true << strs({"A", "B"});
    // d.txt is the last name at its level, so no loop is left to cut and no message is logged, yet
    // no folder is entered.
    QTest::newRow("本层最后一项时取消：不再进入子文件夹")
        << tree << QStringLiteral("d.txt") << false << strs({"A", "B", "c.txt", "d.txt"});
    // Cancelling inside A keeps A/1.txt, drops A/2.txt, and B is not entered, although the outer
    // level had already finished.
    QTest::newRow("子文件夹中取消：外层也不再进入后面的子文件夹")
        << tree << QStringLiteral("1.txt") << true << strs({"A", "B", "c.txt", "d.txt", "A/1.txt"});
}

void TestFileLoader::cancel()
{
    QFETCH(QStringList, tree);
    QFETCH(QString, cancel_at);
    QFETCH(bool, stops_a_loop);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(make_tree(dir.path(), tree));
    FileLoader loader;
    int reports_after_cancel = 0;
    bool cancelled = false;
    // The callback requests cancellation on the loader that is calling it, from inside the scan.
    // Any report that comes after that request is counted, and the test needs none.
    loader.set_progress_callback([&](int, int, const QString& name) {
        if (cancelled) {
            ++reports_after_cancel;
        }
        if (name == cancel_at) {
            loader.request_cancel();
            cancelled = true;
        }
    });
    if (cancel_at.isEmpty()) {
        loader.request_cancel();
    }
    if (stops_a_loop) {
        QTest::ignoreMessage(QtInfoMsg, "用户取消了加载");
    }
    const QVector<FileItem> items = loader.load_directory(dir.path());
    QCOMPARE(relative_paths(dir.path(), items), expected);
    QCOMPARE(reports_after_cancel, 0);
}

void TestFileLoader::listed_counts_and_batches_data()
{
    QTest::addColumn<int>("every");
    QTest::addColumn<int>("batch_size");
    QTest::addColumn<QStringList>("expected_counts");
    QTest::addColumn<QStringList>("expected_batches"); // the sizes of the batches, then the rest

    // Seven names are listed: A, B, c.txt, d.txt at the top, 1.txt and 2.txt in A, 3.txt in B.
    QTest::newRow("每两个名称报告一次，结束时再报告") << 2 << 100 << strs({"2", "4", "6", "7"}) << strs({"7"});
    // Seven items in batches of 3 give two batches; the last item is returned as the rest.
    QTest::newRow("每三项交出一批") << 100 << 3 << strs({"7"}) << strs({"3", "3", "1"});
    // With every=7 the count fires at the 7th name and again at the end. Batches of one take all
    // seven items, so the rest is empty.
    QTest::newRow("每项一批") << 7 << 1 << strs({"7", "7"}) << strs({"1", "1", "1", "1", "1", "1", "1", "0"});
}

void TestFileLoader::listed_counts_and_batches()
{
    QFETCH(int, every);
    QFETCH(int, batch_size);
    QFETCH(QStringList, expected_counts);
    QFETCH(QStringList, expected_batches);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(make_tree(dir.path(), strs({"A/", "A/1.txt", "A/2.txt", "B/", "B/3.txt", "c.txt", "d.txt"})));
    // A plain loader's result gives the reference order that batches and rest must rebuild.
    const QStringList whole = relative_paths(dir.path(), FileLoader().load_directory(dir.path()));

    FileLoader loader;
    QStringList counts;
    // The second argument sets how many listed names pass between count reports.
    loader.set_scan_progress([&counts](qint64 listed) { counts << QString::number(listed); }, every);
    QVector<FileItem> gathered;
    QStringList batches;
    loader.set_batch_sink(
        [&](QVector<FileItem>& items) {
            batches << QString::number(items.size());
            // std::exchange takes the batch's items and leaves the vector passed in empty.
            gathered += std::exchange(items, {});
        },
        batch_size);
    const QVector<FileItem> rest = loader.load_directory(dir.path());
    // The returned vector is logged last, as the final entry of the expected batch sizes.
    batches << QString::number(rest.size());
    gathered += rest;
    QCOMPARE(counts, expected_counts);
    QCOMPARE(batches, expected_batches);
    // Batches and rest together are the scan's whole result, in its order.
    QCOMPARE(relative_paths(dir.path(), gathered), whole);
}

void TestFileLoader::many_items_keep_their_order_data()
{
    QTest::addColumn<int>("batch_size"); // 0: no batches

    // The scan keeps its items in pieces of growing size before the list is made; batches cut
    // across those pieces.
    QTest::newRow("一次交出") << 0;
    QTest::newRow("每 1000 项一批") << 1000;
    QTest::newRow("每 3000 项一批") << 3000;
}

void TestFileLoader::many_items_keep_their_order()
{
    QFETCH(int, batch_size);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The list starts as 甲, 乙 and then each folder's files in creation order, and is reordered
    // below.
    QStringList expected{QStringLiteral("甲"), QStringLiteral("乙")};
    for (const QString& folder : {QStringLiteral("甲"), QStringLiteral("乙")}) {
        QVERIFY(QDir(dir.path()).mkdir(folder));
        for (int i = 0; i < 2600; ++i) {
            // Zero-padding to five digits makes code-point order match creation order.
            const QString name = QStringLiteral("%1/照片_%2.jpg").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            expected << name;
        }
    }
    // Folders come first, then the files of each folder in name order (乙 sorts before 甲).
    std::swap(expected[0], expected[1]);
    // The rotation moves 乙's 2600 files, which start 2600 places past the folders, to just after
    // the two folders.
    std::rotate(expected.begin() + 2, expected.begin() + 2 + 2600, expected.end());

    FileLoader loader;
    QVector<FileItem> gathered;
    // With 3000 items per batch, the first batch spans the end of 乙 and the start of 甲.
    if (batch_size > 0) {
        loader.set_batch_sink([&](QVector<FileItem>& items) { gathered += std::exchange(items, {}); }, batch_size);
    }
    const QVector<FileItem> rest = loader.load_directory(dir.path());
    gathered += rest;
    QCOMPARE(relative_paths(dir.path(), gathered), expected);
    // Each item's name must equal the last part of its path, even when the items arrive in
    // batches.
    for (const FileItem& item : gathered) {
        QCOMPARE(item.original_name,
                 item.original_path.text().mid(item.original_path.text().lastIndexOf(QLatin1Char('/')) + 1));
    }
    if (batch_size == 0) {
        // Without batches, the returned list must carry no spare capacity.
        QCOMPARE(rest.capacity(), rest.size()); // made at its exact size
    }
}

void TestFileLoader::failed_level_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");

    // Mode 0 makes listing fail with EACCES, errno 13.
    QTest::newRow("没有权限列出的子文件夹")
        << QStringLiteral("permission") << QStringLiteral("权限错误: \\[Errno 13\\] ");
    // The folder is removed when its name is reported at the top level, so it is gone by the time
    // the scan descends, which gives ENOENT, errno 2.
    QTest::newRow("列出之前就消失的子文件夹")
        << QStringLiteral("vanished") << QStringLiteral("加载目录失败: \\[Errno 2\\] ");
}

void TestFileLoader::failed_level()
{
#ifndef Q_OS_UNIX
    QSKIP("The failures are made with POSIX permissions.");
#else
    QFETCH(QString, how);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(make_tree(dir.path(),
                      strs({"A/", "A/a.txt", "A/子/", "A/子/深.txt", "锁住/", "锁住/秘密.txt", "Z/", "Z/z.txt"})));
    const QString locked = dir.path() + QStringLiteral("/锁住");
    const QByteArray locked_native = QFile::encodeName(locked);

    FileLoader loader;
    if (how == QLatin1String("vanished")) {
        // The removal happens during the top-level listing, after 锁住 has been read as a name but
        // before its own level is scanned.
        loader.set_progress_callback([&locked](int, int, const QString& name) {
            if (name == QStringLiteral("锁住")) {
                QDir(locked).removeRecursively();
            }
        });
    } else {
        QVERIFY(::chmod(locked_native.constData(), 0) == 0);
    }

    QVector<FileItem> items;
    {
#ifdef Q_OS_LINUX
        DacOverrideOff dac_off;
#endif
        // Opening the folder as a directory tests whether permission bits apply to this process.
        // The result only decides the permission row; in the vanished row the folder still exists
        // here.
        const int probe = ::open(locked_native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (probe >= 0) {
            ::close(probe);
        }
        if (how == QLatin1String("permission") && probe >= 0) {
            ::chmod(locked_native.constData(), 0700);
            QSKIP("This process reads folders whatever their permission bits and cannot give that up.");
        }
        // The message is matched from its prefix up to the failing folder's path in quotes at the
        // end.
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^") + message + QStringLiteral(".*: '") +
                                                QRegularExpression::escape(locked) + QStringLiteral("'$")));
        items = loader.load_directory(dir.path());
    }
    ::chmod(locked_native.constData(), 0700);

    // 锁住 stays as an item from the top-level listing; only its contents are missing, and the
    // levels of A and Z are complete.
    QCOMPARE(relative_paths(dir.path(), items),
             (strs({"A", "Z", "锁住", "A/子", "A/a.txt", "A/子/深.txt", "Z/z.txt"})));
#endif
}

void TestFileLoader::invalid_path_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("message");

    QTest::newRow("不存在的路径") << QStringLiteral("没有这个目录") << QStringLiteral("目录不存在: %1");
    QTest::newRow("文件的路径") << QStringLiteral("文件.txt") << QStringLiteral("不是有效目录: %1");
    QTest::newRow("空路径") << QString() << QStringLiteral("目录不存在: ");
}

void TestFileLoader::invalid_path()
{
    QFETCH(QString, relative);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(make_tree(dir.path(), strs({"文件.txt"})));
    // An empty relative path gives an empty path rather than the temporary folder itself.
    const QString path = relative.isEmpty() ? QString() : dir.path() + QLatin1Char('/') + relative;
    // Only rows with a %1 placeholder get the path substituted; the empty-path row ends after the
    // colon and space.
    const QString expected = message.contains(QLatin1String("%1")) ? message.arg(path) : message;
    QTest::ignoreMessage(QtCriticalMsg, expected.toUtf8().constData());
    FileLoader loader;
    int reports = 0;
    loader.set_progress_callback([&reports](int, int, const QString&) { ++reports; });
    QVERIFY(loader.load_directory(path).isEmpty());
    // An invalid root fails before any name is reported.
    QCOMPARE(reports, 0);
}

void TestFileLoader::link_cycle_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("expected");

    // The link back to the root is listed as a folder but not entered, because the root was
    // already scanned.
    QTest::newRow("指向上级的链接") << strs({"A/", "A/a.txt", "A/回到上级@.."}) << strs({"A", "A/回到上级", "A/a.txt"});
    QTest::newRow("指向自身的链接") << strs({"A/", "A/a.txt", "A/自己@."}) << strs({"A", "A/自己", "A/a.txt"});
    // Traced: 乙 is first, so its link 去甲 is entered and scanned as 甲; there, 去乙 is listed but not
    // entered since 乙 was already scanned. The real 甲 is then skipped because its contents have
    // already appeared.
    QTest::newRow("两个文件夹互相链接") << strs({"甲/", "乙/", "甲/一.txt", "乙/二.txt", "甲/去乙@../乙",
                                                 "乙/去甲@../甲"})
                                        << strs({"乙", "甲", "乙/去甲", "乙/二.txt", "乙/去甲/去乙", "乙/去甲/一.txt"});
    // 入口 (U+5165) sorts before 真实 (U+771F), so the folder is first reached through the link, and
    // its file appears under 入口.
    QTest::newRow("指向文件夹的链接算作文件夹并进入")
        << strs({"真实/", "真实/x.txt", "入口@真实"}) << strs({"入口", "真实", "入口/x.txt"});
}

void TestFileLoader::link_cycle()
{
#ifndef Q_OS_UNIX
    QSKIP("Symbolic links are made the POSIX way here.");
#else
    QFETCH(QStringList, tree);
    QFETCH(QStringList, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(make_tree(dir.path(), tree));
    FileLoader loader;
    const QVector<FileItem> items = loader.load_directory(dir.path());
    QCOMPARE(relative_paths(dir.path(), items), expected);
    for (const FileItem& item : items) {
        // Every link in these rows points at a folder, so each must come back as a folder.
        if (QFileInfo(item.original_path).isSymLink()) {
            QVERIFY2(item.is_dir && item.file_type() == QLatin1String("folder"), qPrintable(item.original_path));
        }
    }
#endif
}

void TestFileLoader::directory_stats_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<qint64>("files");
    QTest::addColumn<qint64>("folders");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QStringList>("types");

    // The summary is not recursive: a.TXT (3 bytes) and b (5 bytes) give 2 files and 8 bytes, 子
    // counts as one folder, and its file is not counted. b has no extension, so it is listed under
    // the empty key.
    QTest::newRow("两个文件一个子文件夹，不递归") << strs({"a.TXT=123", "b=12345", "子/", "子/大.bin=0123456789"})
                                                  << qint64(2) << qint64(1) << qint64(8) << strs({"=1", ".txt=1"});
    // Extensions are merged case-insensitively: three .jpg files, and the sizes 1+2+3+4 give 10.
    QTest::newRow("同一扩展名合并计数") << strs({"1.jpg=a", "2.JPG=bb", "3.Jpg=ccc", "说明.txt=dddd"}) << qint64(4)
                                        << qint64(0) << qint64(10) << strs({".jpg=3", ".txt=1"});
#ifdef Q_OS_UNIX
    // The dangling link counts as a file but adds no size and no type.
    QTest::newRow("读不到大小的条目只计入文件数")
        << strs({"c.jpg=12", "断链.png@不存在"}) << qint64(2) << qint64(0) << qint64(2) << strs({".jpg=1"});
    // 假 points at a folder, so it counts among the folders; only f.txt adds a file and one byte.
    QTest::newRow("指向文件夹的链接算文件夹")
        << strs({"真/", "假@真", "f.txt=1"}) << qint64(1) << qint64(2) << qint64(1) << strs({".txt=1"});
#endif
    QTest::newRow("空目录") << QStringList() << qint64(0) << qint64(0) << qint64(0) << QStringList();
}

void TestFileLoader::directory_stats()
{
    QFETCH(QStringList, tree);
    QFETCH(qint64, files);
    QFETCH(qint64, folders);
    QFETCH(qint64, size);
    QFETCH(QStringList, types);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(make_tree(dir.path(), tree));
    const DirectoryStats stats = FileLoader().get_directory_stats(dir.path());
    QCOMPARE(stats.total_files, files);
    QCOMPARE(stats.total_folders, folders);
    QCOMPARE(stats.total_size, size);
    QStringList seen;
    // Each type is written as "extension=count" so the map compares as a list in its own iteration
    // order.
    for (auto it = stats.file_types.constBegin(); it != stats.file_types.constEnd(); ++it) {
        seen << it.key() + QLatin1Char('=') + QString::number(it.value());
    }
    QCOMPARE(seen, types);
}

void TestFileLoader::undecodable_and_multiline_names()
{
#ifndef Q_OS_UNIX
    QSKIP("Names are made from raw bytes, which only POSIX file systems take.");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray root = QFile::encodeName(dir.path());
    // The bytes in the folder name are not valid UTF-8; the name is made with POSIX calls because
    // QDir takes only decoded names.
    const QByteArray bad_dir = root + "/\xfe\xff-folder";
    QVERIFY(::mkdir(bad_dir.constData(), 0700) == 0);
    for (const QByteArray& file : {bad_dir + "/inside.txt", root + "/bad-\xff.txt", root + "/two\nlines.txt"}) {
        // O_EXCL makes the call fail if a file of that name is already there.
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }

    FileLoader loader;
    const QVector<FileItem> items = loader.load_directory(dir.path());
    QStringList names;
    for (const FileItem& item : items) {
        names << item.original_name;
    }
    // QTemporaryDir cannot reach names that do not decode.
    ::unlink((bad_dir + "/inside.txt").constData());
    ::rmdir(bad_dir.constData());
    ::unlink((root + "/bad-\xff.txt").constData());
    // The folder whose name cannot be decoded is still entered.
    QCOMPARE(names.size(), 4);
    QVERIFY(names.contains(QStringLiteral("two\nlines.txt")));
    // Files inside sub-folders come after the whole top level, so inside.txt is last.
    QCOMPARE(names.last(), QStringLiteral("inside.txt"));

    // The summary of an empty but readable directory and of a missing one.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^获取目录统计失败: \\[Errno 2\\] ")));
    const DirectoryStats missing = loader.get_directory_stats(dir.path() + QStringLiteral("/不存在"));
    // On failure every total stays zero.
    QCOMPARE(missing.total_files + missing.total_folders + missing.total_size, qint64(0));
#endif
}

void TestFileLoader::deeper_than_the_path_limit()
{
#ifndef Q_OS_UNIX
    QSKIP("Built with calls relative to a folder handle, which only POSIX has.");
#else
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // 25 folders of 200 characters: their paths pass PATH_MAX (4096 bytes) from the 21st on, so they
    // can only be made, and listed, relative to their parents.
    const QString part = QString(199, QLatin1Char('x'));
    int fd = ::open(QFile::encodeName(dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    QString path = dir.path();
    for (int level = 0; level < 25; ++level) {
        // The digit prefix gives the first folder the name "0" followed by the x's, which the rm
        // call targets.
        const QByteArray name = QByteArray::number(level % 10) + part.toLatin1();
        QVERIFY(::mkdirat(fd, name.constData(), 0700) == 0);
        // Each new folder is opened relative to its parent and the parent's handle is closed, so
        // no call ever passes the long path.
        const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = child;
        QVERIFY(fd >= 0);
        path += QLatin1Char('/') + QString::fromLatin1(name);
    }
    const int file = ::openat(fd, "深处.txt", O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(file >= 0);
    ::close(file);
    ::close(fd);
    QVERIFY(path.toUtf8().size() > PATH_MAX);

    FileLoader loader;
    const QVector<FileItem> items = loader.load_directory(dir.path());
    // QTemporaryDir cannot remove paths past the limit; rm works relative to each folder.
    QProcess::execute(QStringLiteral("rm"), {QStringLiteral("-rf"), dir.path() + QStringLiteral("/0") + part});
    // 25 folders and the file, one per level, with the file last since it sits deepest.
    QCOMPARE(items.size(), 26);
    QCOMPARE(items.last().original_name, QStringLiteral("深处.txt"));
    QCOMPARE(items.last().original_path, path + QStringLiteral("/深处.txt"));
    // The 25th item is the deepest folder, reached by the full long path.
    QCOMPARE(items.at(24).original_path, path);
#endif
}

void TestFileLoader::keeps_the_listings_it_makes()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(make_tree(dir.path(), strs({"A/", "A/a.txt", "A/.隐藏", "A/子/", "A/子/深.txt", "b.TXT"})));
    // The loader keeps a pointer to this object, which must outlive the scan.
    platform_fs::FolderListings listings;
    FileLoader loader;
    loader.set_folder_listings(&listings);
    // Folders are entered with files_only too, and their listings hold the folders' own names.
    loader.load_directory(dir.path() + QLatin1Char('/'), true, QStringLiteral("files_only"));
    for (const QString& folder :
         {dir.path(), dir.filePath(QStringLiteral("A")), dir.filePath(QStringLiteral("A/子"))}) {
        const auto kept = listings.kept(folder);
        QVERIFY2(kept, qPrintable(folder));
        const platform_fs::FolderListing fresh(folder);
        // The targets mix present names, a case variant of a present name, and a new name. The
        // kept listing must answer each exactly as a fresh listing of the same folder does.
        for (const QString& target : strs({"a.txt", "A.TXT", ".隐藏", "子", "深.txt", "b.txt", "新.txt"})) {
            QCOMPARE(kept->target_is_free(QStringLiteral("x"), target),
                     fresh.target_is_free(QStringLiteral("x"), target));
        }
    }
    // Listings are kept under the path without a trailing separator, even though the scan was
    // given one.
    QVERIFY(!listings.kept(dir.path() + QLatin1Char('/')));
}

// Runs the tests with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestFileLoader)
#include "test_file_loader.moc"
