/*
 * Doctest cases for the platform layer. They cover no-replace renames by path and through folder
 * handles, copies that keep modification times and roll back on failure, Windows-only name
 * hazards, file identity, listings, the trash and process liveness. Each case works in its own
 * TempDir. OnceFaults installs a process-wide fault hook, so a chosen operation fails without a
 * real error.
 */
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "platform_test.h"

#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/process.h"

#include <doctest.h>

#include <map>

using platform::NativeString;
using platform::Status;
using namespace platform_test;

namespace {

/// Fails the next operation on each registered path once.
class OnceFaults : public platform::FaultHook
{
public:
    // Registers itself for its lifetime and clears the hook when destroyed, so faults never
    // outlive the test that set them.
    OnceFaults() { platform::set_fault_hook(this); }
    ~OnceFaults() override { platform::set_fault_hook(nullptr); }

    // Adding again for the same path replaces a fault not yet used.
    void add(const NativeString& path, platform::Fault fault) { faults_[path] = fault; }

    // Matches on the exact path string, and erases the entry on the first hit, so only the next
    // operation on that path fails.
    std::optional<platform::Fault> fault_for(const NativeString& path) override
    {
        const auto it = faults_.find(path);
        if (it == faults_.end()) {
            return std::nullopt;
        }
        const platform::Fault fault = it->second;
        faults_.erase(it);
        return fault;
    }

private:
    std::map<NativeString, platform::Fault> faults_;
};

} // namespace

// The refused rename must leave both contents in place. The same rule holds for names relative to
// a folder opened by FolderRenamer.
TEST_CASE("a rename never replaces an existing target")
{
    TempDir dir;
    REQUIRE(write_file(dir.at(N("a.txt")), "甲"));
    REQUIRE(write_file(dir.at(N("b.txt")), "乙"));
    const platform::Result result = platform::rename_no_replace(dir.at(N("a.txt")), dir.at(N("b.txt")));
    CHECK(result.status == Status::Exists);
    CHECK(!result.message.empty());
    CHECK(read_file(dir.at(N("a.txt"))) == "甲");
    CHECK(read_file(dir.at(N("b.txt"))) == "乙");

    platform::FolderRenamer renamer;
    REQUIRE(renamer.open(dir.path()));
    CHECK(renamer.rename(N("a.txt"), N("b.txt")).status == Status::Exists);
    CHECK(renamer.rename(N("a.txt"), N("c.txt")).ok());
    CHECK(listing(dir.path()) == "b.txt c.txt");
    CHECK(read_file(dir.at(N("b.txt"))) == "乙");
}

TEST_CASE("a rename to another spelling of an existing name is refused where names ignore case")
{
    TempDir dir;
    REQUIRE(write_file(dir.at(N("a.txt")), "甲"));
    REQUIRE(write_file(dir.at(N("b.txt")), "乙"));
    // "A.TXT" differs from "a.txt" only in case.
    const platform::Result result = platform::rename_no_replace(dir.at(N("b.txt")), dir.at(N("A.TXT")));
    if (names_ignore_case) {
        CHECK(result.status == Status::Exists);
        CHECK(listing(dir.path()) == "a.txt b.txt");
    } else {
        CHECK(result.ok());
        // On case-sensitive systems A.TXT is a new entry. Sorting by bytes puts the upper-case
        // spelling first.
        CHECK(listing(dir.path()) == "A.TXT a.txt");
    }
    CHECK(read_file(dir.at(N("a.txt"))) == "甲");
}

TEST_CASE("a case-only rename of an entry's own name is carried out (Wine may keep the old spelling)")
{
    TempDir dir;
    REQUIRE(write_file(dir.at(N("readme.txt")), "x"));
    const platform::Result result = platform::rename_no_replace(dir.at(N("readme.txt")), dir.at(N("README.txt")));
    CHECK_MESSAGE(result.ok(), result.message);
    CHECK(read_file(dir.at(N("README.txt"))) == "x");
    // Windows changes the spelling in place; Wine, whose names sit on a case-sensitive Linux file
    // system, reports success but may keep the old one.
    if (under_wine()) {
        const std::string names = listing(dir.path());
        CHECK((names == "README.txt" || names == "readme.txt"));
    } else {
        CHECK(listing(dir.path()) == "README.txt");
    }
}

