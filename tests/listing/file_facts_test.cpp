/*
 * Tests the path and folder functions: splitting paths, listing folders by pattern in readdir
 * order, the kind tests, file size, and modified time as a local date-time, both by path and from
 * a stat read with the folder listing. Files come from TempDir. Cases that need links, FIFOs or
 * far timestamps are skipped on Windows. Missing paths must fail with a Failure numbered
 * errnum::kFileNotFound and reading "File not found", or answer false or 0 where a case says so.
 * ScopedTimeZone sets TZ and calls tzset on entry and again on exit.
 */
#include "listing/file_facts.h"

#include <dirent.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>

#include "platform/failure.h"
#include "platform/paths.h"
#include "support/portable.h"
#include "support/scoped_env.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Writes a test path with "/" in the platform's separator.
std::string native(std::string path) {
    // Cases are written with "/" and turned into kSeparator, so the same table serves Windows.
    std::replace(path.begin(), path.end(), '/', kSeparator);
    return path;
}

TEST(PathParts, SplitAtTheLastSeparator) {
    struct Case {
        std::string path, folder, name;
    };
    // "/" splits into folder "/" and empty name; a path with no separator has an empty folder;
    // spaces, # and % pass unchanged.
    const Case cases[] = {
        {"/data/sub/a.txt", "/data/sub/", "a.txt"}, {"/a.txt", "/", "a.txt"}, {"/", "/", ""},
        {"/data/sub/", "/data/sub/", ""},           {"a.txt", "", "a.txt"},   {"", "", ""},
        {"/data/a b#%.txt", "/data/", "a b#%.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderPart(native(c.path)), native(c.folder));
        EXPECT_EQ(FileNamePart(native(c.path)), native(c.name));
    }
}

// The names readdir gives for the entries that are not folders, in its order.
std::vector<std::string> readdirFiles(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    // readdir gives entries in the file system's own order, which is the order GetFolderFiles must
    // keep.
    while (dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        // fs::is_directory follows links, so a link to a folder is dropped, as GetFolderFiles
        // does.
        if (name != "." && name != ".." && !fs::is_directory(fs::path(dir) / name)) {
            names.push_back(name);
        }
    }
    closedir(d);
    return names;
}

TEST(GetFolderFiles, ListsEveryFileInDirectoryReadOrder) {
    for (int count : {0, 1, 100, 101, 150, 151}) {
        SCOPED_TRACE(count);
        test::TempDir dir;
        for (int i = 0; i < count; ++i) {
            // Names that sort differently from creation order.
            dir.file("f" + std::to_string((i * 37) % 1000) + "-" + std::to_string(i));
        }
        const auto names = GetFolderFiles(dir.str(), "*.*");
        EXPECT_EQ(names.size(), static_cast<std::size_t>(count));
        // Matching readdir element by element shows GetFolderFiles does not sort.
        EXPECT_THAT(names, ElementsAreArray(readdirFiles(dir.str())));
    }
}

TEST(GetFolderFiles, TakesHiddenFilesAndOddNamesButNoFolders) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and names that are not UTF-8 are Linux's; the Windows kinds are "
                    "tested on their own";
#else
    test::TempDir dir;
    dir.file(".hidden");
    dir.file("no-extension");
    dir.file("~$lock.docx");
    // These bytes are not valid UTF-8 and must come back unchanged.
    const std::string badBytes = "bad\xff\xfe name.txt";  // not UTF-8
    dir.file(badBytes);
    dir.folder("sub");
    dir.folder(".hidden-folder");
    // A link to a folder is left out, while links to a file and to nothing are listed.
    fs::create_directory_symlink(dir.path() / "sub", dir.path() / "link-to-folder");
    fs::create_symlink(dir.path() / "no-extension", dir.path() / "link-to-file");
    fs::create_symlink(dir.path() / "gone", dir.path() / "dangling-link");
    // A FIFO is not a folder, so it is listed.
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);

    // A link that leads nowhere is in the folder all the same.
    EXPECT_THAT(GetFolderFiles(dir.str(), "*.*"),
                UnorderedElementsAre(".hidden", "no-extension", "~$lock.docx", badBytes,
                                     "link-to-file", "dangling-link", "fifo"));
#endif
}

TEST(GetFolderFiles, TrailingSeparatorMakesNoDifference) {
    test::TempDir dir;
    dir.file("a.txt");
    dir.file("b.txt");
    const auto without = GetFolderFiles(dir.str(), "*.*");
    // An appended separator gives the same names in the same order.
    EXPECT_THAT(GetFolderFiles(dir.str() + kSeparator, "*.*"), ElementsAreArray(without));
    EXPECT_EQ(without.size(), 2u);
}

