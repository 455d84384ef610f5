#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "list_command.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/xlsx_reader.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// The report's counts say how many rows were written and how many folders and files had a
// problem, each once, however many of its reads failed; with and without a filter, which
// leaves out the files whose facts it cannot tell.
TEST(ListReportCounts, EachFolderAndFileCountedOnce) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    fs::permissions(dir.path(), fs::perms::all);
    dir.file("L/a.txt", "12345");
    dir.file("L/locked/secret.txt", "x");
    // Its names can be read, their facts not.
    for (const char* name : {"f1", "f2", "f3"}) {
        dir.file(std::string("L/names-only/") + name, "abc");
    }
    // Listed, but its contents cannot be read for the checksum.
    const std::string unreadable = dir.file("L/unreadable.txt", "xyz");
    fs::permissions(unreadable, fs::perms::owner_write);
    fs::permissions(top + "/locked", fs::perms::none);
    fs::permissions(top + "/names-only",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string out = dir.folder("out");
    fs::permissions(out, fs::perms::all);

    const struct {
        const char* what;
        const char* columns;
        std::vector<std::string> options;
        // Rows, total size, folders left out, files left out, files listed without some
        // facts, and messages on standard error.
        int rows, bytes, folders, filesLeftOut, incomplete, messages;
    } cases[] = {
        {"no filter", "path,size,mode,sha256", {}, 5, 8, 1, 0, 4, 5},
        {"a filter on facts", "path,size,mode,sha256", {"--min-size", "1"}, 2, 8, 1, 3, 1, 5},
        {"a filter on names", "path,size,sha256", {"--exclude", "a.txt"}, 4, 3, 1, 0, 4, 5},
    };
    for (const auto& c : cases) {
        const std::string list = out + "/list.xlsx";
        std::vector<std::string> args = {"-q", "--report", "--columns", c.columns, "-o", list};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(top);
        std::ostringstream stdOut, stdErr;
        int code;
        {
            test::Unprivileged unprivileged;
            code = RunListCommand(args, stdOut, stdErr, false, nullptr);
        }
        EXPECT_EQ(code, 1) << c.what;
        const std::string err = stdErr.str();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.messages) << c.what << "\n" << err;
        const auto book = test::ReadXlsx(list);
        ASSERT_EQ(book.sheets.size(), 2u) << c.what;
        EXPECT_EQ(book.sheets[0].maxRow, 1 + c.rows) << c.what;
        const auto& report = book.sheets[1].cells;
        const std::map<std::string, int> expected = {
            {"Files listed", c.rows},
            {"Total size (bytes)", c.bytes},
            {"Folders left out", c.folders},
            {"Files left out", c.filesLeftOut},
            {"Files listed without some facts", c.incomplete},
        };
        std::size_t found = 0;
        for (int row = 1; row <= 12; ++row) {
            const std::string n = std::to_string(row);
            if (!report.count("A" + n) || !expected.count(report.at("A" + n).value)) {
                continue;
            }
            const std::string& label = report.at("A" + n).value;
            ++found;
            EXPECT_EQ(report.at("B" + n).value, std::to_string(expected.at(label)))
                << c.what << ": " << label;
        }
        EXPECT_EQ(found, expected.size()) << c.what;
    }
    fs::permissions(top + "/locked", fs::perms::owner_all);
    fs::permissions(top + "/names-only", fs::perms::owner_all);
}
#endif

}  // namespace
}  // namespace quorvane
