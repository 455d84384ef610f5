/*
 * Runs the list command on small temporary trees and checks which files its filter options keep or
 * refuse. Refused combinations must exit with code 2 and an error prefix, and must not create the
 * output file. Accepted ones write a CSV of one path column to standard output, which listedBelow
 * turns into paths relative to the listed folder before they are compared with sets of expected
 * names. The last test sets the local zone so that --newer and --older are checked across both of
 * Berlin's clock changes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "list_command.h"
#include "platform/paths.h"
#include "support/list_run.h"
#include "support/portable.h"
#include "support/scoped_zone.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The paths below `top` that a CSV list of one path column holds.
std::set<std::string> listedBelow(const std::string& csv, const std::string& top) {
    // Each line after the header must begin with `top` and one separator: the substr drops both,
    // so "/t/L/docs/b.txt" under "/t/L" becomes "docs/b.txt".
    std::set<std::string> listed;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        // The CSV rows end in "\r\n", and getline only removes the "\n".
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        listed.insert(line.substr(top.size() + 1));
    }
    return listed;
}

// Filters and columns that could never list anything, refused before a folder is read.
TEST(ListFilters, ThoseThatCanMatchNothingAreRefused) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    dir.file("L/a.txt");
    const std::string output = dir.str() + "/list.csv";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Each message is only a prefix, matched with StartsWith, so a case may stop partway through
    // the explanation. The 1025 case shows that "1k" counts as less than 1025. The equal-date
    // cases show the time window is empty when the two limits are the same instant, even when one
    // limit is written with a time and the other without.
    const Case cases[] = {
        {{"--include", "/"}, "--include \"/\" holds no name, and matches nothing"},
        {{"--exclude", "//"}, "--exclude \"//\" holds no name"},
        {{"--exclude", "docs//a"}, "--exclude \"docs//a\" has an empty name between two \"/\""},
        {{"--include", "///x"}, "--include \"///x\" has an empty name"},
        {{"--include", "[]"}, "--include \"[]\" holds the empty set \"[]\", which matches no"},
        {{"--include", "[z-a]*"},
         "--include \"[z-a]*\" holds the range \"z-a\", which runs backwards"},
        {{"--exclude", "x[ab9-0]"}, "--exclude \"x[ab9-0]\" holds the range \"9-0\""},
        {{"--min-size", "2K", "--max-size", "1K"},
         "--min-size 2K is more than --max-size 1K: no file can be both"},
        {{"--min-size", "1025", "--max-size", "1k"}, "--min-size 1025 is more than --max-size 1k"},
        {{"--newer", "2025-01-01", "--older", "2024-01-01"},
         "--newer 2025-01-01 is not before --older 2024-01-01: no file can be modified at or "
         "after the one and before the other"},
        {{"--newer", "2024-01-01", "--older", "2024-01-01"},
         "--newer 2024-01-01 is not before --older 2024-01-01"},
        {{"--newer", "2024-01-01T00:00:00", "--older", "2024-01-01"},
         "--newer 2024-01-01T00:00:00 is not before"},
        {{"--columns", "path,size,path"}, "--columns: the column \"path\" is named twice"},
        {{"--columns", "name,modified,ext,modified"},
         "--columns: the column \"modified\" is named twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // The case's options go between the fixed ones and the folder, which always comes last.
        std::vector<std::string> args = {"-q", "-o", output};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(top);
        const auto result = test::RunList(args);
        // A refused combination exits with 2, not 0 or 1.
        EXPECT_EQ(result.code, 2);
        EXPECT_THAT(result.err, StartsWith("quorvane-list: " + c.message));
        EXPECT_FALSE(fs::exists(output));
    }
}

// A leading "/" ties a pattern to the listed folder, a final "/" keeps it to folders, as in
// .gitignore; limits that meet are both kept.
TEST(ListFilters, SlashesAtTheEndsWorkAsInGitignore) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    // x/docs is a file, beside folders of that name.
    for (const char* file : {"a.txt", "docs.txt", "docs/b.txt", "docs/sub/c.txt", "src/docs/d.txt",
                             "src/docs/docs/f.txt", "x/e.txt", "x/docs"}) {
        dir.file(std::string("L/") + file);
    }
    // This file is 1024 bytes, the one size the 1K-to-1K case expects to match, so equal size
    // limits keep a file of exactly that size.
    dir.file("L/k.bin", std::string(1024, 'k'));
    struct Case {
        std::vector<std::string> args;
        std::set<std::string> listed;
    };
    const std::set<std::string> all = {
        "a.txt",  "docs/b.txt",          "docs/sub/c.txt", "src/docs/d.txt", "x/e.txt",
        "x/docs", "src/docs/docs/f.txt", "k.bin",          "docs.txt"};
    const Case cases[] = {
        {{"--exclude", "docs/"}, {"a.txt", "x/e.txt", "x/docs", "k.bin", "docs.txt"}},
        {{"--exclude", "docs"}, {"a.txt", "x/e.txt", "k.bin", "docs.txt"}},
        {{"--exclude", "/docs"},
         {"a.txt", "src/docs/d.txt", "x/e.txt", "x/docs", "src/docs/docs/f.txt", "k.bin",
          "docs.txt"}},
        {{"--exclude", "/docs/"},
         {"a.txt", "src/docs/d.txt", "x/e.txt", "x/docs", "src/docs/docs/f.txt", "k.bin",
          "docs.txt"}},
        {{"--exclude", "src/docs/"},
         {"a.txt", "docs/b.txt", "docs/sub/c.txt", "x/e.txt", "x/docs", "k.bin", "docs.txt"}},
        {{"--exclude", "/*.txt"},
         {"docs/b.txt", "docs/sub/c.txt", "src/docs/d.txt", "x/e.txt", "x/docs",
          "src/docs/docs/f.txt", "k.bin"}},
        {{"--include", "/*.txt"}, {"a.txt", "docs.txt"}},
        {{"--include", "docs/"},
         {"docs/b.txt", "docs/sub/c.txt", "src/docs/d.txt", "src/docs/docs/f.txt"}},
        {{"--include", "/docs/"}, {"docs/b.txt", "docs/sub/c.txt"}},
        {{"--include", "docs/", "--include", "/*.bin"},
         {"docs/b.txt", "docs/sub/c.txt", "src/docs/d.txt", "src/docs/docs/f.txt", "k.bin"}},
        {{"--include", "docs/", "--exclude", "sub/"},
         {"docs/b.txt", "src/docs/d.txt", "src/docs/docs/f.txt"}},
        {{"--include", "**/"},
         {"docs/b.txt", "docs/sub/c.txt", "src/docs/d.txt", "x/e.txt", "x/docs",
          "src/docs/docs/f.txt"}},
        {{"--exclude", "**/"}, {"a.txt", "k.bin", "docs.txt"}},
        {{"--min-size", "1K", "--max-size", "1K"}, {"k.bin"}},
        {{"--newer", "2024-01-01", "--older", "2024-01-01T00:00:01"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // "-o -" sends the CSV to standard output, which RunList returns in result.out.
        std::vector<std::string> args = {"-q", "-o", "-", "--format", "csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(top);
        const auto result = test::RunList(args);
        EXPECT_EQ(result.code, 0) << result.err;
        std::set<std::string> expected;
        for (const auto& relative : c.listed) {
            // The expected names are written with "/" and are converted here to the separator the
            // listed paths use on this platform.
            expected.insert(test::NativePath(relative));
        }
        EXPECT_EQ(listedBelow(result.out, top), expected);
    }
    // The table lists every file somewhere.
    EXPECT_EQ(listedBelow(test::RunList({"-q", "-o", "-", "--format", "csv", top}).out, top).size(),
              all.size());
}

#ifndef _WIN32
// Windows' C library knows no zone by its IANA name.
fs::file_time_type utcTime(std::int64_t seconds) {
    // Turns Unix seconds into a file_clock time through from_sys, so each file gets an exact UTC
    // instant whatever the local zone is.
    return std::chrono::file_clock::from_sys(
        std::chrono::sys_seconds{std::chrono::seconds{seconds}});
}

TEST(ListFilters, LocalTimeSkippedIsRefusedAndOneShownTwiceIsTheFirst) {
    // Local times given to --newer and --older are read in this zone for the whole test.
    const test::ScopedZone zone("Europe/Berlin");
    test::TempDir dir;
    const std::string top = dir.folder("L");
    // Berlin's clocks go from 02:00 to 03:00 on 2026-03-29 (00:59:59 UTC is 01:59:59+01:00),
    // and from 03:00 back to 02:00 on 2026-10-25 (01:00 UTC).
    const std::pair<const char*, std::int64_t> files[] = {
        {"0130-winter", 1774744200},  // 2026-03-29T00:30:00Z, 01:30+01:00
        {"0330-summer", 1774747800},  // 2026-03-29T01:30:00Z, 03:30+02:00
        {"0245-first", 1792889100},   // 2026-10-25T00:45:00Z, 02:45+02:00
        {"0215-second", 1792890900},  // 2026-10-25T01:15:00Z, 02:15+01:00
    };
    for (const auto& [name, seconds] : files) {
        fs::last_write_time(toFsPath(dir.file(std::string("L/") + name)), utcTime(seconds));
    }
    struct Case {
        std::vector<std::string> args;
        std::set<std::string> listed;
    };
    // --newer keeps files at or after its instant, and --older keeps files strictly before it. In
    // the first case, 01:30 local is 00:30 UTC, the very second of 0130-winter, so that file is
    // kept. In the third case, 03:30 local is 01:30 UTC, the second of 0330-summer, so that file
    // is left out. In the autumn cases, 02:50 local is read as the first 02:50, 00:50 UTC, which
    // falls between 0245-first at 00:45 and 0215-second at 01:15.
    const Case listed[] = {
        {{"--newer", "2026-03-29T01:30:00", "--older", "2026-03-29T03:00:00"}, {"0130-winter"}},
        {{"--newer", "2026-03-29T03:00:00", "--older", "2026-03-30"}, {"0330-summer"}},
        {{"--older", "2026-03-29T03:30:00"}, {"0130-winter"}},
        // The first 02:30 is 00:30 UTC: both files of the repeated hour are after it.
        {{"--newer", "2026-10-25T02:30:00"}, {"0245-first", "0215-second"}},
        {{"--newer", "2026-10-25T02:50:00"}, {"0215-second"}},
        {{"--older", "2026-10-25T02:50:00", "--newer", "2026-10-01"}, {"0245-first"}},
    };
    for (const auto& c : listed) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"-q", "-o", "-", "--format", "csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(top);
        const auto result = test::RunList(args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(listedBelow(result.out, top), c.listed);
    }
    // Each time in the skipped hour, from its first second to its last, is refused by both options
    // with the same message.
    for (const std::string option : {"--newer", "--older"}) {
        for (const std::string time :
             {"2026-03-29T02:00:00", "2026-03-29T02:30:00", "2026-03-29T02:59:59"}) {
            SCOPED_TRACE(option + " " + time);
            const auto result =
                test::RunList({"-q", "-o", "-", "--format", "csv", option, time, top});
            EXPECT_EQ(result.code, 2);
            // A refused time writes nothing to standard output, not even the header.
            EXPECT_EQ(result.out, "");
            EXPECT_THAT(result.err,
                        StartsWith("quorvane-list: " + option + " " + time +
                                   " does not exist in local time: the clock goes from "
                                   "2026-03-29T02:00:00 straight to 2026-03-29T03:00:00"));
        }
    }
}
#endif

}  // namespace
}  // namespace quorvane
