/*
 * Drives the list command end to end, mostly in process through RunListCommand with string
 * streams, sometimes as the built program started with its own environment. Each test builds a
 * tree in a temporary folder. A run then either writes a real workbook, CSV, JSON Lines or SQLite
 * output that the readers in support/ parse back, or gets an ObjectFactory whose FakeSpreadsheet
 * records each cell in a SpreadsheetLog while RealFileSystem keeps the walk on the disk.
 * Permission cases take rights away, run inside a test::Unprivileged scope, and give the rights
 * back afterwards so the temporary folder can be removed. Exit codes are checked throughout: 0 for
 * a full run, 1 for a run that finished but named a failure, and 2 for usage errors, which write
 * nothing.
 */
#include "list_command.h"

#include <dirent.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "listing/file_facts.h"
#include "listing/object_factory.h"
#include "platform/paths.h"
#include "platform/posix/deep_path.h"
#include "platform/real_file_system.h"
#include "support/fake_path.h"
#include "support/fakes.h"
#include "support/folder_read_hook.h"
#include "support/portable.h"
#include "support/scoped_env.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"
#include "support/text_list_reader.h"
#include "support/unprivileged.h"
#include "support/xlsx_reader.h"
#include "workbook/file_url.h"
#include "workbook/workbook_package_check.h"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <windows.h>
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// The outcome of one in-process run: the exit status and everything written to standard output and
// standard error.
struct Result {
    int code;
    std::string out, err;
};

// Runs the command in process, with string streams in place of the standard streams. The fourth
// argument false keeps the terminal-only output off; the progress-line tests call RunListCommand
// themselves with true. A factory, when given, supplies the objects the run uses, in these tests a
// FakeSpreadsheet and often a RealFileSystem.
Result listCommand(const std::vector<std::string>& args, const ObjectFactory* factory = nullptr) {
    std::ostringstream out, err;
    const int code = RunListCommand(args, out, err, false, factory);
    return {code, out.str(), err.str()};
}

// Formats a local date and time the way ReadXlsx shows a date cell, zero-padded. For example, year
// 2021, month 9, day 1 at midnight gives "2021-09-01 00:00:00". The 32-byte buffer holds those 19
// characters, the terminator and room for a wider year.
std::string dateText(const LocalDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(t.year),
                  t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

// A folder with files, a subfolder, and a single file elsewhere.
class ListCommand : public ::testing::Test {
  protected:
    // Builds tree/ with a ten-byte file, a name with a space, '#' and '%', a dot name, a "~" name
    // and a subfolder, plus ~single.txt elsewhere. `files` takes the files of tree/ in
    // GetFolderFiles order, which is the row order the runs are checked against. It leaves out "~"
    // names, which a run does not list from a folder; ~single.txt is still listed because it is
    // named on the command line.
    ListCommand() {
        root = dir.folder("tree");
        dir.file("tree/a.txt", "0123456789");
        dir.file("tree/b c#%.txt");
        dir.file("tree/.hidden", "abc");
        dir.file("tree/~skip.tmp");
        dir.file("tree/sub/deep.txt");
        single = dir.file("other/~single.txt", "xy");
        output = dir.str() + "/list.xlsx";
        for (const auto& name : GetFolderFiles(root, "*.*")) {
            if (name[0] != '~') {
                files.push_back(name);
            }
        }
    }

    test::TempDir dir;
    std::string root, single, output;
    std::vector<std::string> files;  // of root, in listing order, without "~" names
};

// Runs each of the four layouts without subfolders. There is no header row, so row i+1 holds the
// i-th path: the folder's files first, then the file named on the command line. Layouts 1 and 3
// put the whole path in A, and layout 3 adds a link to its file URL. Layouts 2 and 4 split the
// path into folder and name; layout 4 adds the size as a number and the modification time as a
// date.
TEST_F(ListCommand, WritesEachLayoutToTheOutputFile) {
    QUORVANE_SKIP_WITHOUT_READERS();
    for (int layout = 1; layout <= 4; ++layout) {
        SCOPED_TRACE(layout);
        const auto result = listCommand({"--layout", std::to_string(layout), "--no-subfolders",
                                         "--output", output, root, single});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "Done.\n");
        EXPECT_EQ(result.err, "");

        const auto book = test::ReadXlsx(output);
        ASSERT_EQ(book.sheets.size(), 1u);
        const auto& cells = book.sheets[0].cells;
        std::vector<std::string> paths;
        for (const auto& name : files) {
            paths.push_back(root + kSeparator + name);
        }
        paths.push_back(single);
        // The three files of tree/ plus ~single.txt make four rows; sub/deep.txt is absent because
        // of --no-subfolders.
        ASSERT_EQ(book.sheets[0].maxRow, static_cast<int>(paths.size()));
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string row = std::to_string(i + 1);
            const std::string& path = paths[i];
            SCOPED_TRACE(path);
            switch (layout) {
                case 1:
                case 3:
                    EXPECT_EQ(cells.at("A" + row).value, path);
                    EXPECT_EQ(cells.at("A" + row).link, layout == 3 ? FileUrl(path) : "");
                    EXPECT_FALSE(cells.count("B" + row));
                    break;
                case 2:
                case 4:
                    EXPECT_EQ(cells.at("A" + row).value,
                              FolderPart(path).substr(0, FolderPart(path).size() - 1));
                    EXPECT_EQ(cells.at("B" + row).value, FileNamePart(path));
                    if (layout == 4) {
                        EXPECT_EQ(cells.at("C" + row).type, "n");
                        EXPECT_EQ(cells.at("C" + row).value, std::to_string(FileSize2(path)));
                        EXPECT_EQ(cells.at("D" + row).type, "d");
                        EXPECT_EQ(cells.at("D" + row).value, dateText(FileModifiedTime(path)));
                    } else {
                        EXPECT_FALSE(cells.count("C" + row));
                    }
                    break;
            }
        }
    }
}

#ifndef _WIN32
// What statx tells of a file, for the columns that show more than a stat.
struct Birth {
    // Stays false when there is no birth time, and the created column is then expected empty.
    bool known = false;
    std::int64_t seconds = 0;
};
Birth birthOf(const std::string& path) {
    struct statx st {};
    // statx can succeed and still leave STATX_BTIME out of its mask when the file system records
    // no creation time; both that case and a failed call count as unknown.
    if (statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &st) != 0 || !(st.stx_mask & STATX_BTIME)) {
        return {};
    }
    return {true, st.stx_btime.tv_sec};
}
#endif

// Lists all eleven columns except sha256, in the order given, under a header row of their names.
// Data rows start at 2 and are found by the name in column B, not by position. Modes 0640 and
// 04751 test the mode text; the set-user-ID bit shows as "s" in the owner's execute place.
TEST_F(ListCommand, ChosenColumnsComeUnderAHeaderRow) {
    QUORVANE_SKIP_WITHOUT_READERS();
#ifndef _WIN32
    dir.file("tree/odd.tar.gz", "12345");
    std::vector<std::string> listed = files;
    listed.push_back("odd.tar.gz");
    for (const auto& name : listed) {
        ::chmod((root + "/" + name).c_str(), name == "odd.tar.gz" ? 04751 : 0640);
    }
    const std::vector<std::string> names = {"path",     "name",     "ext",   "size",
                                            "modified", "mode",     "owner", "group",
                                            "created",  "accessed", "folder"};
    std::string list;
    for (const auto& name : names) {
        list += (list.empty() ? "" : ",") + name;
    }
    const auto result = listCommand({"--columns", list, "--no-subfolders", "-o", output, root});
    ASSERT_EQ(result.code, 0) << result.err;
    EXPECT_EQ(result.out, "Done.\n");
    const auto book = test::ReadXlsx(output);
    ASSERT_EQ(book.sheets.size(), 1u);
    const auto& cells = book.sheets[0].cells;
    for (std::size_t c = 0; c < names.size(); ++c) {
        // Column letters are 'A' plus the index, which is enough for the eleven columns A to K.
        EXPECT_EQ(cells.at(std::string(1, static_cast<char>('A' + c)) + "1").value, names[c]);
    }
    ASSERT_EQ(book.sheets[0].maxRow, static_cast<int>(listed.size()) + 1);
    std::map<std::string, int> rowOf;
    for (int row = 2; row <= book.sheets[0].maxRow; ++row) {
        rowOf[cells.at("B" + std::to_string(row)).value] = row;
    }
    const auto timeText = [](std::int64_t seconds) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm local{};
        localtime_r(&t, &local);
        char text[32];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        return std::string(text);
    };
    for (const auto& name : listed) {
        SCOPED_TRACE(name);
        const std::string path = root + "/" + name;
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        const std::string r = std::to_string(rowOf.at(name));
        const auto cell = [&](char column) {
            return cells.count(column + r) ? cells.at(column + r) : test::ReadCell{};
        };
        EXPECT_EQ(cell('A').value, path);
        // The extension is what follows the last dot, so "odd.tar.gz" has "gz". A name whose only
        // dot starts it, like ".hidden", has none.
        const std::string ext = name == "odd.tar.gz"                     ? "gz"
                                : name == "a.txt" || name == "b c#%.txt" ? "txt"
                                                                         : "";
        EXPECT_EQ(cell('C').value, ext);  // none for ".hidden"
        EXPECT_EQ(cell('D').type, "n");
        EXPECT_EQ(cell('D').value, std::to_string(st.st_size));
        EXPECT_EQ(cell('E').type, "d");
        EXPECT_EQ(cell('E').value, timeText(st.st_mtime));
        EXPECT_EQ(cell('F').value, name == "odd.tar.gz" ? "-rwsr-x--x" : "-rw-r-----");
        EXPECT_EQ(cell('G').value, getpwuid(st.st_uid)->pw_name);
        EXPECT_EQ(cell('H').value, getgrgid(st.st_gid)->gr_name);
        const Birth birth = birthOf(path);
        // Without a birth time the created cell is absent, and the empty ReadCell that `cell`
        // returns then has an empty type and value.
        EXPECT_EQ(cell('I').type, birth.known ? "d" : "");
        EXPECT_EQ(cell('I').value, birth.known ? timeText(birth.seconds) : "");
        EXPECT_EQ(cell('J').type, "d");
        EXPECT_EQ(cell('J').value, timeText(st.st_atime));
        EXPECT_EQ(cell('K').value, root);
    }
