/*
 * Exercises platform_fs against real temporary trees built by tree_fixture, whose specs read as
 * "name=content", "folder/" and "name@other" for a hard link, as the expected listings show. The
 * tests cover no-replace renames, alone and through BatchRenamer, and the check whether two paths
 * name one entry. They also cover folder listings that judge whether a target name is surely free,
 * file and folder copies that keep modes and times, moves to the trash, and faults injected for
 * one path. cleanup clears injected faults after every test function, so one test's fault cannot
 * reach the next. The last test mounts an exFAT image through FUSE as root for case-insensitive
 * behaviour and skips when it cannot.
 */
#include "core/fault_injection.h"
#include "core/platform_fs.h"
#include "core/rename_engine.h"
#include "core/tree_fixture.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform_fs;
using tree_fixture::build;
using tree_fixture::listing;

// Registering both enums lets QTest columns carry them and QCOMPARE print them.
Q_DECLARE_METATYPE(platform_fs::FsStatus)
Q_DECLARE_METATYPE(platform_fs::Fault)

namespace {

// lstat describes a symlink itself rather than what it points at; if the call fails the
// value-initialised struct comes back all zero.
struct stat stat_of(const QString& path)
{
    struct stat st
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Seconds and nanoseconds must both match, because the tests set times with nanosecond parts and
// expect the copy to keep them exactly.
bool same_time(const struct timespec& a, const struct timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Runs a command for the case-insensitive volume; the error text becomes the skip reason.
bool run(const QString& program, const QStringList& args, QString* output, QString* error)
{
    QProcess process;
    process.start(program, args);
    // A timeout after 30 seconds, a crash or a nonzero exit code all count as failure; the message
    // joins the command line, its trimmed stderr and QProcess's error string.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                 QString::fromLocal8Bit(process.readAllStandardError()).trimmed() + process.errorString();
        return false;
    }
    // output may be null for commands whose standard output is not needed.
    if (output) {
        *output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    }
    return true;
}

/// An exFAT volume through FUSE: names ignore letter case there and RENAME_NOREPLACE is missing.
class ExfatVolume
{
public:
    // Undoes mount in reverse order, unmounting before detaching the loop device, and ignores
    // errors. dir_ then removes the image, since members are destroyed after this body runs.
    ~ExfatVolume()
    {
        QString ignored;
        // mounted_ guards the unmount, and a nonempty loop_ the detach, so a mount that stopped
        // halfway undoes only what it did.
        if (mounted_) {
            run(QStringLiteral("umount"), {mount_point()}, nullptr, &ignored);
        }
        if (!loop_.isEmpty()) {
            run(QStringLiteral("losetup"), {QStringLiteral("-d"), loop_}, nullptr, &ignored);
        }
    }

    /// Empty when mounted, otherwise the reason why not.
    QString mount()
    {
        if (::geteuid() != 0) {
            return QStringLiteral("mounting needs root");
        }
        // Each tool is looked up on PATH first and then in /sbin and /usr/sbin, in case those
        // folders are not on PATH.
        for (const char* tool : {"mkfs.exfat", "mount.exfat-fuse", "losetup"}) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty() &&
                QStandardPaths::findExecutable(QLatin1String(tool),
                                               {QStringLiteral("/sbin"), QStringLiteral("/usr/sbin")})
                    .isEmpty()) {
                return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
            }
        }
        if (!QFile::exists(QStringLiteral("/dev/fuse"))) {
            return QStringLiteral("no /dev/fuse");
        }
        const QString image = dir_.filePath(QStringLiteral("volume.img"));
        QFile file(image);
        // The image is a 32 MiB file made inside dir_, which mkfs.exfat then formats.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(32 * 1024 * 1024)) {
            return QStringLiteral("cannot make the image");
        }
        file.close();
        QString error;
        if (!run(QStringLiteral("mkfs.exfat"), {image}, nullptr, &error)) {
            return error;
        }
        QString device;
        // "-f --show" takes a free loop device and prints its name, which comes back through
        // output.
        if (!run(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image}, &device, &error)) {
            return error;
        }
        // The device is stored before mounting, so the destructor detaches it even when the mount
        // below fails.
        loop_ = device;
        QDir().mkpath(mount_point());
        if (!run(QStringLiteral("mount.exfat-fuse"), {loop_, mount_point()}, nullptr, &error)) {
            return error;
        }
        // Set only after a successful mount, so the destructor never unmounts a point that was not
        // mounted.
        mounted_ = true;
        return {};
    }

    QString mount_point() const { return dir_.filePath(QStringLiteral("mnt")); }

private:
    // Holds the image and the mount point, and is removed when the volume goes away.
    QTemporaryDir dir_;
    QString loop_;
    bool mounted_ = false;
};

} // namespace

