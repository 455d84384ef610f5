// What the PATHs of one run list together, and the workbook a layout writes.
#include "list_command.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "listing/listing_run.h"
#include "listing/object_factory.h"
#include "platform/paths.h"
#include "platform/real_file_system.h"
#include "support/fakes.h"
#include "support/list_run.h"
#include "support/temp_dir.h"
#include "support/text_list_reader.h"
#include "support/unprivileged.h"
#include "support/xlsx_reader.h"
#include "workbook/xlsx_workbook.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The paths a CSV list of `args` holds, in order.
std::vector<std::string> listedPaths(const test::TempDir& dir, std::vector<std::string> args) {
    const std::string list = dir.str() + kSeparator + "list.csv";
    args.insert(args.begin(), {"-q", "--columns", "path", "-o", list});
    const auto result = test::RunList(args);
    EXPECT_EQ(result.code, 0) << result.err;
    // The fixture's paths need no quotes: each line after the header is one.
    std::vector<std::string> paths;
    std::istringstream lines(test::FileContent(list));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "path\r");
    while (std::getline(lines, line)) {
        paths.push_back(line.substr(0, line.size() - 1));
    }
    return paths;
}

// Every file once, under the first PATH that reaches it; two names of one file stay two.
TEST(ListPaths, OverlappingPathsListEachFileOnce) {
    test::TempDir dir;
    const std::string ov = dir.folder("OV");
    const std::string x = dir.file("OV/a/x", "x");
    const std::string f = dir.file("OV/f", "f");
    const std::string a = ov + kSeparator + "a";
    // What the run lists of OV/a: x, and a second name of it, which is a row of its own.
    std::vector<std::string> inA = {x};
#ifndef _WIN32
    const std::string second = a + "/hard";
    ASSERT_EQ(link(x.c_str(), second.c_str()), 0);
    inA.push_back(second);
#endif
    const auto with = [](std::vector<std::string> rows, const std::vector<std::string>& more) {
        rows.insert(rows.end(), more.begin(), more.end());
        return rows;
    };
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::vector<std::string> rows;
    };
    std::vector<Case> cases = {
        {"folder and its subfolder", {ov, a}, with({f}, inA)},
        {"subfolder first", {a, ov}, with({f}, inA)},
        {"the same folder by another way", {a + kSeparator + ".." + kSeparator + "a", a}, inA},
        {"a file twice", {f, f}, {f}},
        {"a file, then its folder", {f, ov}, with({f}, inA)},
        {"a folder, then its file", {ov, f}, with({f}, inA)},
        {"without subfolders", {"--no-subfolders", ov, ov, f}, {f}},
    };
#ifndef _WIN32
    const std::string ovLink = dir.str() + "/OVl";
    ASSERT_EQ(symlink(ov.c_str(), ovLink.c_str()), 0);
    cases.push_back({"a folder and a link to it", {ov, ovLink}, with({f}, inA)});
    cases.push_back(
        {"the link first", {ovLink, ov}, {ovLink + "/f", ovLink + "/a/x", ovLink + "/a/hard"}});
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = listedPaths(dir, c.args);
        auto expected = c.rows;
        std::sort(rows.begin(), rows.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(rows, expected);
    }
}