#endif
}

#ifndef _WIN32
// Names that a spreadsheet, a CSV reader or a JSON reader each have their own trouble with
// come back from each format as they are stored; a name that is not UTF-8 by the escapes
// both text formats share, and in a workbook with U+FFFD in place of each bad byte.
TEST(ListFormats, AwkwardNamesReadBackAsStored) {
    test::TempDir dir;
    const std::string folder = dir.folder("awkward");
    // The names cover a line break, the CSV separator and quote, a tab, a pipe, two bytes that are
    // no UTF-8, a formula a spreadsheet would evaluate, and a backslash followed by text shaped
    // like an escape, which must come back as typed rather than decoded.
    const std::vector<std::string> names = {"new\nline.txt",
                                            "comma,name",
                                            "quote\"d",
                                            "tab\tname",
                                            "pipe|name",
                                            "bad\xFF\xFE.bin",
                                            "=HYPERLINK(\"x\",\"y\")",
                                            "back\\x41slash",
                                            "plain.txt"};
    std::map<std::string, struct stat> stats;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // File i gets i bytes of content, so every row's size differs; each size is checked
        // against the stat taken right after the file is made.
        const std::string path = dir.file("awkward/" + names[i], std::string(i, 'x'));
        ASSERT_EQ(::stat(path.c_str(), &stats[names[i]]), 0);
    }
    const std::string columns = "path,name,ext,size,modified,sha256";
    // The checksums as coreutils computes them, read from standard input to keep the names
    // out of its output.
    std::map<std::string, std::string> sha256sum;
    for (const auto& name : names) {
        // The path reaches the shell as its first argument and is quoted there, so the shell never
        // parses a name. sha256sum prints the 64 hex digits first, then "-" for standard input.
        const auto result =
            test::RunCommand({"/bin/sh", "-c", "sha256sum < \"$1\"", "sh", folder + "/" + name});
        ASSERT_EQ(result.exitCode, 0) << result.out;
        sha256sum[name] = result.out.substr(0, 64);
    }
    // CSV is written to a file by -o. JSON Lines comes through standard output and is saved to a
    // file, so one reader checks both formats.
    for (const std::string format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const std::string list = dir.str() + "/list." + format;
        if (format == "csv") {
            ASSERT_EQ(listCommand({"-q", "--columns", columns, "-o", list, folder}).code, 0);
        } else {
            // Through standard output.
            const auto result =
                listCommand({"--columns", columns, "-o", "-", "--format", format, folder});
            ASSERT_EQ(result.code, 0) << result.err;
            std::ofstream(list, std::ios::binary) << result.out;
        }
        const auto rows = test::ReadTextList(list, format);
        std::map<std::string, std::map<std::string, test::ReadField>> byName;
        for (const auto& row : rows) {
            EXPECT_EQ(row.size(), 6u);
            byName[row.at("name").value] = row;
        }
        ASSERT_EQ(byName.size(), names.size());
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            ASSERT_TRUE(byName.count(name));
            const auto& row = byName[name];
            EXPECT_EQ(row.at("path").value, folder + "/" + name);
            EXPECT_EQ(row.at("ext").value,
                      name.find('.') == std::string::npos ? "" : name.substr(name.rfind('.') + 1));
            // In the text formats the size is a number field, and the modification time is a "t"
            // field of whole seconds since 1970, not a formatted date as in a workbook.
            EXPECT_EQ(row.at("size").type, "n");
            EXPECT_EQ(row.at("size").value, std::to_string(stats[name].st_size));
            EXPECT_EQ(row.at("modified").type, "t");
            EXPECT_EQ(row.at("modified").value, std::to_string(stats[name].st_mtime));
            EXPECT_EQ(row.at("sha256").value, sha256sum.at(name));
        }
    }
    // The skip comes after the text formats, so those are still checked where the workbook reader
    // is missing.
    QUORVANE_SKIP_WITHOUT_READERS();
    const std::string workbook = dir.str() + "/list.xlsx";
    ASSERT_EQ(listCommand({"-q", "--columns", columns, "-o", workbook, folder}).code, 0);
    const auto book = test::ReadXlsx(workbook);
    const auto& cells = book.sheets.at(0).cells;
    std::set<std::string> read;
    // Names are read from column B, from row 2 down to the first empty row. Each must be a text
    // cell ("s"), so the formula-like name stays text and is not evaluated.
    for (int row = 2; cells.count("B" + std::to_string(row)); ++row) {
        const auto& cell = cells.at("B" + std::to_string(row));
        EXPECT_EQ(cell.type, "s") << cell.value;
        read.insert(cell.value);
    }
    std::set<std::string> shown(names.begin(), names.end());
    shown.erase("bad\xFF\xFE.bin");
    // Each of the two bad bytes becomes its own U+FFFD.
    shown.insert("bad\uFFFD\uFFFD.bin");
    EXPECT_EQ(read, shown);
}
#endif

// One small tree under every kind of filter; each case names the files it lists.
TEST(ListFilters, EachFilterListsWhatItSays) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    // Days to 1 January of `year` are 365 per year plus one per leap year since 1972, which holds
    // from 1901 to 2099. For 2020 that is 18250 + 12 = 18262. Adding 165 days and 43200 seconds
    // then gives noon.
    const auto at = [](int year) {
        // Mid-June at noon UTC: no time zone moves it across a day.
        const std::int64_t days = (year - 1970) * 365 + (year - 1969) / 4 + 165;
        return std::chrono::file_clock::from_sys(
            std::chrono::sys_seconds{std::chrono::seconds{days * 86400 + 43200}});
    };
    // big.bin is 3 << 20 = 3145728 bytes, exactly 3 MiB, so --min-size 3m keeps it and 3145729
    // drops it: the minimum is inclusive. --max-size 10 likewise keeps the 10-byte a.txt. The
    // 2000-byte b.log is above 1K (1024) and at the top of the 1-to-2000 case.
    const std::map<std::string, std::pair<std::uintmax_t, int>> tree = {
        // path below L -> size, year modified
        {"a.txt", {10, 2020}},          {"b.log", {2000, 2024}},
        {".hidden.txt", {0, 2022}},     {"big.bin", {3u << 20, 2022}},
        {"docs/c.txt", {0, 2022}},      {"docs/.secret/d.txt", {0, 2022}},
        {"build/e.o", {0, 2022}},       {"build/sub/f.txt", {0, 2022}},
        {"src/build/g.txt", {0, 2022}}, {"src/h.c", {0, 2022}},
    };
    for (const auto& [relative, facts] : tree) {
        const std::string path = dir.file("L/" + relative);
        // resize_file sets the size without writing content. The time is set afterwards because
        // changing a file's size updates its modification time.
        fs::resize_file(toFsPath(path), facts.first);
        fs::last_write_time(toFsPath(path), at(facts.second));
    }
#ifdef _WIN32
    // Windows hides by attribute (Wine sets it for dot names itself).
    for (const char* hidden : {"L/.hidden.txt", "L/docs/.secret"}) {
        SetFileAttributesW(toFsPath(dir.str() + "/" + hidden).c_str(), FILE_ATTRIBUTE_HIDDEN);
    }
