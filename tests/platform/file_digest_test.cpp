#include "platform/file_digest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/file_stat.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using Outcome = FileDigest::Outcome;

constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

void append(const std::string& path, const std::string& bytes) {
    std::ofstream(fs::u8path(path), std::ios::binary | std::ios::app) << bytes;
}

// What the pause does to the file, for the one test that sets it.
std::function<void(const std::string&)> whilePaused;

class PauseHook {
  public:
    explicit PauseHook(std::function<void(const std::string&)> action) {
        whilePaused = std::move(action);
        // Once, before the first byte; not again after each piece.
        SetDigestPauseForTests([](const std::string& path, std::int64_t read) {
            if (read == 0) {
                whilePaused(path);
            }
        });
    }
    ~PauseHook() {
        SetDigestPauseForTests(nullptr);
        whilePaused = nullptr;
    }
    PauseHook(const PauseHook&) = delete;
    PauseHook& operator=(const PauseHook&) = delete;
};

TEST(FileDigest, UnchangedFileGivesItsChecksum) {
    test::TempDir dir;
    const std::string path = dir.file("a.txt", "abc");
    const FileDigest digest = Sha256OfFile(path, StatPath(path));
    EXPECT_EQ(digest.outcome, Outcome::kRead);
    EXPECT_EQ(digest.sha256, kAbc);
}

// Between the first look at the open file and its reading, the file changes: the checksum
// would be of other bytes than the row's size tells of.
TEST(FileDigest, FileChangedWhileReadHasNoChecksum) {
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"grows", [](const std::string& path) { append(path, "more"); }},
        {"is cut", [](const std::string& path) { fs::resize_file(fs::u8path(path), 1); }},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        // Bigger than one read, so a file that grows is not read to its new end by chance.
        const std::string path = dir.file("f.bin", std::string(600000, 'x'));
        const FileStat stat = StatPath(path);
        const PauseHook hook(c.change);
        const FileDigest digest = Sha256OfFile(path, stat);
        EXPECT_EQ(digest.outcome, Outcome::kChanged) << c.what;
        EXPECT_EQ(digest.sha256, "") << c.what;
    }
}

#ifndef _WIN32
// Between the row's stat and the opening, the file is replaced or changed.
TEST(FileDigest, FileThatIsNoLongerTheOneStattedHasNoChecksum) {
    // A writer that never writes: a read of its pipe would fail, not end.
    int writer = -1;
    const struct {
        const char* what;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"appended to", [](const std::string& path) { append(path, "d"); }},
        {"replaced by a pipe",
         [](const std::string& path) {
             fs::remove(path);
             ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
         }},
        {"replaced by a pipe that is written to",
         [&writer](const std::string& path) {
             fs::remove(path);
             ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
             writer = open(path.c_str(), O_RDWR | O_NONBLOCK);
             ASSERT_GE(writer, 0);
         }},
        {"replaced by a file of the same size",
         [](const std::string& path) {
             const std::string other = path + ".new";
             std::ofstream(other) << "xyz";
             fs::rename(other, path);
         }},
        {"written to, size and second kept",
         [](const std::string& path) {
             struct stat before {};
             ASSERT_EQ(stat(path.c_str(), &before), 0);
             std::ofstream(path, std::ios::binary | std::ios::in) << "A";
             timespec times[2] = {before.st_atim, before.st_mtim};
             times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
             ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
         }},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const std::string path = dir.file("f.txt", "abc");
        const FileStat stat = StatPath(path);
        c.change(path);
        const FileDigest digest = Sha256OfFile(path, stat);
        EXPECT_EQ(digest.outcome, Outcome::kChanged) << c.what;
        EXPECT_EQ(digest.sha256, "") << c.what;
    }
    close(writer);
}

// Nothing is read that is not a regular file, nor what the kernel makes up as it is read
// (a read of /proc/self/pagemap goes on for terabytes).
TEST(FileDigest, WhatIsNoStoredFileIsNotRead) {
    test::TempDir dir;
    const std::string fifo = dir.str() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string socketPath = dir.str() + "/socket";
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string broken = dir.str() + "/broken";
    fs::create_symlink("nowhere", broken);
    const std::string paths[] = {fifo,
                                 socketPath,
                                 broken,
                                 "/dev/null",
                                 "/dev/zero",
                                 "/proc/self/pagemap",
                                 "/proc/self/status",
                                 "/sys/kernel/mm/transparent_hugepage/enabled"};
    for (const std::string& path : paths) {
        const FileStat stat = StatPathOrBrokenLink(path);
        if (!stat.known) {
            continue;  // not on this system
        }
        const FileDigest digest = Sha256OfFile(path, stat);
        EXPECT_EQ(digest.outcome, Outcome::kNotRead) << path;
        EXPECT_EQ(digest.sha256, "") << path;
    }
    close(fd);
}

// A link to a file is read as the file, though the file is never opened through a link.
TEST(FileDigest, LinkToAFileGivesTheFilesChecksum) {
    test::TempDir dir;
    const std::string target = dir.file("target.txt", "abc");
    const std::string link = dir.str() + "/link";
    fs::create_symlink(target, link);
    const FileDigest digest = Sha256OfFile(link, StatPath(link));
    EXPECT_EQ(digest.outcome, Outcome::kRead);
    EXPECT_EQ(digest.sha256, kAbc);
}

// Reading for a checksum leaves the access time as it was where the system lets it: for the
// file's owner (and root); anyone else still gets the checksum.
TEST(FileDigest, AccessTimeIsKeptWhereTheSystemAllows) {
    test::TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const std::string path = dir.file("a.txt", "abc");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Older than the modification time: a relatime mount would set it on a read.
    const timespec times[2] = {{946684800, 0}, {978307200, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const FileStat stat = StatPath(path);
    FileDigest asOwner = Sha256OfFile(path, stat);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(asOwner.sha256, kAbc);
    EXPECT_EQ(after.st_atim.tv_sec, 946684800);

    FileDigest asOther;
    {
        test::Unprivileged unprivileged;
        asOther = Sha256OfFile(path, stat);
    }
    EXPECT_EQ(asOther.outcome, Outcome::kRead);
    EXPECT_EQ(asOther.sha256, kAbc);
}
#endif

}  // namespace
}  // namespace quorvane
