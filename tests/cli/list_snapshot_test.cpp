#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "list_command.h"
#include "support/list_run.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/xlsx_reader.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// What Python's sqlite3 reads of a snapshot, each row held against os.lstat of its path.
std::string checkSnapshot(const std::string& database) {
    const auto result = test::RunCommand(
        {QUORVANE_PYTHON, std::string(QUORVANE_TEST_TOOLS) + "/snapshot_check.py", database});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    return result.out;
}

// Every fact of every file, whatever the columns show; checksums only when asked for; links
// with their own facts and target; a name that is not UTF-8 as its bytes; and what could
// not be read, with nothing left of the database's making in the temporary folder.
TEST(ListSnapshot, HoldsWhatLstatSaysOfEachFile) {
    test::TempDir dir;
    const std::string top = dir.folder("T");
    fs::permissions(dir.path(), fs::perms::all);
    dir.file("T/a.txt", "12345");
    dir.file("T/sub/b.tar.gz", "xy");
    dir.file("T/sub/" + std::string("caf\xe9.txt"), "latin-1");
    dir.file("T/locked/secret.txt", "x");
    fs::create_symlink("a.txt", top + "/link");
    fs::create_symlink("nowhere", top + "/broken");
    // Enough files that rows are stored many at a time, each of its own size.
    for (int i = 0; i < 40; ++i) {
        dir.file("T/many/f" + std::to_string(i), std::string(static_cast<std::size_t>(i), 'x'));
    }
    fs::permissions(top + "/locked", fs::perms::none);
    const std::string out = dir.folder("out");
    const std::string scratch = dir.folder("scratch");
    fs::permissions(out, fs::perms::all);
    fs::permissions(scratch, fs::perms::all);
    const test::ScopedEnv tmp("TMPDIR", scratch);

    const struct {
        const char* columns;
        const char* checksums;
    } cases[] = {{"name", "checksums 0\n"}, {"path,sha256", "checksums 44\n"}};
    for (const auto& c : cases) {
        const std::string snapshot = out + "/run.sqlite";
        std::ostringstream stdOut, stdErr;
        int code;
        {
            test::Unprivileged unprivileged;
            code = RunListCommand({"-q", "--columns", c.columns, "-o", snapshot, top}, stdOut,
                                  stdErr, false, nullptr);
        }
        EXPECT_EQ(code, 1) << stdErr.str();
        const std::string report = checkSnapshot(snapshot);
        EXPECT_EQ(report,
                  std::string("files 45\n") + c.checksums + "omission folder " + top + "/locked\n")
            << c.columns;
        EXPECT_TRUE(fs::is_empty(scratch)) << c.columns;
    }
    fs::permissions(top + "/locked", fs::perms::owner_all);
}

// A snapshot from an earlier run in a listed folder is replaced, as lists are; any other
// database is not the program's to overwrite.
TEST(ListSnapshot, ReplacesOnlyAnEarlierSnapshot) {
    test::TempDir dir;
    const std::string top = dir.folder("T");
    dir.file("T/a.txt", "1");
    const std::string snapshot = top + "/run.db";
    auto run = test::RunList({"-q", "-o", snapshot, top});
    ASSERT_EQ(run.code, 0) << run.err;
    run = test::RunList({"-q", "-o", snapshot, top});
    EXPECT_EQ(run.code, 0) << run.err;
    // The second run listed the file it replaced, never its own working file.
    EXPECT_EQ(checkSnapshot(snapshot).rfind("files 2\nchecksums 0\n", 0), 0u);

    const std::string other = dir.file("T/other.sqlite", "SQLite format 3");
    run = test::RunList({"-q", "-o", other, top});
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("will not write over " + other), std::string::npos) << run.err;
    std::ifstream in(other);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "SQLite format 3");
}
#endif

}  // namespace
}  // namespace quorvane
