/*
 * Helpers shared by the platform tests, built on std::filesystem. They make a uniquely named
 * temporary folder and remove it with all its contents, write, read and timestamp files, and list
 * a folder's names sorted. The listing goes through platform::Folder, so it also exercises the
 * layer under test.
 */
#include "platform_test.h"

#include "platform/fs.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace platform_test {

namespace {

fs::path fs_path(const platform::NativeString& path)
{
    return fs::path(path);
}

} // namespace

TempDir::TempDir()
{
    // Tries up to 100 random names under the system temp folder. create_directory fails on a name
    // already taken, so the next attempt picks another. If every attempt fails, path_ stays empty.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = fs::temp_directory_path() / ("kestrune-platform-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path_ = candidate.native();
            return;
        }
    }
}

TempDir::~TempDir()
{
    std::error_code error;
    if (!path_.empty()) {
        // Errors are collected and dropped, so a folder that cannot be fully removed does not fail
        // the test.
        fs::remove_all(fs_path(removable(path_)), error);
    }
}

// Turns each '/' into the platform separator: "src/a.txt" becomes <path>\src\a.txt on Windows.
platform::NativeString TempDir::at(const platform::NativeString& relative) const
{
    platform::NativeString out = path_;
    out += fs::path::preferred_separator;
    for (const auto c : relative) {
        out += c == '/' ? fs::path::preferred_separator : c;
    }
    return out;
}

bool write_file(const platform::NativeString& path, const std::string& content)
{
    std::error_code error;
    // A failure to create parents shows up through the stream state below.
    fs::create_directories(fs_path(path).parent_path(), error);
    std::ofstream out(fs_path(path), std::ios::binary);
    out << content;
    return bool(out);
}

std::string read_file(const platform::NativeString& path)
{
    std::ifstream in(fs_path(path), std::ios::binary);
    if (!in) {
        // A marker distinct from any content, so an empty file and a missing one compare
        // differently.
        return "<missing>";
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool set_modified(const platform::NativeString& path, std::int64_t seconds)
{
    // The file clock's epoch differs from 1970 on some systems: go through a known point.
    const auto now_sys = std::chrono::system_clock::now();
    const auto now_file = fs::file_time_type::clock::now();
    const auto wanted = std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
    // Adds the gap between the wanted time and now to the file clock's now. For 1500000000 that
    // lands the same distance in the past on either clock.
    const auto when = now_file + std::chrono::duration_cast<fs::file_time_type::duration>(wanted - now_sys);
    std::error_code error;
    fs::last_write_time(fs_path(path), when, error);
    return !error;
}

std::string utf8(platform::NativeView name)
{
    return fs::path(platform::NativeString(name)).u8string();
}

// Names are joined by single spaces in byte order, e.g. "b.txt c.txt". A folder that fails to open
// gives a marker with the layer's error message.
std::string listing(const platform::NativeString& folder)
{
    platform::Folder f;
    if (!f.open(folder)) {
        return "<unlisted: " + f.error().message + ">";
    }
    std::vector<std::string> names;
    while (f.next()) {
        names.push_back(utf8(f.name()));
    }
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& name : names) {
        out += (out.empty() ? "" : " ") + name;
    }
    return out;
}

} // namespace platform_test