class TestPlatformFs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function, so a fault one test injected but never triggered does not
    // stay for the next.
    void cleanup() { clear_faults(); }

    // Each row is a path as listed bytes, including bytes that are not UTF-8 and the empty path,
    // which must survive from_native and back.
    void to_native_spells_the_listed_bytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("ascii") << QByteArray("/tmp/photo_001.JPG");
        QTest::newRow("chinese") << QByteArray("/\xe7\x9b\xb8\xe5\x86\x8c 1/\xe7\xac\xac\xe4\xb8\x80.txt");
        QTest::newRow("two-byte letters") << QByteArray("caf\xc3\xa9/\xc3\xa9t\xc3\xa9");
        QTest::newRow("outside the BMP") << QByteArray("/a/\xf0\x9f\x93\xb7.jpg");
        QTest::newRow("not UTF-8") << QByteArray("/a/bad\xff.TXT");
        QTest::newRow("not UTF-8 after chinese") << QByteArray("/\xe7\xac\xac/\xe4\xb8\x80\xfe");
        QTest::newRow("empty") << QByteArray();
    }

    void to_native_spells_the_listed_bytes()
    {
        QFETCH(QByteArray, bytes);
        const QString text = from_native(platform::NativeView(bytes.constData(), size_t(bytes.size())));
        const platform::NativeString expected(bytes.constData(), size_t(bytes.size()));
        // to_native must give back exactly the bytes from_native was given.
        QCOMPARE(to_native(text), expected);
        // A buffer that held a longer name before is written over whole.
        platform::NativeString reused(300, 'x');
        to_native(text, reused);
        QCOMPARE(reused, expected);
        // Encoding only the part up to and including the last slash into the same buffer must
        // shrink it to exactly those bytes; with no slash both sides take -1 + 1 = 0 bytes and end
        // empty.
        to_native(QStringView(text).left(text.lastIndexOf(QLatin1Char('/')) + 1), reused);
        QCOMPARE(reused, expected.substr(0, size_t(bytes.lastIndexOf('/') + 1)));
    }

    void rename_no_replace_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<FsStatus>("status");
        QTest::addColumn<QStringList>("after");

        // Two files with different content, reused as tree and expected listing wherever a rename
        // must leave the folder unchanged.
        const QStringList pair = {QStringLiteral("a.txt=一"), QStringLiteral("b.txt=二")};
        QTest::newRow("空闲名称") << QStringList{QStringLiteral("照片.jpg=甲")} << "照片.jpg"
                                  << "风景.jpg" << FsStatus::Ok << QStringList{QStringLiteral("风景.jpg=甲")};
        // The rename must not overwrite an existing file; the listing stays as it was.
        QTest::newRow("目标文件已存在") << pair << "a.txt"
                                        << "b.txt" << FsStatus::Exists << pair;
        // A folder at the target name is refused just like a file.
        QTest::newRow("目标是文件夹") << QStringList{QStringLiteral("a.txt=一"), QStringLiteral("b/")} << "a.txt"
                                      << "b" << FsStatus::Exists
                                      << QStringList{QStringLiteral("a.txt=一"), QStringLiteral("b/")};
        // A folder moves together with its contents, and the expected listing shows the new folder
        // and its file.
        QTest::newRow("文件夹连同内容") << QStringList{QStringLiteral("相册/1.jpg=图")} << "相册"
                                        << "相册2023" << FsStatus::Ok
                                        << QStringList{QStringLiteral("相册2023/"),
                                                       QStringLiteral("相册2023/1.jpg=图")};
        // rename(2) between two links of one file does nothing and reports success.
        QTest::newRow("目标是同一文件的另一硬链接")
            << QStringList{QStringLiteral("a.txt=一"), QStringLiteral("b.txt@a.txt")} << "a.txt"
            << "b.txt" << FsStatus::Exists << QStringList{QStringLiteral("a.txt=一"), QStringLiteral("b.txt=一")};
        // On a case-sensitive file system "A.txt" is a separate link, so the rename is refused and
        // both names remain.
        QTest::newRow("仅大小写不同的硬链接")
            << QStringList{QStringLiteral("a.txt=一"), QStringLiteral("A.txt@a.txt")} << "a.txt"
            << "A.txt" << FsStatus::Exists << QStringList{QStringLiteral("A.txt=一"), QStringLiteral("a.txt=一")};
        // Another file that differs only in case is refused too, its content untouched.
        QTest::newRow("仅大小写不同的另一文件")
            << QStringList{QStringLiteral("a.txt=小"), QStringLiteral("A.txt=大")} << "a.txt"
            << "A.txt" << FsStatus::Exists << QStringList{QStringLiteral("A.txt=大"), QStringLiteral("a.txt=小")};
        // On a case-sensitive file system a case-only change is an ordinary rename to a free name.
        QTest::newRow("区分大小写时的大小写改名") << QStringList{QStringLiteral("a.txt=一")} << "a.txt"
                                                  << "A.txt" << FsStatus::Ok << QStringList{QStringLiteral("A.txt=一")};
        QTest::newRow("来源不存在") << QStringList() << "无.txt"
                                    << "有.txt" << FsStatus::NotFound << QStringList();
        // A missing target folder reports NotFound, the same status as a missing source.
        QTest::newRow("目标文件夹不存在")
            << QStringList{QStringLiteral("a.txt=一")} << "a.txt"
            << "缺/a.txt" << FsStatus::NotFound << QStringList{QStringLiteral("a.txt=一")};
    }

    void rename_no_replace()
    {
        QFETCH(QStringList, tree);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(FsStatus, status);
        QFETCH(QStringList, after);
        // The single rename and a batch's rename, which goes through a handle of the folder, agree.
        for (const bool batch : {false, true}) {
            QTemporaryDir dir;
            QVERIFY(build(dir.path(), tree));
            BatchRenamer renamer;
            // Both paths get the same tree and expectations, so a difference between them shows as
            // a failure in one pass only.
            const FsResult result = batch ? renamer.rename(dir.filePath(from), dir.filePath(to))
                                          : platform_fs::rename_no_replace(dir.filePath(from), dir.filePath(to));
            QCOMPARE(result.status, status);
            // A message is present exactly when the status is not Ok.
            QCOMPARE(result.message.isEmpty(), status == FsStatus::Ok);
            // The listing is compared after every attempt, so a refused rename must leave the tree
            // as it was built.
            QCOMPARE(listing(dir.path()), tree_fixture::sorted(after));
        }
    }

    void batch_renamer_follows_its_own_folder_moves()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(),
                      {QStringLiteral("相册/1.jpg=一"), QStringLiteral("相册/2.jpg=二"), QStringLiteral("归档/")}));
        BatchRenamer renamer;
        QVERIFY(renamer.rename(dir.filePath(QStringLiteral("相册/1.jpg")), dir.filePath(QStringLiteral("相册/甲.jpg")))
                    .ok());
        // The folder moves elsewhere and a new one takes its name: later renames by path meet the new one.
        QVERIFY(renamer.rename(dir.filePath(QStringLiteral("相册")), dir.filePath(QStringLiteral("归档/相册"))).ok());
        QVERIFY(build(dir.path(), {QStringLiteral("相册/2.jpg=新")}));
        QVERIFY(renamer.rename(dir.filePath(QStringLiteral("相册/2.jpg")), dir.filePath(QStringLiteral("相册/乙.jpg")))
                    .ok());
        // The moved folder keeps 2.jpg with its old content, and the new folder holds 乙.jpg with
        // the new content, so the third rename did reach the new folder.
        QCOMPARE(listing(dir.path()),
                 tree_fixture::sorted({QStringLiteral("归档/"), QStringLiteral("归档/相册/"),
                                       QStringLiteral("归档/相册/2.jpg=二"), QStringLiteral("归档/相册/甲.jpg=一"),
                                       QStringLiteral("相册/"), QStringLiteral("相册/乙.jpg=新")}));

        // A fault injected for a path reaches the batch renamer too; InUse is reported as
        // AccessDenied.
        inject_fault(dir.filePath(QStringLiteral("相册/乙.jpg")), Fault::InUse);
        QCOMPARE(
            renamer.rename(dir.filePath(QStringLiteral("相册/乙.jpg")), dir.filePath(QStringLiteral("相册/丙.jpg")))
                .status,
            FsStatus::AccessDenied);
    }

    void names_own_entry_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("own");

        // The same path names its own entry.
        QTest::newRow("同一路径") << QStringList{QStringLiteral("报告.doc=x")} << "报告.doc"
                                  << "报告.doc" << true;
        QTest::newRow("另一文件") << QStringList{QStringLiteral("a=1"), QStringLiteral("b=2")} << "a"
                                  << "b" << false;
        // A hard link is another entry for the same file and does not count as the source's own
        // entry.
        QTest::newRow("另一硬链接") << QStringList{QStringLiteral("a=1"), QStringLiteral("b@a")} << "a"
                                    << "b" << false;
        QTest::newRow("大小写不同的另一文件") << QStringList{QStringLiteral("a=1"), QStringLiteral("A=1")} << "a"
                                              << "A" << false;
        QTest::newRow("大小写不同的硬链接") << QStringList{QStringLiteral("a=1"), QStringLiteral("A@a")} << "a"
                                            << "A" << false;
        // A case variant that does not exist is not the source's own entry.
        QTest::newRow("大小写变体不存在") << QStringList{QStringLiteral("a=1")} << "a"
                                          << "A" << false;
        // Equal names in different folders are different entries.
        QTest::newRow("另一文件夹中的同名") << QStringList{QStringLiteral("x/a=1"), QStringLiteral("y/a=1")} << "x/a"
                                            << "y/a" << false;
    }

    void names_own_entry()
    {
        QFETCH(QStringList, tree);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, own);
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), tree));
        // Paths are joined to the temporary folder, so each row's names stay relative.
        QCOMPARE(platform_fs::names_own_entry(dir.filePath(source), dir.filePath(target)), own);
    }

    void folder_listing_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("free");

        const QStringList photos{QStringLiteral("照片.JPG=1"), QStringLiteral("b.txt=2"), QStringLiteral("相册/")};
        // The photos tree holds two files and a folder; "新名.txt" is free.
        QTest::newRow("空闲名称") << photos << "b.txt"
                                  << "新名.txt" << true;
        QTest::newRow("被另一文件占用") << photos << "b.txt"
                                        << "照片.JPG" << false;
        // On this volume a stat of "照片.jpg" finds nothing, but the listing still calls it taken
        // because it differs only in case from an existing entry.
        QTest::newRow("另一文件的大小写变体") << photos << "b.txt"
                                              << "照片.jpg" << false;
        QTest::newRow("被文件夹占用") << photos << "b.txt"
                                      << "相册" << false;
        // A case change of the source's own name counts as free.
        QTest::newRow("只改自己的大小写") << photos << "照片.JPG"
                                          << "照片.jpg" << true;
        // The source has another entry that differs only in case, so a third spelling is not free.
        QTest::newRow("自己还有另一个大小写变体")
            << QStringList{QStringLiteral("a.JPG=1"), QStringLiteral("a.Jpg=2")} << "a.JPG"
            << "a.jpg" << false;
        // Case matching goes beyond ASCII: Greek letters and, in the next row, full-width letters
        // count as case variants.
        QTest::newRow("希腊字母的大小写变体")
            << QStringList{QStringLiteral("ΣΟΦΙΑ.txt=1"), QStringLiteral("b.txt=2")} << "b.txt"
            << "σοφια.txt" << false;
        QTest::newRow("全角字母的大小写变体")
            << QStringList{QStringLiteral("Ａ照片.txt=1"), QStringLiteral("b.txt=2")} << "b.txt"
            << "ａ照片.txt" << false;
        // A name differing in one character is not a case variant, so it is free.
        QTest::newRow("只差一个汉字") << photos << "b.txt"
                                      << "照相.JPG" << true;
        // A target holding a separator, or "..", names no plain entry of this folder and is never
        // reported free.
        QTest::newRow("名称含分隔符") << photos << "b.txt"
                                      << "相册/b.txt" << false;
        QTest::newRow("上级目录") << photos << "b.txt"
                                  << ".." << false;
    }

    // The listing may only call a target free where a status read would find nothing else there.
    void folder_listing()
    {
        QFETCH(QStringList, tree);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(bool, free);
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), tree));
        const platform_fs::FolderListing listing(dir.path());
        QCOMPARE(listing.target_is_free(source, target), free);
        if (free) {
            const QString path = dir.filePath(target);
            // A free answer means a status read finds nothing at the target, or finds the source
            // itself.
            QVERIFY(!platform_fs::entry_exists(path) || platform_fs::names_own_entry(dir.filePath(source), path));
        }
        // The same question asked through surely_free_targets must give the same answer as the
        // listing.
        const std::vector<bool> answers = platform_fs::surely_free_targets({{dir.path(), source, target}}, 1);
        QCOMPARE(bool(answers.at(0)), free);
        // A listing of a folder that does not exist calls nothing free.
        QVERIFY(!platform_fs::FolderListing(dir.filePath(QStringLiteral("不存在"))).target_is_free(source, target));

        // A listing made of the names a scan read answers alike, also when kept for a run.
        const QStringList names =
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // The views point into names, which stays alive while the listing is used here.
        const auto scanned =
            std::make_shared<const platform_fs::FolderListing>(std::vector<QStringView>(names.cbegin(), names.cend()));
        QCOMPARE(scanned->target_is_free(source, target), free);
        platform_fs::FolderListings listings;
        // A listing kept for the folder must answer the same as one read from the disk.
        listings.keep(dir.path(), names);
        QCOMPARE(bool(platform_fs::surely_free_targets({{dir.path(), source, target}}, 8, &listings).at(0)), free);
    }

    // Kept listings spare listing a folder again: they answer every query of their folder, and a
    // folder not kept yet is listed (and kept) only where its queries are many.
    void kept_listings_answer_for_their_folder()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("a.txt=1")}));
        const QString folder = dir.path();
        const QString source = QStringLiteral("a.txt");
        const QString target = QStringLiteral("b.txt");
        platform_fs::FolderListings listings;
        // With one query and nothing kept, b.txt is not reported free though it does not exist,
        // and no listing is kept.
        QCOMPARE(bool(platform_fs::surely_free_targets({{folder, source, target}}, 8, &listings).at(0)), false);
        QVERIFY(!listings.kept(folder));
        // Eight queries for the same folder make it listed; every answer is then free, and the
        // listing is kept.
        const std::vector<platform_fs::NameQuery> many(8, {folder, source, target});
        const std::vector<bool> answers = platform_fs::surely_free_targets(many, 8, &listings);
        QVERIFY(std::all_of(answers.cbegin(), answers.cend(), [](bool free) { return free; }));
        const auto kept = listings.kept(folder);
        QVERIFY(kept);
        // listing() hands back the same shared object as kept().
        QCOMPARE(listings.listing(folder), kept);

        // The folder as it was listed: a name taken since is left to the rename, which refuses it.
        QVERIFY(build(folder, {QStringLiteral("b.txt=2")}));
        QCOMPARE(bool(platform_fs::surely_free_targets({{folder, source, target}}, 8, &listings).at(0)), true);
        // Without kept listings the single query again answers false.
        QCOMPARE(bool(platform_fs::surely_free_targets({{folder, source, target}}, 1).at(0)), false);
        // The rename refuses the name now taken, so a stale kept listing never causes an
        // overwrite.
        QCOMPARE(platform_fs::rename_no_replace(dir.filePath(source), dir.filePath(target)).status,
                 platform_fs::FsStatus::Exists);
    }

    void copy_file_keeps_content_times_and_mode_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("size");

        QTest::newRow("只读小文件") << "说明.txt" << 0444 << 10;
        // 300000 bytes is more than one read and write moves.
        QTest::newRow("大于一次读写的可执行文件") << "tool.sh" << 0755 << 300000;
        QTest::newRow("空文件") << "空.dat" << 0600 << 0;
        // 0777 includes write bits that a umask can clear, so the copy must set the mode
        // explicitly.
        QTest::newRow("掩码之外的组写权限") << "共享.txt" << 0777 << 3;
        // A mode with no permission bits at all must also be copied as it is.
        QTest::newRow("没有任何权限") << "锁.bin" << 0 << 5;
    }

    void copy_file_keeps_content_times_and_mode()
    {
        QFETCH(QString, name);
        QFETCH(int, mode);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString source = dir.filePath(name);
        QByteArray content(size, '\0');
        for (int i = 0; i < size; ++i) {
            // The pattern shifts with position, so a block written at the wrong offset would make
            // the contents differ.
            content[i] = char(i * 7 + i / 251);
        }
        QVERIFY(tree_fixture::write_file(source, content));
        // utimensat takes access time first and modification time second; nanosecond parts test
        // full precision.
        const struct timespec times[2] = {{1500000000, 123456789}, {1400000000, 987654321}};
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0), 0);
        // The mode is set last, after writing and setting times, so modes without write permission
        // do not get in the way.
        QCOMPARE(::chmod(QFile::encodeName(source).constData(), mode_t(mode)), 0);

        const QString target = dir.filePath(QStringLiteral("副本-") + name);
        const FsResult result = platform_fs::copy_file(source, target);
        QVERIFY2(result.ok(), qPrintable(result.message));
        const struct stat st = stat_of(target); // before reading, which moves the access time
        // Only permission bits are compared; st_mode also holds the file type.
        QCOMPARE(int(st.st_mode & 07777), mode);
        QVERIFY(same_time(st.st_atim, times[0]));
        QVERIFY(same_time(st.st_mtim, times[1]));
        QCOMPARE(tree_fixture::read_file(target), content);
    }

    void copy_file_refuses_data()
    {
        QTest::addColumn<QStringList>("tree");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<FsStatus>("status");

        // An existing target is refused and keeps its old content.
        QTest::newRow("目标已存在") << QStringList{QStringLiteral("a=新"), QStringLiteral("b=旧")} << "a"
                                    << "b" << FsStatus::Exists;
        QTest::newRow("目标文件夹不存在") << QStringList{QStringLiteral("a=1")} << "a"
                                          << "缺/b" << FsStatus::NotFound;
        QTest::newRow("来源不存在") << QStringList() << "a"
                                    << "b" << FsStatus::NotFound;
        // A folder as source is refused with the general Failed status.
        QTest::newRow("来源是文件夹") << QStringList{QStringLiteral("夹/")} << "夹"
                                      << "b" << FsStatus::Failed;
    }

    void copy_file_refuses()
    {
        QFETCH(QStringList, tree);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(FsStatus, status);
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), tree));
        const QStringList before = listing(dir.path());
        const FsResult result = platform_fs::copy_file(dir.filePath(from), dir.filePath(to));
        QCOMPARE(result.status, status);
        QVERIFY(!result.message.isEmpty());
        // A refused copy leaves the folder as it was, with no partial target.
        QCOMPARE(listing(dir.path()), before);
    }

    // A FIFO with no writer would block an open for reading; copy_file must refuse it with Failed
    // and create no target.
    void copy_file_refuses_a_pipe_without_blocking()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("管道"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const FsResult result = platform_fs::copy_file(fifo, dir.filePath(QStringLiteral("副本")));
        QCOMPARE(result.status, FsStatus::Failed);
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("副本"))));
    }

    void copy_folder_copies_the_whole_tree()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("相册"));
        QVERIFY(build(source, {QStringLiteral("封面.jpg=封面"), QStringLiteral("2023/春/1.jpg=一"),
                               QStringLiteral("2023/春/2.jpg=二"), QStringLiteral("空/"), QStringLiteral(".隐藏=h")}));
        // A name of bytes that are not UTF-8, made through a raw open with O_EXCL.
        const QByteArray raw = QFile::encodeName(source) + "/2023/\xff\xfe.bin";
        {
            const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, "bytes", 5), ssize_t(5));
            ::close(fd);
        }
        // A relative symlink in a subfolder, so the snapshot comparison covers links along with
        // the odd name and the hidden file.
        QCOMPARE(::symlink("../封面.jpg", QFile::encodeName(source + QStringLiteral("/2023/链接")).constData()), 0);
        const QByteArray spring = QFile::encodeName(source + QStringLiteral("/2023/春"));
        const struct timespec times[2] = {{1300000000, 5}, {1200000000, 7}};
        // 春 is made read-only and given fixed times after its files exist. To keep its times, the
        // copy must set them after filling that folder, because adding entries updates a folder's
        // modification time.
        QCOMPARE(::chmod(spring.constData(), 0555), 0);
        QCOMPARE(::utimensat(AT_FDCWD, spring.constData(), times, 0), 0);

        // Neither 备份 nor 新建 exists yet, so copy_folder has to create the missing parents.
        const QString target = dir.filePath(QStringLiteral("备份/新建/相册副本"));
        const FsResult result = platform_fs::copy_folder(source, target);
        QVERIFY2(result.ok(), qPrintable(result.message));
        // The snapshots of source and copy must be equal, covering the whole tree.
        QCOMPARE(tree_fixture::snapshot(target), tree_fixture::snapshot(source));
        const struct stat st = stat_of(target + QStringLiteral("/2023/春"));
        QCOMPARE(int(st.st_mode & 07777), 0555);
        QVERIFY(same_time(st.st_mtim, times[1]));

        // A second copy to the same place is refused and leaves the first one alone.
        QCOMPARE(platform_fs::copy_folder(source, target).status, FsStatus::Exists);
        QCOMPARE(tree_fixture::snapshot(target), tree_fixture::snapshot(source));
        // QTemporaryDir cannot remove a name that is not UTF-8.
        ::unlink(raw.constData());
        ::unlink((QFile::encodeName(target) + "/2023/\xff\xfe.bin").constData());
    }

    // Copying a folder into its own subfolder must end rather than copy the copy again.
    void copy_folder_into_itself_ends()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("项目"));
        QVERIFY(build(source, {QStringLiteral("a.txt=1"), QStringLiteral("子/b.txt=2")}));
        const FsResult result = platform_fs::copy_folder(source, source + QStringLiteral("/子/副本"));
        QVERIFY2(result.ok(), qPrintable(result.message));
        // The copy holds only what the source held before copying began, not itself.
        QCOMPARE(listing(source + QStringLiteral("/子/副本")),
                 (QStringList{QStringLiteral("a.txt=1"), QStringLiteral("子/"), QStringLiteral("子/b.txt=2")}));
    }

    void faults_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<FsStatus>("status");

        QTest::newRow("改名时拒绝访问") << Fault::AccessDenied << "rename" << FsStatus::AccessDenied;
        // A file in use reports AccessDenied, not a separate status.
        QTest::newRow("改名时文件被占用") << Fault::InUse << "rename" << FsStatus::AccessDenied;
        QTest::newRow("改名时来源消失") << Fault::NotFound << "rename" << FsStatus::NotFound;
        QTest::newRow("复制文件时拒绝访问") << Fault::AccessDenied << "copy" << FsStatus::AccessDenied;
        QTest::newRow("复制文件夹时被占用") << Fault::InUse << "folder" << FsStatus::AccessDenied;
        QTest::newRow("移到回收站时拒绝访问") << Fault::AccessDenied << "trash" << FsStatus::AccessDenied;
    }

    void faults()
    {
        QFETCH(Fault, fault);
        QFETCH(QString, operation);
        QFETCH(FsStatus, status);
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("源/a.txt=内容")}));
        const QString source = operation == QLatin1String("folder") ? dir.filePath(QStringLiteral("源"))
                                                                    : dir.filePath(QStringLiteral("源/a.txt"));
        const QString target = dir.filePath(QStringLiteral("目标"));
        // XDG_DATA_HOME points into the temporary folder, so the trash row works on a trash
        // created there.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        // The lambda returns FsResult on every path, so the same operation can be run twice.
        auto act = [&]() {
            if (operation == QLatin1String("rename")) {
                return platform_fs::rename_no_replace(source, target);
            }
            if (operation == QLatin1String("copy")) {
                return platform_fs::copy_file(source, target);
            }
            if (operation == QLatin1String("folder")) {
                return platform_fs::copy_folder(source, target);
            }
            return platform_fs::move_to_trash(source);
        };
        // The fault is injected on the source path, which is a folder only for the folder-copy
        // row.
        inject_fault(source, fault);
        const QStringList before = listing(dir.path());
        const FsResult failed = act();
        QCOMPARE(failed.status, status);
        QVERIFY(!failed.message.isEmpty());
        // A failed operation leaves the tree exactly as before.
        QCOMPARE(listing(dir.path()), before);
        // The fault was for one operation only.
        const FsResult next = act();
        QVERIFY2(next.ok(), qPrintable(next.message));
    }

    void fault_inside_a_folder_copy_is_collected()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("源"));
        QVERIFY(build(source, {QStringLiteral("a.txt=1"), QStringLiteral("子/b.txt=2"), QStringLiteral("子/c.txt=3")}));
        // One file deep in the tree is made to fail while its neighbours copy normally.
        inject_fault(source + QStringLiteral("/子/b.txt"), Fault::AccessDenied);
        const FsResult result = platform_fs::copy_folder(source, dir.filePath(QStringLiteral("副本")));
        QCOMPARE(result.status, FsStatus::Failed);
        // The collected message names the failing file by its path inside the source, followed by
        // the system text for EACCES.
        QVERIFY2(result.message.contains(QStringLiteral("子/b.txt: ") + qt_error_string(EACCES)),
                 qPrintable(result.message));
        // The partial copy is removed again; the source stays whole.
        QVERIFY(!entry_exists(dir.filePath(QStringLiteral("副本"))));
        QCOMPARE(listing(source), (QStringList{QStringLiteral("a.txt=1"), QStringLiteral("子/"),
                                               QStringLiteral("子/b.txt=2"), QStringLiteral("子/c.txt=3")}));
    }

    void move_to_trash_with_missing_data_folder()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("work/副本.txt=c"), QStringLiteral("work/副本夹/x=1")}));
        // The per-user data folder does not exist yet; the working directory must stay clean.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home/data"))));
        const QString previous = QDir::currentPath();
        // The working directory moves into "work", so anything created there by relative path
        // would show in the listing below.
        QDir::setCurrent(dir.filePath(QStringLiteral("work")));
        const FsResult file = platform_fs::move_to_trash(dir.filePath(QStringLiteral("work/副本.txt")));
        const FsResult folder = platform_fs::move_to_trash(dir.filePath(QStringLiteral("work/副本夹")));
        QDir::setCurrent(previous);
        QVERIFY2(file.ok(), qPrintable(file.message));
        QVERIFY2(folder.ok(), qPrintable(folder.message));
        QCOMPARE(listing(dir.filePath(QStringLiteral("work"))), QStringList());
        // Trashed entries land in Trash/files under XDG_DATA_HOME, which was created along the
        // way.
        const QStringList trash = listing(dir.filePath(QStringLiteral("home/data/Trash/files")));
        QVERIFY2(trash.contains(QStringLiteral("副本.txt=c")), qPrintable(trash.join(QLatin1Char(' '))));
        QVERIFY(trash.contains(QStringLiteral("副本夹/x=1")));
    }

    void move_to_trash_without_trash_keeps_the_entry()
    {
        QTemporaryDir dir;
        QVERIFY(build(dir.path(), {QStringLiteral("副本.txt=c"), QStringLiteral("plain=file")}));
        // "plain" is a regular file, so no data folder and no trash can be made beneath it.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("plain/data"))));
        const FsResult result = platform_fs::move_to_trash(dir.filePath(QStringLiteral("副本.txt")));
        QCOMPARE(result.status, FsStatus::Failed);
        // The failure carries this message, and the file stays in place.
        QCOMPARE(result.message, QStringLiteral("没有可用的回收站"));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("副本.txt"))));
    }

    void case_insensitive_volume()
    {
        // The volume's destructor unmounts and detaches at the end of this function, including
        // after a skip.
        ExfatVolume volume;
        const QString reason = volume.mount();
        if (!reason.isEmpty()) {
            QSKIP(qPrintable(QStringLiteral("no case-insensitive volume: ") + reason));
        }
        const QString root = volume.mount_point();
        QVERIFY(build(root, {QStringLiteral("a.txt=甲"), QStringLiteral("b.txt=乙"), QStringLiteral("相册/1.jpg=图")}));
        // Builds paths under the mount point from UTF-8 literals.
        auto at = [&root](const char* name) { return root + QLatin1Char('/') + QString::fromUtf8(name); };

        // The volume resolves another spelling to the same entry.
        QVERIFY(entry_exists(at("A.TXT")));
        QVERIFY(platform_fs::names_own_entry(at("a.txt"), at("A.TXT")));
        QVERIFY(!platform_fs::names_own_entry(at("a.txt"), at("B.txt")));

        // B.TXT resolves to b.txt on this volume, so the rename is refused though the spelling
        // differs.
        QCOMPARE(platform_fs::rename_no_replace(at("a.txt"), at("B.TXT")).status, FsStatus::Exists);
        // A case-only rename of the entry's own name is allowed.
        QCOMPARE(platform_fs::rename_no_replace(at("a.txt"), at("A.txt")).status, FsStatus::Ok);
        QCOMPARE(platform_fs::rename_no_replace(at("相册"), at("相册2")).status, FsStatus::Ok);
        QCOMPARE(platform_fs::rename_no_replace(at("b.txt"), at("c.txt")).status, FsStatus::Ok);
        QCOMPARE(listing(root), (QStringList{QStringLiteral("A.txt=甲"), QStringLiteral("c.txt=乙"),
                                             QStringLiteral("相册2/"), QStringLiteral("相册2/1.jpg=图")}));

        // A run there: a case-only rename and a swap whose names differ only in case from the holders.
        RenameEngine engine;
        FileItemList items;
        auto add = [&](const char* name, const char* new_name) {
            items.append(tree_fixture::item_for(at(name), QString::fromUtf8(new_name)));
        };
        // Each new name differs only in case from the other item's current name, so the batch
        // cannot simply rename them one after another.
        add("A.txt", "C.txt");
        add("c.txt", "a.txt");
        add("相册2", "相册");
        const QStringList before = listing(root);
        // The preview must still mark all three items pending.
        engine.preview_rename(items);
        for (const FileItem& item : items) {
            QCOMPARE(status_key(item.status), QStringLiteral("pending"));
        }
        const RenameResult result = engine.execute_rename(items);
        QCOMPARE(result.success, 3);
        // After the run the listing shows the swapped names with their contents, and the folder
        // back under its old name.
        QCOMPARE(listing(root), (QStringList{QStringLiteral("C.txt=甲"), QStringLiteral("a.txt=乙"),
                                             QStringLiteral("相册/"), QStringLiteral("相册/1.jpg=图")}));
        QCOMPARE(engine.undo_last_batch().success, 4);
        // Undo must restore the listing taken before the run.
        QCOMPARE(listing(root), before);

        // A folder listing clears only what a status read would: here every spelling finds the entry.
        const platform_fs::FolderListing names(root);
        // The listing calls a case variant of the source's own name free, matching names_own_entry
        // on this volume.
        QVERIFY(names.target_is_free(QStringLiteral("A.txt"), QStringLiteral("a.TXT")));
        QVERIFY(platform_fs::names_own_entry(at("A.txt"), at("a.TXT")));
        // A case variant of another entry is taken here, and a status read does find it.
        QVERIFY(!names.target_is_free(QStringLiteral("c.txt"), QStringLiteral("a.txt")));
        QVERIFY(entry_exists(at("a.txt")));
        // A name with no spelling on the volume is free, and a status read finds nothing.
        QVERIFY(names.target_is_free(QStringLiteral("c.txt"), QStringLiteral("d.txt")));
        QVERIFY(!entry_exists(at("d.txt")));
    }
};

QTEST_GUILESS_MAIN(TestPlatformFs)
#include "test_platform_fs.moc"