// Creates and renames files named like Windows devices, then checks they are plain files whose
// size matches their content.
TEST_CASE("reserved device names are ordinary entries")
{
    TempDir dir;
    REQUIRE(write_file(dir.at(N("source.txt")), "设备名"));
    // Without the \\?\ prefix Windows would take CON.txt for the console.
    const platform::Result copied = platform::copy_file(dir.at(N("source.txt")), dir.at(N("CON.txt")));
    REQUIRE_MESSAGE(copied.ok(), copied.message);
    CHECK(platform::entry_exists(dir.at(N("CON.txt"))));
    CHECK(listing(dir.path()) == "CON.txt source.txt");
    const platform::Result renamed = platform::rename_no_replace(dir.at(N("CON.txt")), dir.at(N("NUL.log")));
    CHECK_MESSAGE(renamed.ok(), renamed.message);
    CHECK(listing(dir.path()) == "NUL.log source.txt");
    const auto status = platform::status_of(dir.at(N("NUL.log")), false);
    REQUIRE(status);
    CHECK(status->kind == platform::Kind::File);
    // write_file wrote this same narrow literal, so its byte count is the expected size whatever
    // the source encoding.
    CHECK(status->size == std::string("设备名").size());
}

// Such characters take two UTF-16 units each on Windows. The name must survive copy, listing,
// rename and folder enumeration.
TEST_CASE("names with characters outside the Basic Multilingual Plane")
{
    TempDir dir;
    const NativeString name = N("𠀀文件😀.txt");
    REQUIRE(write_file(dir.at(N("plain.txt")), "astral"));
    REQUIRE(platform::copy_file(dir.at(N("plain.txt")), dir.at(name)).ok());
    CHECK(listing(dir.path()) == "plain.txt 𠀀文件😀.txt");
    CHECK(platform::rename_no_replace(dir.at(name), dir.at(N("𩸽.txt"))).ok());
    CHECK(read_file(dir.at(N("𩸽.txt"))) == "astral");
    platform::Folder folder;
    REQUIRE(folder.open(dir.path()));
    bool found = false;
    while (folder.next()) {
        found = found || folder.name() == platform::NativeView(N("𩸽.txt"));
    }
    CHECK(found);
}

TEST_CASE("paths longer than 260 characters")
{
    TempDir dir;
    NativeString deep = dir.path();
    // Four levels of "/", 90 'd's and a level digit add 4 × 92 = 368 characters to the temp path.
    for (int level = 0; level < 4; ++level) {
        deep += N("/");
        deep += NativeString(90, N('d'));
        // Appends the digit 0 to 3, giving each level a distinct name.
        deep += static_cast<platform::NativeChar>(N('0') + level);
    }
    REQUIRE(deep.size() > 360);
    REQUIRE(write_file(dir.at(N("src/a.txt")), "长路径"));
    // A folder copy creates the missing parents of its target.
    const platform::FolderCopyResult made = platform::copy_folder(dir.at(N("src")), deep + N("/copy"));
    REQUIRE_MESSAGE(made.result.ok(), made.result.message);
    CHECK(listing(deep + N("/copy")) == "a.txt");
    CHECK(platform::copy_file(deep + N("/copy/a.txt"), deep + N("/b.txt")).ok());
    CHECK(platform::rename_no_replace(deep + N("/b.txt"), deep + N("/c.txt")).ok());
    CHECK(platform::entry_exists(deep + N("/c.txt")));
    CHECK(!platform::entry_exists(deep + N("/b.txt")));
    const auto status = platform::status_of(deep + N("/c.txt"), true);
    REQUIRE(status);
    CHECK(status->size == std::string("长路径").size());
}