#endif
    struct Case {
        std::vector<std::string> args;
        std::set<std::string> listed;
    };
    std::set<std::string> all;
    for (const auto& [relative, facts] : tree) {
        all.insert(relative);
    }
    const Case cases[] = {
        {{}, all},
        {{"--include", "*.txt"},
         {"a.txt", ".hidden.txt", "docs/c.txt", "docs/.secret/d.txt", "build/sub/f.txt",
          "src/build/g.txt"}},
        {{"--include", "*.txt", "--include", "*.log"},
         {"a.txt", "b.log", ".hidden.txt", "docs/c.txt", "docs/.secret/d.txt", "build/sub/f.txt",
          "src/build/g.txt"}},
        {{"--include", "[ab].*"}, {"a.txt", "b.log"}},
        {{"--include", "docs/*"}, {"docs/c.txt"}},
        {{"--include", "**/build/**"}, {"build/e.o", "build/sub/f.txt", "src/build/g.txt"}},
        {{"--exclude", "build"},
         {"a.txt", "b.log", ".hidden.txt", "big.bin", "docs/c.txt", "docs/.secret/d.txt",
          "src/h.c"}},
        {{"--exclude", "src/build"},
         {"a.txt", "b.log", ".hidden.txt", "big.bin", "docs/c.txt", "docs/.secret/d.txt",
          "build/e.o", "build/sub/f.txt", "src/h.c"}},
        {{"--exclude", "*.txt", "--exclude", "*.o"}, {"b.log", "big.bin", "src/h.c"}},
        {{"--skip-hidden"},
         {"a.txt", "b.log", "big.bin", "docs/c.txt", "build/e.o", "build/sub/f.txt",
          "src/build/g.txt", "src/h.c"}},
        {{"--min-size", "1K"}, {"b.log", "big.bin"}},
        {{"--min-size", "3m"}, {"big.bin"}},
        {{"--min-size", "3145729"}, {}},
        {{"--max-size", "10"},
         {"a.txt", ".hidden.txt", "docs/c.txt", "docs/.secret/d.txt", "build/e.o",
          "build/sub/f.txt", "src/build/g.txt", "src/h.c"}},
        {{"--min-size", "1", "--max-size", "2000"}, {"a.txt", "b.log"}},
        {{"--newer", "2024-01-01"}, {"b.log"}},
        {{"--older", "2021-01-01T00:00:00"}, {"a.txt"}},
        {{"--newer", "2021-01-01", "--older", "2024-01-01", "--include", "*.txt", "--exclude",
          "docs", "--skip-hidden"},
         {"build/sub/f.txt", "src/build/g.txt"}},
        {{"--no-subfolders", "--include", "*.txt"}, {"a.txt", ".hidden.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Each case gets its own log and factory. The fake spreadsheet records cells instead of
        // writing a workbook, and RealFileSystem keeps the walk on the disk.
        test::SpreadsheetLog log;
        ObjectFactory factory;
        factory.registerSpreadsheet(kSpreadsheetClass,
                                    [&] { return std::make_unique<test::FakeSpreadsheet>(log); });
        factory.registerFileSystem(kFileSystemClass,
                                   [] { return std::make_unique<RealFileSystem>(); });
        // With only the path column, each logged cell is a path; row 1 is the header, skipped
        // below.
        std::vector<std::string> args = {"-q", "--columns", "path"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(top);
        const auto result = listCommand(args, &factory);
        EXPECT_EQ(result.code, 0) << result.err;
        std::set<std::string> listed;
        for (const auto& cell : log.cells) {
            const std::string path = std::get<std::string>(cell.value);
            if (cell.row > 1) {
                // Paths are kept relative to the listed folder by cutting its path and one
                // separator: "<top>/docs/c.txt" becomes "docs/c.txt".
                listed.insert(path.substr(top.size() + 1));
            }
        }
        std::set<std::string> expected;
        for (const auto& relative : c.listed) {
            // The expected names are put in the platform's path form so they compare with the
            // listed paths.
            expected.insert(test::NativePath(relative));
        }
        EXPECT_EQ(listed, expected);
    }
}

#ifndef _WIN32
// A folder left out is not even read: one nobody may read is no failure then.
TEST(ListFilters, ExcludedFolderIsNotWalked) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    dir.file("L/f.txt");
    dir.file("L/locked/g.txt");
    // The locked folder keeps only its owner's write right, so an ordinary user can neither read
    // nor enter it. The first run excludes it and must succeed silently; the second walks into it
    // and ends with 1.
    fs::permissions(dir.str() + "/L/locked", fs::perms::owner_write);
    Result excluded, walked;
    {
        test::Unprivileged unprivileged;
        excluded = listCommand({"-q", "--exclude", "locked", "-o", "-", "--format", "csv", top});
        walked = listCommand({"-q", "-o", "-", "--format", "csv", top});
    }
    // The rights come back after the unprivileged runs so the temporary folder can be removed at
    // the end.
    fs::permissions(dir.str() + "/L/locked", fs::perms::owner_all);
    EXPECT_EQ(excluded.code, 0);
    EXPECT_EQ(excluded.err, "");
    // CSV lines end in CR LF and start with the header; f.txt is the only row.
    EXPECT_EQ(excluded.out, "path\r\n" + top + "/f.txt\r\n");
    EXPECT_EQ(walked.code, 1);
    EXPECT_THAT(walked.err, HasSubstr("cannot read folder \"" + top + "/locked\""));
}
#endif

#ifndef _WIN32
// A file that cannot be read keeps its row with an empty checksum, is named, and the run
// ends with 1; a pipe is not read at all, and no failure.
TEST(ListChecksums, FileThatCannotBeReadHasNone) {
    test::TempDir dir;
    const std::string folder = dir.folder("L");
    dir.file("L/open.txt", "abc");
    const std::string locked = dir.file("L/locked.txt", "secret");
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0644), 0);
    // locked.txt keeps only its owner's write right, so reading its contents fails for the
    // ordinary user the run takes on below.
    fs::permissions(locked, fs::perms::owner_write);
    Result result;
    {
        test::Unprivileged unprivileged;
        result = listCommand({"--columns", "name,sha256", "-o", "-", "--format", "csv", folder});
    }
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err,
              "quorvane-list: cannot read the contents of \"" + locked + "\": Permission denied\n");
    std::set<std::string> lines;
    std::istringstream in(result.out);
    // getline splits at LF and leaves the CR of each CR LF line, hence the "\r" in the expected
    // set. A set is used because the rows may come in any order. The long value is the SHA-256 of
    // "abc".
    for (std::string line; std::getline(in, line);) {
        lines.insert(line);
    }
    EXPECT_EQ(lines,
              (std::set<std::string>{
                  "name,sha256\r", "locked.txt,\r", "pipe,\r",
                  "open.txt,ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\r"}));
}
#endif

#ifndef _WIN32
// The report sheet says what the run was and what it left out, with the system's reasons;
// and says so when it left out nothing.
TEST(ListReport, NamesWhatTheRunLeftOut) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    dir.file("L/a.txt", "12345");
    dir.file("L/sub/b.txt", "1234567");
    dir.file("L/locked/secret.txt");
    const std::string unreadable = dir.file("L/unreadable.txt", "xyz");
    // locked/ and unreadable.txt keep only their owner's write right. out/ is opened to everyone
    // so the ordinary user can write both workbooks.
    fs::permissions(top + "/locked", fs::perms::owner_write);
    fs::permissions(unreadable, fs::perms::owner_write);
    const std::string out = dir.folder("out");
    fs::permissions(out, fs::perms::all);
    const std::string list = out + "/list.xlsx";
    const std::string clean = out + "/clean.xlsx";
    Result result, cleanResult;
    {
        test::Unprivileged unprivileged;
        // As the same ordinary user, one run writes the full report and a clean run covers sub/
        // alone.
        result = listCommand({"-q", "--report", "--columns", "path,sha256", "-o", list, top});
        cleanResult = listCommand({"-q", "--report", "-o", clean, top + "/sub"});
    }
    // unreadable.txt keeps its narrow rights: removing a file depends on its folder's rights, not
    // its own.
    fs::permissions(top + "/locked", fs::perms::owner_all);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(cleanResult.code, 0) << cleanResult.err;
    const auto book = test::ReadXlsx(list);
    ASSERT_EQ(book.sheets.size(), 2u);
    EXPECT_EQ(book.sheets[1].title, "Report");
    EXPECT_EQ(book.activeSheet, book.sheets[0].title);
    const auto& cells = book.sheets[1].cells;
    const auto value = [&](const std::string& ref) {
        return cells.count(ref) ? cells.at(ref).value : std::string();
    };
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"A1", "Command"},
        {"B1", "quorvane-list -q --report --columns path,sha256 -o " + list + " " + top},
        {"A2", "Listed"},
        {"B2", top},
        {"A3", "Started"},
        {"A4", "Ended"},
        {"A5", "Files listed"},
        {"B5", "3"},
        {"A6", "Total size (bytes)"},
        {"B6", "15"},
        {"A7", "Folders left out"},
        {"B7", "1"},
        {"A8", "Files left out"},
        {"B8", "0"},
        {"A9", "Files listed without some facts"},
        {"B9", "1"},
        {"A10", "Broken links listed"},
        {"B10", "0"},
        {"A12", "Path"},
        {"B12", "What failed"},
        {"C12", "Reason"},
        // In the order of the rows: the folder's turn comes after the files above it.
        {"A13", unreadable},
        {"B13", "reading the file's contents"},
        {"C13", "Permission denied"},
        {"A14", top + "/locked"},
        {"B14", "reading the folder"},
        {"C14", "Permission denied"},
    };
    for (const auto& [ref, text] : expected) {
        EXPECT_EQ(value(ref), text) << ref;
    }
    // Only the types of the start and end times are checked, since their values depend on when the
    // test runs.
    EXPECT_EQ(cells.at("B3").type, "d");
    EXPECT_EQ(cells.at("B4").type, "d");
    // The two failures in rows 13 and 14 are the last rows of the sheet.
    EXPECT_EQ(book.sheets[1].maxRow, 14);

    const auto cleanBook = test::ReadXlsx(clean);
    ASSERT_EQ(cleanBook.sheets.size(), 2u);
    const auto& cleanCells = cleanBook.sheets[1].cells;
    EXPECT_EQ(cleanCells.at("A7").value, "Folders left out");
    EXPECT_EQ(cleanCells.at("B7").value, "0");
    // With nothing left out, the row before the table holds the sentence saying so.
    EXPECT_EQ(cleanCells.at("B11").value, "Nothing was left out: every folder and file was read.");
}
#endif

// The layouts given with an option of the column listing show what the window's run shows.
TEST_F(ListCommand, LayoutWithALinkIsLayoutThree) {
    // --link with the default columns must give the same workbook as layout 3: the same row count,
    // column widths, and each cell's text and link.
    QUORVANE_SKIP_WITHOUT_READERS();
    const std::string other = dir.str() + "/other.xlsx";
    ASSERT_EQ(listCommand({"--layout", "3", "-o", output, root, single}).code, 0);
    ASSERT_EQ(listCommand({"--link", "-o", other, root, single}).code, 0);
    const auto window = test::ReadXlsx(output);
    const auto columns = test::ReadXlsx(other);
    ASSERT_EQ(window.sheets.size(), 1u);
    ASSERT_EQ(columns.sheets.size(), 1u);
    EXPECT_EQ(columns.sheets[0].maxRow, window.sheets[0].maxRow);
    EXPECT_EQ(columns.sheets[0].widths, window.sheets[0].widths);
    for (const auto& [ref, cell] : window.sheets[0].cells) {
        SCOPED_TRACE(ref);
        ASSERT_TRUE(columns.sheets[0].cells.count(ref));
        EXPECT_EQ(columns.sheets[0].cells.at(ref).value, cell.value);
        EXPECT_EQ(columns.sheets[0].cells.at(ref).link, cell.link);
    }
}

