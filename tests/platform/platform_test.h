#ifndef KESTRUNE_TESTS_PLATFORM_TEST_H
#define KESTRUNE_TESTS_PLATFORM_TEST_H

#include "platform/native.h"

#include <filesystem>
#include <string>

// A native literal: "..." on POSIX, L"..." on Windows.
#ifdef _WIN32
#define N(text) L##text
#else
#define N(text) text
#endif

namespace platform_test {

/// True where the system compares names without regard to letter case (Windows).
extern const bool names_ignore_case;
/// The spelling of `path` under which the standard library can remove everything below it, names
/// such as "NUL.log" included (the \\?\ prefix on Windows).
platform::NativeString removable(const platform::NativeString& path);
/// True when running under Wine, whose file names sit on a case-sensitive Linux file system.
bool under_wine();

/// A folder made for one test and removed with everything in it afterwards.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const platform::NativeString& path() const { return path_; }
    /// The path of `relative` (written with '/') inside this folder.
    platform::NativeString at(const platform::NativeString& relative) const;

private:
    platform::NativeString path_;
};

/// Points the trash of this process into `dir` and returns the folder where trashed entries land, or
/// nothing where the system keeps one recycle bin (Windows). Undone by the destructor.
class PrivateTrash
{
public:
    explicit PrivateTrash(const TempDir& dir);
    ~PrivateTrash();
    PrivateTrash(const PrivateTrash&) = delete;
    PrivateTrash& operator=(const PrivateTrash&) = delete;

    const platform::NativeString& files() const { return files_; }

private:
    platform::NativeString files_;
};

/// Writes a file with the given content (creating its folders); false on failure.
bool write_file(const platform::NativeString& path, const std::string& content);
/// The content of a file, or "<missing>".
std::string read_file(const platform::NativeString& path);
/// Sets a file's modification time to whole seconds since 1970.
bool set_modified(const platform::NativeString& path, std::int64_t seconds);
/// The names in a folder, sorted, each as UTF-8.
std::string listing(const platform::NativeString& folder);
/// UTF-8 text of a native name.
std::string utf8(platform::NativeView name);

} // namespace platform_test

#endif