// Checks that copy_file and copy_folder keep modification times, nested files included, and that
// each refuses an existing target.
TEST_CASE("copies keep the modification time and refuse an existing target")
{
    TempDir dir;
    REQUIRE(write_file(dir.at(N("old.txt")), "旧"));
    REQUIRE(set_modified(dir.at(N("old.txt")), 1500000000));
    REQUIRE(platform::copy_file(dir.at(N("old.txt")), dir.at(N("copy.txt"))).ok());
    const auto original = platform::status_of(dir.at(N("old.txt")), false);
    const auto copy = platform::status_of(dir.at(N("copy.txt")), false);
    REQUIRE(original);
    REQUIRE(copy);
    CHECK(copy->modified.seconds == 1500000000);
    CHECK(copy->modified == original->modified);

    REQUIRE(write_file(dir.at(N("taken.txt")), "占"));
    CHECK(platform::copy_file(dir.at(N("old.txt")), dir.at(N("taken.txt"))).status == Status::Exists);
    CHECK(read_file(dir.at(N("taken.txt"))) == "占");

    REQUIRE(write_file(dir.at(N("tree/sub/x.txt")), "x"));
    REQUIRE(set_modified(dir.at(N("tree/sub/x.txt")), 1400000000));
    REQUIRE(platform::copy_folder(dir.at(N("tree")), dir.at(N("tree2"))).result.ok());
    const auto inner = platform::status_of(dir.at(N("tree2/sub/x.txt")), false);
    REQUIRE(inner);
    CHECK(inner->modified.seconds == 1400000000);
    // The second folder copy meets the tree2 made just above and must be refused.
    CHECK(platform::copy_folder(dir.at(N("tree")), dir.at(N("tree2"))).result.status == Status::Exists);
}

// A path with ".." and "." parts, and on case-insensitive systems an upper-case spelling, must
// give the same identity as the plain path; a different file must not.
TEST_CASE("one file reached through two spellings has one identity")
{
    TempDir dir;
    REQUIRE(write_file(dir.at(N("sub/file.txt")), "一"));
    REQUIRE(write_file(dir.at(N("sub/other.txt")), "二"));
    const auto plain = platform::status_of(dir.at(N("sub/file.txt")), false);
    const auto dotted = platform::status_of(dir.at(N("sub/../sub/./file.txt")), false);
    const auto other = platform::status_of(dir.at(N("sub/other.txt")), false);
    REQUIRE(plain);
    REQUIRE(dotted);
    REQUIRE(other);
    CHECK(plain->identity == dotted->identity);
    CHECK(plain->identity != other->identity);
    if (names_ignore_case) {
        const auto upper = platform::status_of(dir.at(N("SUB/FILE.TXT")), false);
        REQUIRE(upper);
        CHECK(upper->identity == plain->identity);
    }
    platform::Folder folder;
    REQUIRE(folder.open(dir.at(N("sub"))));
    const auto folder_status = platform::status_of(dir.at(N("sub")), true);
    REQUIRE(folder_status);
    REQUIRE(folder.identity());
    // A folder handle reports the same identity as a status of its path.
    CHECK(*folder.identity() == folder_status->identity);
}

// A fault on one nested file must fail the whole copy, report that source path as its only
// problem, and remove the partial target.
TEST_CASE("a folder copy that fails part-way leaves nothing behind")
{
    TempDir dir;
    REQUIRE(write_file(dir.at(N("src/a.txt")), "1"));
    REQUIRE(write_file(dir.at(N("src/sub/b.txt")), "2"));
    REQUIRE(write_file(dir.at(N("src/sub/c.txt")), "3"));
    OnceFaults faults;
    faults.add(dir.at(N("src/sub/b.txt")), platform::Fault::AccessDenied);
    const platform::FolderCopyResult copied = platform::copy_folder(dir.at(N("src")), dir.at(N("copy")));
    CHECK(!copied.result.ok());
    REQUIRE(copied.problems.size() == 1);
    CHECK(copied.problems[0].path == dir.at(N("src/sub/b.txt")));
    CHECK(!platform::entry_exists(dir.at(N("copy"))));
    CHECK(listing(dir.path()) == "src");
    // The source is untouched, and without the fault the copy is whole.
    CHECK(platform::copy_folder(dir.at(N("src")), dir.at(N("copy"))).result.ok());
    CHECK(read_file(dir.at(N("copy/sub/b.txt"))) == "2");
}