// A list saved in the folder it lists is listed by the next run, which replaces it.
TEST_F(ListCommand, ListInTheListedFolderIsReplacedByTheNextRun) {
    QUORVANE_SKIP_WITHOUT_READERS();
    // The output lies inside the listed folder, so the second run finds the first run's list among
    // the files it lists.
    const std::string inside = root + kSeparator + "list.xlsx";
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const auto result = listCommand({"-o", inside, root});
        EXPECT_EQ(result.code, 0);
        EXPECT_EQ(result.out, "Done.\n");
        EXPECT_EQ(result.err, "");
    }
    const auto book = test::ReadXlsx(inside);
    const auto& cells = book.sheets.at(0).cells;
    // With sub/deep.txt and the first list; without the file the second run was writing.
    EXPECT_EQ(cells.size(), files.size() + 2);
    EXPECT_TRUE(std::any_of(cells.begin(), cells.end(),
                            [&](const auto& cell) { return cell.second.value == inside; }));

    // The same for the text formats, whose first line names their columns; a text file that
    // is no list is not replaced.
    for (const std::string format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const std::string list = root + kSeparator + "list." + format;
        for (int run = 1; run <= 2; ++run) {
            EXPECT_EQ(listCommand({"-q", "-o", list, root}).code, 0);
        }
        // For CSV, the three files of tree/, deep.txt, list.xlsx and this list make 6 rows. JSON
        // Lines runs later and also finds list.csv, making 7.
        const auto rows = test::ReadTextList(list, format);
        std::vector<std::string> paths;
        for (const auto& row : rows) {
            paths.push_back(row.at("path").value);
        }
        // Also the workbook and the first text list.
        EXPECT_EQ(rows.size(), files.size() + 3 + (format == "jsonl" ? 1 : 0));
        EXPECT_EQ(std::count(paths.begin(), paths.end(), list), 1);
    }
    // A CSV whose content is no list is refused as one of the files to list; the run ends with 2
    // and the file's bytes stay as they were.
    const std::string notes = dir.file("tree/notes.csv", "not,a,list\r\n");
    const auto refused = listCommand({"-q", "-o", notes, root});
    EXPECT_EQ(refused.code, 2);
    EXPECT_THAT(refused.err, HasSubstr("it is one of the files to list"));
    EXPECT_EQ(test::FileContent(notes), "not,a,list\r\n");
}

TEST_F(ListCommand, BadUsageExitsWithTwoAndWritesNothing) {
    const std::string missing = dir.str() + "/missing";
    const std::string badOutput = dir.str() + "/no such folder/list.xlsx";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Every case must end with 2 before any output exists. The cases cover bad or missing layout
    // values, a missing path, an output in a missing folder or that is a folder, unknown options
    // and columns, clashing options, sizes and dates. 9000000T is 9000000 × 2^40, about 9.9e18
    // bytes, above the signed 64-bit maximum of about 9.22e18. 2023-02-29 is no leap day, and
    // 24:00:00 is no time of day.
    const Case cases[] = {
        {{"--layout", "5", "--output", output, root}, "--layout must be 1, 2, 3 or 4"},
        {{"--layout=0", "--output", output, root}, "--layout must be 1, 2, 3 or 4"},
        {{"--layout", "x", "--output", output, root}, "--layout must be 1, 2, 3 or 4"},
        {{"--output", output, root, "--layout"}, "--layout needs a value"},
        {{"--output", output}, "no PATH given"},
        {{"--output", output, root, missing}, "no such file or folder: " + missing},
        {{"--output", badOutput, root}, "cannot create output file " + badOutput},
        {{"--output", root, root}, "cannot create output file " + root},
        {{"--frobnicate", "--output", output, root}, "unknown option --frobnicate"},
        {{"--columns", "path,colour", "-o", output, root},
         "--columns: unknown column \"colour\"; the columns are path, folder, name, ext, size, "
         "modified, created, accessed, owner, group, mode, sha256\n"},
        {{"--columns", "", "-o", output, root}, "--columns: a column name is missing in \"\""},
        {{"--columns", "path,,name", "-o", output, root}, "--columns: a column name is missing"},
        {{"--columns", "name", "--layout", "2", "-o", output, root},
         "--layout and --columns cannot be given together"},
        {{"--layout", "2", "--link", "-o", output, root}, "--link needs the path column"},
        {{"--columns", "name,size", "--link", "-o", output, root}, "--link needs the path column"},
        {{"--format", "pdf", "-o", output, root},
         "--format must be xlsx, csv, jsonl or sqlite, not \"pdf\""},
        {{"--format", "csv", root}, "--format csv needs --output FILE"},
        {{"--link", "-o", dir.str() + "/list.csv", root}, "--link makes links in .xlsx only"},
        {{"--min-size", "12Q", "-o", output, root},
         "--min-size must be a size in bytes, or with K, M, G or T (powers of 1024), not \"12Q\""},
        {{"--max-size", "99999999999999999999", "-o", output, root}, "--max-size must be a size"},
        {{"--max-size", "9000000T", "-o", output, root}, "--max-size must be a size"},
        {{"--max-size", "-1", "-o", output, root}, "--max-size must be a size"},
        {{"--newer", "2026-13-40", "-o", output, root},
         "--newer must be a date, YYYY-MM-DD, or a date and time, YYYY-MM-DDThh:mm:ss, not "
         "\"2026-13-40\""},
        {{"--older", "2023-02-29", "-o", output, root}, "--older must be a date"},
        {{"--older", "2024-02-29T24:00:00", "-o", output, root}, "--older must be a date"},
        {{"--include", "", "-o", output, root}, "--include needs a pattern"},
        {{"--report", "-o", dir.str() + "/list.csv", root}, "--report adds a sheet to a workbook"},
    };
    // Each case gives status 2 and nothing on standard output. The message is on the first line of
    // standard error and the usage on the second, and neither output path may exist afterwards.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto result = listCommand(c.args);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err, StartsWith("quorvane-list: " + c.message));
        const std::string secondLine = result.err.substr(result.err.find('\n') + 1);
        EXPECT_THAT(secondLine, StartsWith("Usage: quorvane-list"));
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(fs::exists(badOutput));
    }
    // A workbook would fill a terminal with zip bytes.
    std::ostringstream out, err;
    // The sixth argument says standard output is a terminal; a workbook sent to "-" there is
    // refused and nothing is written.
    EXPECT_EQ(RunListCommand({"-o", "-", root}, out, err, false, nullptr, true), 2);
    EXPECT_THAT(err.str(), StartsWith("quorvane-list: will not write a workbook to a terminal"));
    EXPECT_EQ(out.str(), "");

    // An output file that exists already is left as it was.
    std::ofstream(output) << "keep";
    // Layout 9 is rejected before the output is opened, so the file keeps its text.
    EXPECT_EQ(listCommand({"--layout", "9", "--output", output, root}).code, 2);
    std::ifstream in(output);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
}

TEST_F(ListCommand, ErrorReportGivesExitCodeOne) {
    test::SpreadsheetLog log;
    ObjectFactory factory;
    // The fake gets the full sheet height of 1048576 rows and a predicate that refuses the call
    // "setCell 1 1", the first row's first cell. The file of that row, files.front(), is therefore
    // the one named.
    factory.registerSpreadsheet(kSpreadsheetClass, [&] {
        return std::make_unique<test::FakeSpreadsheet>(
            log, 1048576, [](const std::string& call) { return call == "setCell 1 1"; });
    });
    const auto result = listCommand({"--no-subfolders", root}, &factory);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "Done.\n");
    // The command line names the file, as it names every failure; the window's report texts
    // stay the window's.
    EXPECT_EQ(result.err, "quorvane-list: cannot write the row of \"" + root + kSeparator +
                              files.front() + "\": Refused: setCell 1 1\n");
    // The refused row is missing from the log and the rest are there. The spreadsheet is still
    // shown, so one failed row does not hide the list.
    EXPECT_EQ(log.cells.size(), files.size() - 1);
    EXPECT_TRUE(log.visible);

    // On a terminal the report starts on a line of its own, not after the progress bar.
    std::ostringstream out, err;
    // With the terminal flag the progress line is drawn. The report first returns the carriage and
    // clears the line with ESC [K.
    EXPECT_EQ(RunListCommand({"--no-subfolders", root}, out, err, true, &factory), 1);
    EXPECT_THAT(err.str(), HasSubstr("\r\033[Kquorvane-list: cannot write the row of"));
    EXPECT_THAT(err.str(), HasSubstr("% Processing: " + root));

    // The same run through a working spreadsheet ends with 0.
    ObjectFactory working;
    working.registerSpreadsheet(kSpreadsheetClass,
                                [&] { return std::make_unique<test::FakeSpreadsheet>(log); });
    EXPECT_EQ(listCommand({"--no-subfolders", "--quiet", root}, &working).code, 0);
}

TEST_F(ListCommand, FolderThatCannotBeReadIsNamedAndGivesExitCodeOne) {
    QUORVANE_SKIP_WITHOUT_PERMISSIONS();
    const std::string locked = dir.folder("locked");
    dir.file("locked/secret.txt");
    // Everyone may pass through and read the rest; nobody may read the locked folder.
    using fs::perms;
    // pass and read are the execute and read rights of owner, group and others. The locked folder
    // gets only pass plus the owner's write, so it can be entered but not read.
    const perms pass = perms::owner_exec | perms::group_exec | perms::others_exec;
    const perms read = perms::owner_read | perms::group_read | perms::others_read;
    for (const auto& folder : {dir.str(), root, dir.str() + "/tree/sub"}) {
        fs::permissions(folder, pass | read | perms::owner_write);
    }
    fs::permissions(locked, pass | perms::owner_write);

    test::SpreadsheetLog aloneLog, mixedLog;
    ObjectFactory aloneFactory, mixedFactory;
    aloneFactory.registerSpreadsheet(
        kSpreadsheetClass, [&] { return std::make_unique<test::FakeSpreadsheet>(aloneLog); });
    mixedFactory.registerSpreadsheet(
        kSpreadsheetClass, [&] { return std::make_unique<test::FakeSpreadsheet>(mixedLog); });
    Result alone, mixed;
    {
        test::Unprivileged unprivileged;
        // alone lists only the locked folder; mixed lists tree/ as well. Both must name the same
        // single failure.
        alone = listCommand({"--quiet", locked}, &aloneFactory);
        mixed = listCommand({"--quiet", locked, root}, &mixedFactory);
    }
    EXPECT_EQ(alone.code, 1);
    EXPECT_EQ(alone.err,
              "quorvane-list: cannot read folder \"" + locked + "\": Permission denied\n");
    EXPECT_EQ(mixed.code, 1);
    EXPECT_EQ(mixed.err, alone.err);
    // Only the run that had something to list shows a list.
    EXPECT_FALSE(aloneLog.visible);
    EXPECT_TRUE(mixedLog.visible);
}