TEST(GetFolderFiles, PatternSelectsNames) {
    test::TempDir dir;
    dir.file("a.txt");
    dir.file("b.csv");
    dir.file("noext");
    EXPECT_THAT(GetFolderFiles(dir.str(), "*.txt"), ElementsAreArray({"a.txt"}));
    // "?" matches one character, so "noext", with no dot, is left out; a pattern that matches
    // nothing gives an empty list, not a failure.
    EXPECT_THAT(GetFolderFiles(dir.str(), "?.*"), UnorderedElementsAre("a.txt", "b.csv"));
    EXPECT_THAT(GetFolderFiles(dir.str(), "*.xlsx"), IsEmpty());
}

TEST(GetFolderFiles, MissingFolderFailsWithFileNotFound) {
    test::TempDir dir;
    // Both a missing path and a plain file fail as a folder; dir.file returns the path it made.
    for (const std::string& path : {dir.str() + "/gone", dir.file("plain.txt")}) {
        SCOPED_TRACE(path);
        try {
            GetFolderFiles(path, "*.*");
            // Reached only when GetFolderFiles returned without throwing.
            ADD_FAILURE() << "no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), errnum::kFileNotFound);
            EXPECT_STREQ(f.what(), "File not found");
        }
    }
}

TEST(FileTests, AnswerPerKindOfPath) {
    QUORVANE_SKIP_WITHOUT_LINKS();
    test::TempDir dir;
    const std::string file = dir.file("a.txt", "x");
    const std::string locked = dir.file("locked.txt", "x");
    // A file with no permissions still counts as an existing file.
    fs::permissions(locked, fs::perms::none);
    const std::string folder = dir.folder("sub");
    fs::create_directory_symlink(folder, dir.path() / "folder-link");
    fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");

    struct Case {
        std::string path;
        bool isFolder, isExistingFile, exists;
    };
    const Case cases[] = {
        {file, false, true, true},
        {locked, false, true, true},
        {folder, true, false, true},
        {folder + kSeparator, true, false, true},
        {std::string(1, kSeparator), true, false, true},
        {dir.str() + "/folder-link", true, false, true},
        {dir.str() + "/dangling", false, false, false},
        {dir.str() + "/missing.txt", false, false, false},
        {file + "/below-a-file", false, false, false},
        {"", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(IsFolder(c.path), c.isFolder);
        EXPECT_EQ(IsExistingFile(c.path), c.isExistingFile);
        EXPECT_EQ(PathExists(c.path), c.exists);
    }
}

TEST(FileSize2, IsTheTrueSizeOrZero) {
    test::TempDir dir;
    const std::string sparse = dir.file("sparse.bin");
    // 2^32 + 12345 = 4294979641 bytes, too large for 32 bits; resize_file makes it without writing
    // data.
    const std::int64_t overFourGiB = (std::int64_t{1} << 32) + 12345;
    fs::resize_file(toFsPath(sparse), overFourGiB);
    const std::string unreadable = dir.file("unreadable.txt", std::string(77, 'x'));
    // The unreadable file still reports 77, so the size comes from metadata, not from reading.
    fs::permissions(unreadable, fs::perms::none);

    struct Case {
        std::string path;
        std::int64_t size;
    };
    const Case cases[] = {
        {dir.file("empty.txt"), 0},
        {dir.file("thousand.txt", std::string(1000, 'x')), 1000},
        {sparse, overFourGiB},
        {unreadable, 77},
        {dir.str() + "/missing.txt", 0},
        {dir.folder("sub"), 0},
        {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileSize2(c.path), c.size);
    }
}

// Sets the time zone while alive, and puts the old one back.
class ScopedTimeZone {
  public:
    // tzset makes the C library read TZ again after it changes.
    explicit ScopedTimeZone(const char* zone) : env_(std::in_place, "TZ", zone) { tzset(); }
    ~ScopedTimeZone() {
        // The old TZ is put back before tzset, so tzset reads the restored value.
        env_.reset();
        tzset();
    }

  private:
    std::optional<test::ScopedEnv> env_;
};

TEST(ListFolderFiles, StatReadWithTheFolderAgreesWithTheFileOperations) {
#ifdef _WIN32
    GTEST_SKIP() << "the folder holds a link and a FIFO, which Windows lacks";
#else
    test::TempDir dir;
    dir.file("data/sized.txt", std::string(1234, 'x'));
    fs::create_symlink("sized.txt", dir.path() / "data" / "link.txt");
    ASSERT_EQ(mkfifo((dir.str() + "/data/pipe").c_str(), 0644), 0);
    // Access time first, then modified time, with half a second.
    const timespec old[2] = {{951825600, 0}, {951825600, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir.str() + "/data/pipe").c_str(), old, 0), 0);
    const std::string folder = dir.str() + "/data";
    const auto files = ListFolderFiles(folder, "*.*", true);
    // sized.txt, link.txt and pipe.
    ASSERT_EQ(files.size(), 3u);
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string path = folder + kSeparator + f.name;
        ASSERT_TRUE(f.stat.known);
        // Each value derived from the folder's stat must match the call by path.
        EXPECT_EQ(SizeFromStat(f.stat), FileSize2(path));
        EXPECT_EQ(ModifiedTimeFromStat(f.stat), FileModifiedTime(path));
    }
    // A file gone since the folder was read: size 0 and no time, as by its path.
    EXPECT_EQ(SizeFromStat(FileStat{}), 0);
    // An unknown stat fails like FileModifiedTime on a missing path.
    EXPECT_THROW(ModifiedTimeFromStat(FileStat{}), Failure);