// Fault paths are full paths, yet the renamer's relative names still meet them. An InUse fault
// shows up as Status::AccessDenied.
TEST_CASE("an installed fault meets the rename through a folder handle as well as by path")
{
    TempDir dir;
    REQUIRE(write_file(dir.at(N("a")), "1"));
    OnceFaults faults;
    faults.add(dir.at(N("a")), platform::Fault::InUse);
    platform::FolderRenamer renamer;
    REQUIRE(renamer.open(dir.path()));
    CHECK(renamer.rename(N("a"), N("b")).status == Status::AccessDenied);
    CHECK(listing(dir.path()) == "a");
    faults.add(dir.at(N("a")), platform::Fault::NotFound);
    CHECK(platform::rename_no_replace(dir.at(N("a")), dir.at(N("b"))).status == Status::NotFound);
    // Both faults are used up, so the renamer's rename goes through.
    CHECK(renamer.rename(N("a"), N("b")).ok());
    CHECK(listing(dir.path()) == "b");
}

// Every entry, the hidden one included, is reported once, and "." and ".." are not reported at
// all.
TEST_CASE("a listing gives every entry once with its status")
{
    TempDir dir;
    REQUIRE(write_file(dir.at(N("f.txt")), "12345"));
    REQUIRE(write_file(dir.at(N("sub/inner.txt")), ""));
    REQUIRE(write_file(dir.at(N(".hidden")), ""));
    platform::Folder folder;
    REQUIRE(folder.open(dir.path()));
    std::map<std::string, platform::EntryStatus> seen;
    while (folder.next()) {
        const auto status = folder.status(true);
        REQUIRE(status);
        seen[utf8(folder.name())] = *status;
    }
    CHECK(folder.error().ok());
    REQUIRE(seen.size() == 3);
    CHECK(seen[".hidden"].kind == platform::Kind::File);
    CHECK(seen["f.txt"].size == 5);
    CHECK(seen["sub"].kind == platform::Kind::Folder);
    platform::Folder child;
    // Opens the subfolder relative to the parent's handle; it holds exactly one entry.
    REQUIRE(child.open_child(folder, N("sub")));
    REQUIRE(child.next());
    CHECK(utf8(child.name()) == "inner.txt");
    CHECK(!child.next());

    platform::Folder missing;
    CHECK(!missing.open(dir.at(N("nothing"))));
    CHECK(missing.error().status == Status::NotFound);
}

TEST_CASE("moving to the trash takes the entry away without destroying it (Wine may have no recycle bin)")
{
    TempDir dir;
    REQUIRE(write_file(dir.at(N("work/trash me.txt")), "回收"));
    // Set up after the file is written. On POSIX, trashed entries then land inside this test's
    // folder.
    const PrivateTrash trash(dir);
    const platform::Result result = platform::move_to_trash(dir.at(N("work/trash me.txt")));
    // Wine may have no recycle bin. There, a failed move is accepted as long as the entry stayed
    // put.
    if (under_wine() && !result.ok()) {
        // Without a recycle bin the entry must stay where it was.
        CHECK(platform::entry_exists(dir.at(N("work/trash me.txt"))));
        return;
    }
    REQUIRE_MESSAGE(result.ok(), result.message);
    CHECK(!platform::entry_exists(dir.at(N("work/trash me.txt"))));
    // Empty on Windows, where the system bin cannot be inspected, so only the removal is checked
    // there.
    if (!trash.files().empty()) {
        CHECK(read_file(trash.files() + N("/trash me.txt")) == "回收");
        REQUIRE(write_file(dir.at(N("work/trash me.txt")), "同名"));
        REQUIRE(platform::move_to_trash(dir.at(N("work/trash me.txt"))).ok());
        // A second entry with the same name gets " (2)" before its extension, and an info record
        // with its original Path.
        CHECK(listing(trash.files()) == "trash me (2).txt trash me.txt");
        CHECK(read_file(trash.files() + N("/../info/trash me (2).txt.trashinfo")).find("Path=") != std::string::npos);
    }
    CHECK(platform::move_to_trash(dir.at(N("work/gone.txt"))).status == Status::NotFound);
}

// A process is alive only when both its id and its recorded start time match.
TEST_CASE("process liveness tells this process from a finished one")
{
    const std::int64_t self = platform::current_process_id();
    const auto start = platform::process_start_time(self);
    REQUIRE(start);
    CHECK(platform::process_alive(self, *start));
    // The real start time with a digit appended stands for a different process that had the same
    // id.
    CHECK(!platform::process_alive(self, *start + "0"));
    // An id no running process is expected to have yields no start time.
    CHECK(!platform::process_start_time(0x7ffffff0));
}