TEST_F(ListCommand, NamesReachTheTerminalWithTheirControlCharactersEscaped) {
    QUORVANE_SKIP_WITHOUT_PERMISSIONS();
    // The folder name holds an escape sequence that sets a terminal's title, a BEL, and a sequence
    // that clears the screen. On the terminal each control byte must appear as \xNN, as spelled
    // out in `shown`.
    const std::string evil = "evil\x1b]0;PWNED\a\x1b[2J";
    const std::string shown = "evil\\x1b]0;PWNED\\x07\\x1b[2J";
    const std::string folder = dir.folder(evil);
    dir.file(evil + "/a.txt");
    const std::string locked = dir.folder(evil + "/" + evil);
    using fs::perms;
    for (const auto& open : {dir.str(), folder}) {
        fs::permissions(open, perms::all);
    }
    // With only execute rights for owner and others, the nested folder of the same name can be
    // entered but not read, so its name reaches standard error in a failure message.
    fs::permissions(locked, perms::owner_exec | perms::others_exec);

    test::SpreadsheetLog log;
    ObjectFactory factory;
    factory.registerSpreadsheet(kSpreadsheetClass,
                                [&] { return std::make_unique<test::FakeSpreadsheet>(log); });
    factory.registerFileSystem(kFileSystemClass, [] { return std::make_unique<RealFileSystem>(); });
    std::ostringstream out, err;
    {
        test::Unprivileged unprivileged;
        // The progress line is drawn, as on a terminal; the missing path is a usage error.
        RunListCommand({folder}, out, err, true, &factory);
        RunListCommand({folder + "/" + evil + "x"}, out, err, true, &factory);
    }
    std::string printed = out.str() + err.str();
    // Strips the four bytes CR, ESC, '[', 'K' that the progress line writes to redraw itself. Any
    // ESC, BEL or CR left after that came from a name.
    for (std::size_t at; (at = printed.find("\r\x1b[K")) != std::string::npos;) {
        printed.erase(at, 4);  // the progress line's own redraw
    }
    EXPECT_EQ(printed.find_first_of("\x07\x1b\r"), std::string::npos) << printed;
    // The progress line is cut at its width.
    EXPECT_THAT(printed, HasSubstr("Processing: " + dir.str() + "/evil\\x1b]0;PWNED"));
    EXPECT_THAT(printed,
                HasSubstr("cannot read folder \"" + dir.str() + "/" + shown + "/" + shown));
    EXPECT_THAT(printed, HasSubstr("no such file or folder: " + dir.str() + "/" + shown + "/" +
                                   shown + "x"));
}

// Links, bind mounts and names as bytes are Linux's: these trees are built there only.
#ifndef _WIN32
// Trees built on the disk, each listed from its folder "L": every file is listed once,
// files inside the listing under their own paths, and nothing is missing.
class ListedTree {
  public:
    std::string at(const std::string& relative) const { return dir.str() + "/" + relative; }
    // Each file holds its own relative path as content.
    void file(const std::string& relative) const { dir.file(relative, relative); }
    // Makes the folders above the link, then a symbolic link holding `target` as given, so a
    // relative target resolves from the link's own folder.
    void link(const std::string& target, const std::string& relative) const {
        fs::create_directories(fs::path(at(relative)).parent_path());
        fs::create_directory_symlink(target, at(relative));
    }

    // The exit status, standard error, and the text of every logged cell in order.
    struct Listing {
        int code;
        std::string err;
        std::vector<std::string> rows;
    };
    // Lists `args` (L when none are given); `onStart` runs when the run creates its
    // workbook, after the walk.
    Listing list(const std::vector<std::string>& args = {},
                 const std::function<void()>& onStart = {}) const {
        test::SpreadsheetLog log;
        ObjectFactory factory;
        // The factory's maker runs when the run asks for its spreadsheet, which is where onStart
        // hooks in. The log is captured by reference, so it outlives the fake.
        factory.registerSpreadsheet(kSpreadsheetClass, [&] {
            if (onStart) {
                onStart();
            }
            return std::make_unique<test::FakeSpreadsheet>(log);
        });
        factory.registerFileSystem(kFileSystemClass,
                                   [] { return std::make_unique<RealFileSystem>(); });
        std::vector<std::string> all = {"--quiet"};
        all.insert(all.end(), args.begin(), args.end());
        // With no arguments, L is listed; given arguments replace it.
        if (args.empty()) {
            all.push_back(at("L"));
        }
        const auto result = listCommand(all, &factory);
        Listing listing{result.code, result.err, {}};
        // With no columns given there is no header row, and each cell is one row's path.
        for (const auto& cell : log.cells) {
            listing.rows.push_back(std::get<std::string>(cell.value));
        }
        return listing;
    }

    // Each of `files` is a row exactly once, and nothing else is; a row for a file inside
    // the listing is its own path.
    void expectEachFileOnce(const std::vector<std::string>& rows,
                            const std::vector<std::string>& files) const {
        // Files are told apart by device and inode. A file reached by two paths is therefore the
        // same file twice, and a row naming any file outside `files` is reported.
        const auto identity = [](const std::string& path) {
            struct stat st {};
            EXPECT_EQ(StatAnyPath(path, st, true), 0) << path;
            return std::make_pair(st.st_dev, st.st_ino);
        };
        std::map<std::pair<dev_t, ino_t>, std::string> wanted;
        for (const auto& f : files) {
            wanted[identity(at(f))] = f;
        }
        std::map<std::pair<dev_t, ino_t>, int> seen;
        for (const auto& row : rows) {
            const auto id = identity(row);
            EXPECT_TRUE(wanted.count(id)) << "not expected: " << row;
            ++seen[id];
            // Only files inside L must be listed under their own path. A file outside, like O/g,
            // is reached through a link and may be listed under that link's path.
            if (wanted.count(id) && wanted[id].rfind("L/", 0) == 0) {
                EXPECT_EQ(row, at(wanted[id]));
            }
        }
        // Every wanted file must be seen exactly once: zero means it was missed, two means the
        // walk reached it by two ways.
        for (const auto& [id, f] : wanted) {
            EXPECT_EQ(seen[id], 1) << f;
        }
    }

    // A chain of `levels` folders below L, each holding a file; the files, relative.
    std::vector<std::string> deepChain(int levels) const {
        // Each level is made and opened relative to the previous one's descriptor, since the full
        // path outgrows PATH_MAX: 2000 levels of "/level" add 12000 bytes, past twice a 4096-byte
        // limit. The loop ends early if a level cannot be opened, and the files made so far are
        // returned.
        std::vector<std::string> files;
        std::string relative = "L";
        int fd = ::open(dir.folder(relative).c_str(), O_RDONLY | O_DIRECTORY);
        for (int i = 0; i < levels && fd >= 0; ++i) {
            ::mkdirat(fd, "level", 0755);
            const int next = ::openat(fd, "level", O_RDONLY | O_DIRECTORY);
            ::close(fd);
            fd = next;
            relative += "/level";
            ::close(::openat(fd, "f", O_CREAT | O_WRONLY, 0644));
            files.push_back(relative + "/f");
        }
        ::close(fd);
        return files;
    }

    // The destructor body runs before the member `dir` is destroyed, so L is already removed by
    // descriptor when the temporary folder removes the rest.
    ~ListedTree() { removeTree(AT_FDCWD, at("L").c_str()); }

  private:
    // Removes a folder however deep it goes, which a removal by paths cannot.
    static void removeTree(int parentFd, const char* name) {
        // O_NOFOLLOW keeps the removal from following a link out of the tree.
        const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
        if (DIR* stream = fd < 0 ? nullptr : ::fdopendir(fd)) {
            // All names are read before any is removed, so removals do not disturb the reading of
            // the same folder.
            std::vector<std::pair<std::string, bool>> entries;
            while (const dirent* entry = ::readdir(stream)) {
                const std::string n = entry->d_name;
                if (n != "." && n != "..") {
                    // A symbolic link reports DT_LNK, not DT_DIR, so links are unlinked rather
                    // than descended into.
                    entries.emplace_back(n, entry->d_type == DT_DIR);
                }
            }
            for (const auto& [n, folder] : entries) {
                if (folder) {
                    removeTree(::dirfd(stream), n.c_str());
                } else {
                    ::unlinkat(::dirfd(stream), n.c_str(), 0);
                }
            }
            ::closedir(stream);
        }
        ::unlinkat(parentFd, name, AT_REMOVEDIR);
    }

  public:
    test::TempDir dir;
};