#endif
}

// Runs the test in a time zone far from UTC, and puts the old one back.
class FarTimeZone : public ::testing::Test {
  private:
#ifdef _WIN32
    // The C runtime reads only a fixed offset from TZ.
    const ScopedTimeZone zone_{"LIT-14"};
#else
    const ScopedTimeZone zone_{"Pacific/Kiritimati"};  // UTC+14
#endif
};

TEST_F(FarTimeZone, ModifiedTimeIsLocal) {
    test::TempDir dir;
    const std::string file = dir.file("a.txt", "x");
    struct Case {
        std::time_t utc;
        LocalDateTime local;
    };
    const Case cases[] = {
        {1630411200, {2021, 9, 1, 2, 0, 0}},     // 2021-08-31 12:00:00 UTC
        {1704067199, {2024, 1, 1, 13, 59, 59}},  // 2023-12-31 23:59:59 UTC
        {951825600, {2000, 3, 1, 2, 0, 0}},      // 2000-02-29 12:00:00 UTC
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utc);
        // Adding 999999999 ns keeps the seconds expected, so the fraction is dropped: 1630411200
        // plus 14 hours reads 2021-09-01 02:00:00.
        fs::last_write_time(toFsPath(file), std::chrono::file_clock::from_sys(
                                                std::chrono::system_clock::from_time_t(c.utc) +
                                                std::chrono::nanoseconds(999999999)));
        EXPECT_EQ(FileModifiedTime(file), c.local);
    }
}

TEST(FileModifiedTime, AnyTimeAFileSystemHoldsIsReadWithoutOverflow) {
#ifdef _WIN32
    GTEST_SKIP() << "far times are set with utimensat, which Windows lacks";
#else
    const ScopedTimeZone utc("UTC");
    // When the tmpfs is mounted, every time below must stick; otherwise the file system under
    // TempDir may refuse some and those cases are skipped.
    const test::SmallTmpfs tmpfs(1024);
    const test::TempDir dir(tmpfs.path());
    const std::string file = dir.file("a.txt", "x");
    struct Case {
        std::int64_t utc;
        LocalDateTime local;
    };
    // The INT64 extremes map to years far beyond 9999, so the year field must hold them without
    // overflow.
    const Case cases[] = {
        {-62135596800, {1, 1, 1, 0, 0, 0}},
        {-5350363200, {1800, 6, 15, 12, 0, 0}},
        {9223372800, {2262, 4, 12, 0, 0, 0}},
        {253402300799, {9999, 12, 31, 23, 59, 59}},
        {INT64_MAX, {292277026596, 12, 4, 15, 30, 7}},
        {INT64_MIN, {-292277022657, 1, 27, 8, 29, 52}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utc);
        const timespec times[2] = {{c.utc, 0}, {c.utc, 999999999}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        // A stored time that differs is accepted only off the mounted tmpfs.
        if (st.st_mtim.tv_sec != c.utc) {
            ASSERT_FALSE(tmpfs.mounted()) << "the time did not stick";
            continue;  // this file system cannot hold it
        }
        EXPECT_TRUE(PathExists(file));
        EXPECT_EQ(FileModifiedTime(file), c.local);
    }
#endif
}

TEST(FileModifiedTime, MissingPathFailsWithFileNotFound) {
    test::TempDir dir;
    // An empty path also fails as not found.
    for (const std::string& path : {dir.str() + "/missing.txt", std::string()}) {
        try {
            FileModifiedTime(path);
            ADD_FAILURE() << "no failure for \"" << path << "\"";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), errnum::kFileNotFound);
            EXPECT_STREQ(f.what(), "File not found");
        }
    }
}

}  // namespace
}  // namespace quorvane