#ifndef _WIN32
// A PATH that cannot be looked at is named with the system's reason.
TEST(ListPaths, PathThatCannotBeReadSaysWhy) {
    test::TempDir dir;
    const std::string locked = dir.folder("locked");
    const std::string file = dir.file("locked/file");
    chmod(locked.c_str(), 0700);
    chmod(dir.str().c_str(), 0755);
    test::ListRun result;
    {
        test::Unprivileged unprivileged;
        result = test::RunList({"-q", "--format", "csv", "-o", "-", file});
    }
    EXPECT_EQ(result.code, 2);
    EXPECT_THAT(result.err, HasSubstr("cannot read " + file + ": Permission denied"));
    const auto missing = test::RunList({"-q", "--format", "csv", "-o", "-", file + "x"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_THAT(missing.err, HasSubstr("no such file or folder: " + file + "x"));
}
#endif

#ifndef _WIN32
// A path longer than a cell or a link may be keeps the rest of its row: the cell that cannot
// hold it is empty, or the path has no link, and the file is named with the reason, in the
// command line's own words.
TEST(ListPaths, PathTooLongForACellOrALinkKeepsTheRestOfItsRow) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const std::string top = dir.folder("deep");
    const std::string long200(200, 'd');
    std::string path = top;
    std::vector<std::string> files;
    int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 1; level <= 170 && fd >= 0; ++level) {
        mkdirat(fd, long200.c_str(), 0755);
        const int next = openat(fd, long200.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        path += "/" + long200;
        // Past a link's limit of 2,079 characters, and past a cell's of 32,767.
        if (level == 11 || level == 170) {
            close(openat(fd, "f", O_CREAT | O_WRONLY, 0644));
            files.push_back(path + "/f");
        }
    }
    close(fd);
    ASSERT_EQ(files.size(), 2u);
    const std::string output = dir.str() + "/list.xlsx";
    const auto result = test::RunCommand({QUORVANE_BINARY_DIR "/quorvane-list", "-q", "--columns",
                                          "path,name", "--link", "-o", output, top});
    test::RunCommand({"/bin/rm", "-rf", top});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out.find("[ERROR]"), std::string::npos) << result.out;
    std::istringstream lines(result.out);
    std::vector<std::string> messages;
    for (std::string line; std::getline(lines, line);) {
        messages.push_back(line.substr(0, line.find('"')) +
                           line.substr(line.rfind('"') + 1, std::string::npos));
    }
    EXPECT_THAT(messages,
                ::testing::ElementsAre(
                    "quorvane-list: cannot write every cell of : path without its link (Adding a "
                    "hyperlink failed: Maximum hyperlink length (2079) exceeded.)",
                    "quorvane-list: cannot write every cell of : path left empty (Writing a cell "
                    "failed: String exceeds Excel's limit of 32,767 characters.); path without its "
                    "link (Adding a hyperlink failed: Maximum hyperlink length (2079) "
                    "exceeded.)"));
    const auto book = test::ReadXlsx(output);
    const auto& cells = book.sheets.at(0).cells;
    EXPECT_EQ(book.sheets.at(0).maxRow, 3);
    EXPECT_EQ(cells.at("A2").value, files[0]);
    EXPECT_EQ(cells.at("A2").link, "");
    EXPECT_EQ(cells.at("B2").value, "f");
    EXPECT_FALSE(cells.count("A3") && !cells.at("A3").value.empty());
    EXPECT_EQ(cells.at("B3").value, "f");
}
#endif

// A layout on the command line is a preset of columns; its workbook is the window's, part
// for part (the document's times aside).
TEST(ListPaths, LayoutWritesTheWindowsWorkbook) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const std::string tree = dir.folder("tree");
    dir.file("tree/a.txt", "aaa");
    dir.file("tree/_x0041_ =1+1.csv", "b");
    dir.file("tree/~skipped", "");
    dir.file("tree/sub/deep name.txt", "deep");
    const std::string single = dir.file("single.bin", "12345");
    const std::string compare = R"(
import sys, zipfile
a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
names = sorted(set(a.namelist()) | set(b.namelist()))
differ = [n for n in names if n != "docProps/core.xml" and
          (n not in a.namelist() or n not in b.namelist() or a.read(n) != b.read(n))]
print(" ".join(differ))
)";
    for (int layout = 1; layout <= 4; ++layout) {
        SCOPED_TRACE(layout);
        const std::string window = dir.str() + "/window.xlsx";
        const std::string command = dir.str() + "/command.xlsx";
        ObjectFactory factory;
        factory.registerSpreadsheet(kSpreadsheetClass, [&] {
            XlsxWorkbook::Options o;
            o.outputPath = window;
            return std::make_unique<XlsxWorkbook>(o);
        });
        factory.registerFileSystem(kFileSystemClass,
                                   [] { return std::make_unique<RealFileSystem>(); });
        test::FakeFolderList list;
        list.items = {tree + kSeparator, tree + kSeparator + "sub" + kSeparator, single};
        test::FakeLayout choice;
        choice.selected = layout;
        test::FakeProgress progress;
        test::FakePointer pointer;
        test::FakeEvents events;
        test::FakeDialogs dialogs;
        test::RecordingReporter reporter;
        RunListing({list, choice, progress, pointer, events, dialogs, reporter, factory});
        ASSERT_TRUE(reporter.reports.empty());
        ASSERT_EQ(
            test::RunList({"-q", "--layout", std::to_string(layout), "-o", command, tree, single})
                .code,
            0);
        const auto differ = test::RunCommand({QUORVANE_PYTHON, "-c", compare, window, command});
        ASSERT_EQ(differ.exitCode, 0) << differ.out;
        EXPECT_EQ(differ.out, "\n");
    }
}

}  // namespace
}  // namespace quorvane