TEST(ListedTrees, EveryFolderOnceEveryFileOnce) {
    struct Case {
        std::string name;
        std::function<void(const ListedTree&)> build;
        std::vector<std::string> files;
    };
    std::vector<std::string> chainOutside = {"L/f"};
    std::vector<std::string> chainInside = {"L/f"};
    // L/f plus one file in each of C0 to C25, outside L or inside it.
    for (int i = 0; i <= 25; ++i) {
        chainOutside.push_back("C" + std::to_string(i) + "/f");
        chainInside.push_back("L/C" + std::to_string(i) + "/f");
    }
    // Folders C0 to C25 below `base`, each with two links to the next; `L` has two to C0.
    const auto chain = [](const ListedTree& t, const std::string& base) {
        t.file("L/f");
        for (int i = 0; i <= 25; ++i) {
            const std::string c = base + "C" + std::to_string(i);
            t.file(c + "/f");
            const std::string next = "../C" + std::to_string(i + 1);
            // The last folder, C25, has no links. From L, C25 is reached along 2^26 = 67108864
            // paths, two links at each of 26 steps, so a walk that followed every link would not
            // finish; each file must still appear once.
            if (i < 25) {
                t.link(next, c + "/a");
                t.link(next, c + "/b");
            }
        }
        // Link targets are relative to the link's folder: from L, C0 is a sibling when inside and
        // "../C0" when outside.
        const std::string first = base == "L/" ? "C0" : "../C0";
        t.link(first, "L/a");
        t.link(first, "L/b");
    };
    const Case cases[] = {
        {"links to one folder inside",
         [](const ListedTree& t) {
             t.file("L/t/f");
             // Four links to L/t, one of them inside t itself, must still list t/f only once.
             for (const auto* l : {"L/l1", "L/l2", "L/t/l3", "L/l4"}) {
                 t.link(t.at("L/t"), l);
             }
         },
         {"L/t/f"}},
        // The walk reaches the link before the target, whatever order the folders are read in.
        {"link to a target deeper inside",
         [](const ListedTree& t) {
             t.file("L/d/e/t/f");
             t.link(t.at("L/d/e/t"), "L/l");
         },
         {"L/d/e/t/f"}},
        {"links to one folder outside",
         [](const ListedTree& t) {
             t.file("L/f");
             t.file("O/g");
             // Four links to a folder outside L list its file once, under one of the links' paths.
             for (const auto* l : {"L/o1", "L/o2", "L/sub/o3", "L/o4"}) {
                 t.link(t.at("O"), l);
             }
         },
         {"L/f", "O/g"}},
        {"doubling chain outside", [&](const ListedTree& t) { chain(t, ""); }, chainOutside},
        {"doubling chain inside", [&](const ListedTree& t) { chain(t, "L/"); }, chainInside},
        {"sibling links",
         [](const ListedTree& t) {
             t.file("L/A/f1");
             t.file("L/B/f2");
             // A and B link to each other, a loop two steps long.
             t.link("../B", "L/A/toB");
             t.link("../A", "L/B/toA");
         },
         {"L/A/f1", "L/B/f2"}},
        {"links to ancestors",
         [](const ListedTree& t) {
             t.file("L/A/f");
             t.file("above");
             // Links lead up to L/A's parent, to the folder above L, and to the root. Nothing is
             // listed through them, so "above" and everything else outside L is left out.
             t.link("..", "L/A/up");
             t.link("../..", "L/A/top");
             t.link("/", "L/A/root");
         },
         {"L/A/f"}},
        {"link to a folder outside",
         [](const ListedTree& t) {
             t.file("L/f");
             t.file("O/g");
             t.file("O/sub/h");
             t.link("../O", "L/out");
         },
         {"L/f", "O/g", "O/sub/h"}},
        {"names with any bytes",
         [](const ListedTree& t) {
             // Names with '?', a line break, a byte that is no UTF-8, and control bytes must be
             // walked by their bytes as stored.
             t.file("L/a?b/f1");
             t.file("L/new\nline/f2");
             t.file("L/\xFF/f3");
             t.file("L/\xFF/\x01\x7F/f4");
         },
         {"L/a?b/f1", "L/new\nline/f2", "L/\xFF/f3", "L/\xFF/\x01\x7F/f4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListedTree tree;
        c.build(tree);
        // Each case builds a fresh tree and must end with 0 and nothing on standard error.
        const auto listing = tree.list();
        EXPECT_EQ(listing.code, 0);
        EXPECT_EQ(listing.err, "");
        tree.expectEachFileOnce(listing.rows, c.files);
    }
}

TEST(ListedTrees, DeepTreeIsListedWhole) {
    ListedTree tree;
    const auto files = tree.deepChain(2000);
    // The deepest file's path is over twice PATH_MAX long.
    ASSERT_GT(tree.at(files.back()).size(), std::size_t{PATH_MAX} * 2);
    const auto listing = tree.list();
    EXPECT_EQ(listing.code, 0);
    EXPECT_EQ(listing.err, "");
    EXPECT_EQ(listing.rows.size(), files.size());
    tree.expectEachFileOnce(listing.rows, files);
}

// A folder is read ahead in pieces; its rows come whole, in the order the folder is read.
TEST(ListedTrees, BigFolderIsListedWholeInItsOrder) {
    ListedTree tree;
    std::vector<std::string> files;
    for (int i = 0; i < 2500; ++i) {
        files.push_back("L/big/f" + std::to_string(i));
        tree.file(files.back());
    }
    tree.file("L/after/g");
    const auto listing = tree.list();
    EXPECT_EQ(listing.code, 0);
    std::vector<std::string> expected;
    // This is the order GetFolderFiles gives for L/big. The 2500 rows of big/ plus after/g make
    // 2501 rows in all.
    for (const auto& name : GetFolderFiles(tree.at("L/big"), "*.*")) {
        expected.push_back(tree.at("L/big/" + name));
    }
    std::vector<std::string> big;
    for (const auto& row : listing.rows) {
        if (row.rfind(tree.at("L/big/"), 0) == 0) {
            big.push_back(row);
        }
    }
    EXPECT_EQ(big, expected);
    EXPECT_EQ(listing.rows.size(), expected.size() + 1);
}

TEST(ListedTrees, FolderGoneBeforeItsTurnIsNamedWithoutARow) {
    ListedTree tree;
    tree.file("L/f");
    tree.file("L/gone/g");
    // Found in L, and removed just before it is read.
    const test::ScopedFolderReadHook hook(0, [&](const std::string& folder) {
        if (folder == tree.at("L/gone/")) {
            fs::remove_all(tree.at("L/gone"));
        }
    });
    const auto listing = tree.list();
    EXPECT_EQ(listing.code, 1);
    // The failure carries the system's "File not found" for the folder, and no row is made for g.
    EXPECT_EQ(listing.err,
              "quorvane-list: cannot read folder \"" + tree.at("L/gone") + "\": File not found\n");
    tree.expectEachFileOnce(listing.rows, {"L/f"});
}

TEST(ListedTrees, DotDotGoesUpFromWhereTheSystemStands) {
    ListedTree tree;
    tree.file("L/f");
    tree.file("O/g");
    tree.file("O/inner/h");
    tree.link("../O/inner", "L/lnk");
    // The system resolves ".." after following the link, so "L/lnk/.." is O, not L. Without
    // subfolders, only O/g is listed.
    const auto alone = tree.list({"--no-subfolders", tree.at("L/lnk/..")});
    EXPECT_EQ(alone.code, 0);
    EXPECT_EQ(alone.rows, std::vector<std::string>{tree.at("O/g")});
    // Going down into inner and up again lands in O, whose whole tree is listed.
    const auto below = tree.list({tree.at("L/lnk/../inner/..")});
    EXPECT_EQ(below.code, 0);
    tree.expectEachFileOnce(below.rows, {"O/g", "O/inner/h"});
}

TEST(ListedTrees, BindMountInsideItselfIsWalkedOnce) {
    ListedTree tree;
    tree.file("L/f");
    tree.file("L/m/.keep");
    // L is bind-mounted onto its own subfolder m, so m shows L again, including m itself. The
    // mount covers m's own .keep, which is therefore not expected.
    if (::mount(tree.at("L").c_str(), tree.at("L/m").c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "mounting is not allowed here: " << std::strerror(errno);
    }
    const auto listing = tree.list();
    ::umount2(tree.at("L/m").c_str(), MNT_DETACH);
    EXPECT_EQ(listing.code, 0);
    EXPECT_EQ(listing.err, "");
    tree.expectEachFileOnce(listing.rows, {"L/f"});
}

TEST(ListedTrees, UnreadableFolderIsNamedAndTheRestListed) {
    ListedTree tree;
    tree.file("L/f");
    tree.file("L/A/B/g");
    tree.file("L/A/B/locked/secret");
    tree.file("L/A/B/locked/inner/secret");
    // locked/ can be entered by its owner but not read, so neither its secret nor inner/secret is
    // listed. Only locked/ is named, not inner/.
    fs::permissions(tree.at("L/A/B/locked"), fs::perms::owner_exec | fs::perms::owner_write);
    ListedTree::Listing listing;
    {
        test::Unprivileged unprivileged;
        listing = tree.list();
    }
    EXPECT_EQ(listing.code, 1);
    EXPECT_EQ(listing.err, "quorvane-list: cannot read folder \"" + tree.at("L/A/B/locked") +
                               "\": Permission denied\n");
    tree.expectEachFileOnce(listing.rows, {"L/f", "L/A/B/g"});
}

#endif

TEST_F(ListCommand, HelpAndVersion) {
    for (const char* help : {"--help", "-h"}) {
        // Help wins even over the invalid --layout 9 given before it.
        const auto result = listCommand({"--layout", "9", help});
        EXPECT_EQ(result.code, 0);
        EXPECT_THAT(result.out, StartsWith("Usage: quorvane-list [--layout N | --columns LIST]"));
        for (const char* option : {"--no-subfolders", "--columns", "--link", "--output"}) {
            EXPECT_THAT(result.out, HasSubstr(option));
        }
        EXPECT_EQ(result.err, "");
    }
    // An option's value is never an option of its own.
    test::SpreadsheetLog log;
    ObjectFactory factory;
    factory.registerSpreadsheet(kSpreadsheetClass,
                                [&] { return std::make_unique<test::FakeSpreadsheet>(log); });
    const auto named =
        listCommand({"--no-subfolders", "--output", dir.str() + "/-h", root}, &factory);
    EXPECT_EQ(named.code, 0);
    EXPECT_EQ(named.out, "Done.\n");

    const auto version = listCommand({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("quorvane-list ") + QUORVANE_VERSION + "\n");
}

TEST_F(ListCommand, ProgramRunsFromTheCommandLine) {
    QUORVANE_SKIP_WITHOUT_READERS();
    const std::string program = QUORVANE_BINARY_DIR "/quorvane-list";
    // Runs the built program, given the folder with a trailing separator; --quiet leaves standard
    // output empty.
    auto result = test::RunCommand(
        {program, "--layout", "2", "--quiet", "--output", output, root + kSeparator});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out, "");
    const auto book = test::ReadXlsx(output);
    std::vector<std::string> names;
    for (const auto& [ref, cell] : book.sheets.at(0).cells) {
        if (ref[0] == 'B') {
            names.push_back(cell.value);
        }
    }
    // The folder below is listed as well.
    std::vector<std::string> expected = files;
    expected.push_back("deep.txt");
    // deep.txt comes from the subfolder and ~skip.tmp is absent; the order is not checked.
    EXPECT_THAT(names, ::testing::UnorderedElementsAreArray(expected));

    // Without arguments the program fails with 2, and RunCommand's `out` holds the error text.
    result = test::RunCommand({program});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.out, StartsWith("quorvane-list: no PATH given\n"));
}

TEST_F(ListCommand, ListThatCannotBeOpenedIsKeptAndNamed) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::FakePath path;
    // A soffice on the PATH plays the spreadsheet application and fails at once with status 1.
    path.program("soffice", "exit 1");
    const std::string tmp = dir.folder("tmp");
    // Without --output the workbook goes to the temporary folder. TMPDIR points it at tmp/, so the
    // kept file is the only entry there.
    test::ScopedEnv tmpdir("TMPDIR", tmp);
    const auto result = listCommand({"--quiet", root});
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "");
    const fs::directory_iterator files(tmp);
    ASSERT_NE(files, fs::directory_iterator());
    const std::string kept = files->path().string();
    EXPECT_THAT(
        result.err,
        StartsWith(
            "quorvane-list: The list could not be opened in the spreadsheet application (soffice "
            "ended at once with exit status 1). It is saved as " +
            kept + ".\n"));
    // Four rows: a.txt, "b c#%.txt", .hidden and sub/deep.txt, with the "~" name left out.
    EXPECT_EQ(test::ReadXlsx(kept).sheets.at(0).maxRow, 4);
}

TEST(ListCommandLayout4, SizesAndLocalTimesAsTheyAre) {
    QUORVANE_SKIP_WITHOUT_READERS();
    // Sizes from the file's metadata, also past 4 GiB (a sparse file takes no room), and
    // times in the local time of a zone far from UTC.
    test::TempDir dir;
    const std::string folder = dir.folder("sizes");
    const std::vector<std::pair<std::string, std::int64_t>> files = {
        {"empty.txt", 0}, {"thousand.bin", 1000}, {"huge.bin", (5LL << 30) + 7}};
    for (const auto& [name, size] : files) {
        const std::string path = dir.file("sizes/" + name);
        fs::resize_file(toFsPath(path), static_cast<std::uintmax_t>(size));
        // 2021-08-31 10:00:00 UTC, which is 2021-09-01 00:00:00 at UTC+14.
        fs::last_write_time(toFsPath(path),
                            std::chrono::file_clock::from_sys(
                                std::chrono::sys_seconds{std::chrono::seconds{1630404000}}));
    }
    const std::string output = dir.str() + "/sizes.xlsx";
    const auto result = test::RunCommand({QUORVANE_BINARY_DIR "/quorvane-list", "--layout", "4",
                                          "--quiet", "--output", output, folder},
                                         {"TZ=Pacific/Kiritimati"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const auto book = test::ReadXlsx(output);
    const auto& cells = book.sheets.at(0).cells;
    std::map<std::string, std::pair<std::string, std::string>> read;  // name -> size, time
    // Three rows with no header, matched by name because their order is not checked.
    for (int row = 1; row <= 3; ++row) {
        const std::string r = std::to_string(row);
        EXPECT_EQ(cells.at("A" + r).value, folder);
        EXPECT_EQ(cells.at("C" + r).type, "n");
        EXPECT_EQ(cells.at("D" + r).type, "d");
        read[cells.at("B" + r).value] = {cells.at("C" + r).value, cells.at("D" + r).value};
    }
    for (const auto& [name, size] : files) {
        EXPECT_EQ(read[name],
                  std::make_pair(std::to_string(size), std::string("2021-09-01 00:00:00")))
            << name;
    }
}

TEST(ListCommandLayout4, TimesNoDateShowsExactlyAreText) {
#ifdef _WIN32
    GTEST_SKIP() << "far times are set with utimensat, which Windows lacks";
#else
    // A tmpfs holds times that ext4 cannot; the date table of a reader starts in 1900 and
    // ends in 9999.
    const test::SmallTmpfs tmpfs(1024);
    const test::TempDir dir(tmpfs.path());
    struct Case {
        std::int64_t utc;
        std::string type, shown;
    };
    // The cases sit on each side of two boundaries. 1900-02-28 23:59:59 is text, and one second
    // later, 1900-03-01 00:00:00, is a date. 9999-12-31 23:59:59 is the last date, and one second
    // later is text again. Years 1 and 1800 fall before the dates; 1970, 2262 and 2446 fall
    // inside.
    const Case cases[] = {
        {-62135596800, "s", "0001-01-01 00:00:00"},
        {-5350363200, "s", "1800-06-15 12:00:00"},
        {-2203891201, "s", "1900-02-28 23:59:59"},
        {-2203891200, "d", "1900-03-01 00:00:00"},
        {0, "d", "1970-01-01 00:00:00"},
        {9223372800, "d", "2262-04-12 00:00:00"},
        {15034235405, "d", "2446-06-01 08:30:05"},
        {253402300799, "d", "9999-12-31 23:59:59"},
        {253402300800, "s", "10000-01-01 00:00:00"},
    };
    const std::string folder = dir.folder("times");
    std::map<std::string, const Case*> expected;  // file name -> case
    std::size_t unset = 0;
    for (const auto& c : cases) {
        const std::string name = std::to_string(c.utc) + ".txt";
        const std::string path = dir.file("times/" + name);
        const timespec times[2] = {{c.utc, 0}, {c.utc, 0}};
        struct stat st {};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        // A time the file system did not keep exactly drops the case. This is allowed only when
        // the tmpfs is not mounted, and the file is removed so the run does not list it.
        if (st.st_mtim.tv_sec != c.utc) {
            ASSERT_FALSE(tmpfs.mounted());
            unlink(path.c_str());  // this file system cannot hold the time
            ++unset;
            continue;
        }
        expected[name] = &c;
    }
    const std::string output = dir.str() + "/times.xlsx";
    const auto result = test::RunCommand({QUORVANE_BINARY_DIR "/quorvane-list", "--layout", "4",
                                          "--quiet", "--output", output, folder},
                                         {"TZ=UTC"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out, "");
    const auto book = test::ReadXlsx(output);
    const auto& cells = book.sheets.at(0).cells;
    // Rows are matched back to cases by the name in column B. There is one row per kept case, and
    // no row follows them.
    for (std::size_t row = 1; row <= expected.size(); ++row) {
        const std::string r = std::to_string(row);
        const Case& c = *expected.at(cells.at("B" + r).value);
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(cells.at("D" + r).type, c.type);
        EXPECT_EQ(cells.at("D" + r).value, c.shown);
    }
    EXPECT_FALSE(cells.count("A" + std::to_string(expected.size() + 1)));
    if (unset > 0) {
        // The skip comes after the checks, so the times that were set are still verified and the
        // number of unchecked ones is reported.
        GTEST_SKIP() << unset << " of the " << std::size(cases)
                     << " times were not checked, this file system cannot hold them: "
                     << tmpfs.why();
    }
#endif
}

#ifndef _WIN32
// Processes, signals, FIFOs and mounts: Linux only.
const std::string kProgram = QUORVANE_BINARY_DIR "/quorvane-list";

// Starts the program with its output thrown away; returns its process id.
pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    // O_CLOEXEC keeps the descriptor out of any other program this process starts; the parent's
    // copy is closed once the child has been started with it.
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = test::StartCommand(argv, env, devnull);
    close(devnull);
    return pid;
}

// The real program in the ways a workbook can fail to be written: a full disk, a full
// temporary folder, a signal, an output that is no place for it, two runs at once.
class WorkbookWrite : public ::testing::Test {
  protected:
    WorkbookWrite() {
        // The 3000 names mix the index by multiplication and remainder, so they share little text
        // and the workbook grows large.
        many = dir.folder("many");
        // Names that pack badly, so the workbook takes room.
        for (int i = 0; i < 3000; ++i) {
            dir.file("many/" + std::to_string(i * 7919 % 100003) + "-" +
                     std::to_string(i * 104729 % 999983) + "-report.txt");
        }
        temp = dir.folder("temp");
        // A spreadsheet application that opens nothing.
        const std::string bin = dir.folder("bin");
        // soffice exits 0 at once. PATH puts it first, and TMPDIR points at temp/ so runs without
        // --output write there.
        std::ofstream(bin + "/soffice") << "#!/bin/sh\nexit 0\n";
        fs::permissions(bin + "/soffice", fs::perms::owner_all);
        env = {"TMPDIR=" + temp, "PATH=" + bin + ":/usr/bin:/bin"};
    }

    test::TempDir dir;
    std::string many, temp;
    std::vector<std::string> env;
};

TEST_F(WorkbookWrite, FailureLeavesTheOldFileAndNeverSaysDone) {
    // Two small tmpfs mounts, one for outputs and one for a temporary folder; the test is skipped
    // where they cannot be mounted.
    test::SmallTmpfs disk(256), fullTemp(64);
    if (!disk.mounted() || !fullTemp.mounted()) {
        GTEST_SKIP() << disk.why();
    }
    // Before the mounts are filled, a workbook, a CSV list and a snapshot of one file are written
    // there; the failing runs must leave each one intact.
    const std::string keep = disk.path() + "/keep.xlsx";
    ASSERT_EQ(test::RunCommand({kProgram, "-q", "-o", keep, dir.file("one.txt")}, env).exitCode, 0);
    const std::string keepCsv = disk.path() + "/keep.csv";
    ASSERT_EQ(test::RunCommand({kProgram, "-q", "-o", keepCsv, dir.file("one.txt")}, env).exitCode,
              0);
    const std::string keepSnapshot = disk.path() + "/keep.sqlite";
    ASSERT_EQ(
        test::RunCommand({kProgram, "-q", "-o", keepSnapshot, dir.file("one.txt")}, env).exitCode,
        0);
    // Both mounts are filled with fillUpTo(16 * 1024), after which a list of the 3000 names no
    // longer fits.
    disk.fillUpTo(16 * 1024);
    fullTemp.fillUpTo(16 * 1024);
    const std::string fresh = dir.str() + "/fresh.xlsx";
    const std::string fifo = dir.str() + "/pipe.xlsx";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string input = many + "/" + test::NamesIn(many).front();
    struct Case {
        std::string name, output;
        std::vector<std::string> args, env;
        int code;
        std::string message;
    };
    // Full destinations and a full or missing temporary folder end with 1. An output that is a
    // FIFO, a file being listed, or a file named as input ends with 2 before anything is written.
    const Case cases[] = {
        {"destination full", keep, {"-o", keep, many}, env, 1, "Cannot write the workbook " + keep},
        {"CSV destination full",
         keepCsv,
         {"-o", keepCsv, many},
         env,
         1,
         "Cannot write the list " + keepCsv},
        {"snapshot destination full",
         keepSnapshot,
         {"-o", keepSnapshot, many},
         env,
         1,
         "cannot write the snapshot: database or disk is full"},
        {"temporary folder full",
         fresh,
         {"-o", fresh, many},
         {"TMPDIR=" + fullTemp.path()},
         1,
         "Cannot write the workbook " + fresh},
        {"temporary folder missing",
         "",
         {many},
         {"TMPDIR=" + dir.str() + "/gone", env[1]},
         1,
         "Cannot find the temporary folder"},
        {"output is a FIFO", fifo, {"-o", fifo, many}, env, 2, "not a regular file"},
        {"output is a listed file", input, {"-o", input, many}, env, 2, "one of the files to list"},
        {"output is a file argument", input, {"-o", input, input}, env, 2, "one of the files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With no output the workbook would go to temp/, so that is the folder watched for
        // leftovers.
        const std::string folder =
            c.output.empty() ? temp : fs::path(c.output).parent_path().string();
        const auto before = test::NamesIn(folder);
        const bool regular = fs::is_regular_file(c.output);
        // Old content is read only from a regular file; reading the FIFO would wait for a writer.
        const std::string old = regular ? test::FileContent(c.output) : "";
        // timeout ends any run that is still going after 60 seconds.
        std::vector<std::string> argv = {"/usr/bin/timeout", "60", kProgram};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const auto result = test::RunCommand(argv, c.env);
        EXPECT_EQ(result.exitCode, c.code) << result.out;
        EXPECT_THAT(result.out, HasSubstr(c.message));
        EXPECT_THAT(result.out, ::testing::Not(HasSubstr("Done.")));
        if (c.output == keepCsv || c.output == keepSnapshot) {
            // Said once, not once for every row after the disk filled up.
            EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1) << result.out;
        }
        // No file is left behind in the output's folder, and a regular output keeps its bytes.
        EXPECT_EQ(test::NamesIn(folder), before);
        if (regular) {
            EXPECT_EQ(test::FileContent(c.output), old);
        }
    }
    // Afterwards the full temporary folder holds only its filler, and keep.xlsx still lists its
    // single file in one row.
    EXPECT_THAT(test::NamesIn(fullTemp.path()), ElementsAreArray({".filler"}));
    EXPECT_EQ(test::ReadXlsx(keep).sheets.at(0).maxRow, 1);
}

TEST_F(WorkbookWrite, SignalRemovesTheUnfinishedFile) {
    // 7000 more names make the run long enough to be caught while it writes.
    for (int i = 0; i < 7000; ++i) {
        dir.file("many/more-" + std::to_string(i));
    }
    const std::string keep = dir.str() + "/keep.xlsx";
    ASSERT_EQ(test::RunCommand({kProgram, "-q", "-o", keep, dir.file("one.txt")}, env).exitCode, 0);
    const std::string old = test::FileContent(keep);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        for (const bool toOutput : {true, false}) {
            SCOPED_TRACE(std::to_string(signal) + (toOutput ? " to --output" : " to the window"));
            const std::string folder = toOutput ? dir.str() : temp;
            const auto before = test::NamesIn(folder);
            std::vector<std::string> argv = {kProgram, "-q", "--layout", "4", many};
            if (toOutput) {
                argv.insert(argv.begin() + 1, {"-o", keep});
            }
            const pid_t pid = start(argv, env);
            // Wait for the unfinished file, then interrupt.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            // A name starting with '.' in the watched folder is the unfinished file. The folder is
            // polled every 200 µs for up to 60 seconds.
            const auto unfinished = [&] {
                const auto names = test::NamesIn(folder);
                return std::any_of(names.begin(), names.end(),
                                   [](const std::string& n) { return n[0] == '.'; });
            };
            while (!unfinished() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            kill(pid, signal);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // The program must die by the same signal rather than exit normally.
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
            // Only the program's own files count: the desktop's tools may leave theirs.
            const auto ours = [](std::vector<std::string> names) {
                std::erase_if(names, [](const std::string& n) {
                    // Names that start with neither '.' nor "Quorvane-" are dropped before
                    // comparing.
                    return n[0] != '.' && n.rfind("Quorvane-", 0) != 0;
                });
                return names;
            };
            EXPECT_EQ(ours(test::NamesIn(folder)), ours(before));
            EXPECT_EQ(test::FileContent(keep), old);
        }
    }
}

// A crash or power cut after the run must not lose the list: the file is flushed before it
// takes its name, and the folder's entry for it after.
TEST_F(WorkbookWrite, FileAndItsNameAreFlushedToDisk) {
    const std::string strace = "/usr/bin/strace";
    if (!fs::exists(strace)) {
        GTEST_SKIP() << "the system calls are watched with strace, which is not installed";
    }
    // canonical, so the folder's path matches the resolved paths strace shows for descriptors.
    const std::string folder = fs::canonical(dir.folder("out")).string();
    const std::string output = folder + "/list.xlsx";
    const std::string trace = dir.str() + "/trace";
    const auto result =
        test::RunCommand({strace, "-f", "-y", "-o", trace, "-e",
                          "trace=open,openat,rename,renameat,renameat2,fsync,fdatasync", kProgram,
                          "-q", "-o", output, dir.file("one.txt")},
                         env);
    if (!fs::exists(trace) || fs::file_size(trace) == 0) {
        GTEST_SKIP() << "strace cannot watch a program here: " << result.out;
    }
    ASSERT_EQ(result.exitCode, 0) << result.out;
    std::vector<std::string> calls;
    std::istringstream lines(test::FileContent(trace));
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(line);
    }
    const auto renamed = std::find_if(calls.begin(), calls.end(), [&](const std::string& call) {
        // Renamed inside the folder that was opened: "renameat(3</path>, ".list.xlsx.X", 3</path>,
        // "list.xlsx")".
        return call.find("rename") != std::string::npos &&
               call.find("\"list.xlsx\")") != std::string::npos;
    });
    ASSERT_NE(renamed, calls.end()) << test::FileContent(trace);
    // With -y, strace shows the path of each descriptor: "fsync(3</path>)".
    const auto syncs = [](const std::string& descriptor) {
        return [descriptor](const std::string& call) {
            return call.find("sync(") != std::string::npos &&
                   call.find(descriptor) != std::string::npos;
        };
    };
    // The working file ".list.xlsx.*" must be synced at some point before the rename, and the
    // folder after it.
    EXPECT_TRUE(std::any_of(calls.begin(), renamed, syncs("<" + folder + "/.list.xlsx.")))
        << test::FileContent(trace);
    EXPECT_TRUE(std::any_of(renamed + 1, calls.end(), syncs("<" + folder + ">")))
        << test::FileContent(trace);
    // The working file is opened by its name once, as it is made; never again, where someone
    // who may change the folder could have put something else under that name.
    for (const auto& call : calls) {
        // Quoted: an argument; a descriptor's path is shown in <>.
        if (call.find("open") != std::string::npos &&
            (call.find("\".list.xlsx.") != std::string::npos ||
             call.find("\"" + folder + "/.list.xlsx.") != std::string::npos)) {
            EXPECT_THAT(call, HasSubstr("O_EXCL"));
        }
    }
}

TEST_F(WorkbookWrite, TwoRunsAtOnceEachLeaveAWholeWorkbook) {
    const std::string output = dir.str() + "/both.xlsx";
    std::set<std::string> files;
    for (const auto& name : test::NamesIn(many)) {
        files.insert(many + "/" + name);
    }
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Both runs write the same output at once. Their layouts differ, so the workbook left
        // shows which run finished last.
        const pid_t first = start({kProgram, "-q", "--layout", "3", "-o", output, many}, env);
        const pid_t second = start({kProgram, "-q", "--layout", "4", "-o", output, many}, env);
        for (const pid_t pid : {first, second}) {
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        }
        // CheckWorkbookPackage must accept the file, so it cannot be a mix of the two runs.
        EXPECT_NO_THROW(CheckWorkbookPackage(output));
        // One run's workbook whole: every file once, as a reader that needs no desktop
        // application's start-up reads it (layout 3: the path in A; layout 4: the folder in A
        // and the name in B).
        const auto sheet = test::ReadXlsx(output).sheets.at(0);
        EXPECT_EQ(sheet.maxRow, 3000);
        std::set<std::string> listed;
        for (int row = 1; row <= sheet.maxRow; ++row) {
            const std::string r = std::to_string(row);
            const auto name = sheet.cells.find("B" + r);
            // Layout 3 has the whole path in A; layout 4 has the folder in A and the name in B,
            // joined here with '/'.
            listed.insert(sheet.cells.at("A" + r).value +
                          (name == sheet.cells.end() ? "" : "/" + name->second.value));
        }
        EXPECT_EQ(listed, files);
        // Neither run leaves a working file in the output's folder.
        EXPECT_THAT(test::NamesIn(dir.str()),
                    ElementsAreArray({"bin", "both.xlsx", "many", "temp"}));
    }
}

#endif

}  // namespace
}  // namespace quorvane
