#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "list_command.h"
#include "support/list_run.h"
#include "support/temp_dir.h"
#include "support/text_list_reader.h"
#include "support/xlsx_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// The time each link is given, its own: a target's would be unknown.
constexpr std::int64_t kLinkSeconds = 1000000000;

// Links that lead nowhere, by name, with what they hold.
const std::map<std::string, std::string> kBroken = {
    {"dangling", "nowhere/at/all"},  // to nothing
    {"self", "self"},                // to itself
    {"ping", "pong"},                // to each other
    {"pong", "ping"},
};

// A folder holding a file and the links of kBroken.
class BrokenLinks : public ::testing::Test {
  protected:
    BrokenLinks() {
        top = dir.folder("L");
        dir.file("L/file.txt", "abc");
        for (const auto& [name, target] : kBroken) {
            const std::string path = top + "/" + name;
            fs::create_symlink(target, path);
            const timespec times[2] = {{kLinkSeconds, 0}, {kLinkSeconds, 0}};
            EXPECT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
    }

    test::TempDir dir;
    std::string top;
};

// Each layout of the window's run gives a link that leads nowhere its row, with the link's
// size and time in layout 4, and no failure.
TEST_F(BrokenLinks, AreRowsInEachLayout) {
    for (const int layout : {1, 2, 3, 4}) {
        const std::string list = dir.str() + "/list" + std::to_string(layout) + ".xlsx";
        const test::ListRun result = test::RunList(
            {"-q", "--layout", std::to_string(layout), "-o", list, top, top + "/dangling"});
        EXPECT_EQ(result.code, 0) << layout;
        EXPECT_EQ(result.err, "") << layout;
        const auto cells = test::ReadXlsx(list).sheets.at(0).cells;
        // Name to row; the dangling link given as a PATH too is listed once, under the first
        // PATH that reaches it.
        std::multimap<std::string, std::string> rows;
        for (const auto& [ref, cell] : cells) {
            const bool nameColumn = layout == 2 || layout == 4 ? ref[0] == 'B' : ref[0] == 'A';
            if (nameColumn) {
                rows.emplace(fs::path(cell.value).filename().string(), ref.substr(1));
            }
        }
        EXPECT_EQ(rows.size(), kBroken.size() + 1) << layout;
        for (const auto& [name, target] : kBroken) {
            ASSERT_EQ(rows.count(name), 1u) << layout << " " << name;
            if (layout == 4) {
                const std::string row = rows.find(name)->second;
                EXPECT_EQ(cells.at("C" + row).value, std::to_string(target.size())) << name;
                EXPECT_EQ(cells.at("D" + row).type, "d") << name;
            }
        }
    }
}

// The chosen columns show the link's own facts and no checksum, in each format; the report
// names each link with what it holds, and nothing as left out.
TEST_F(BrokenLinks, ShowTheirOwnFactsAndAreNamedInTheReport) {
    const std::string columns = "name,size,modified,mode,sha256";
    for (const std::string format : {"csv", "jsonl"}) {
        const std::string list = dir.str() + "/list." + format;
        const test::ListRun result = test::RunList({"--columns", columns, "-o", list, top});
        EXPECT_EQ(result.code, 0) << format;
        EXPECT_EQ(result.err, "") << format;
        std::map<std::string, std::map<std::string, test::ReadField>> rows;
        for (auto& row : test::ReadTextList(list, format)) {
            rows[row.at("name").value] = row;
        }
        ASSERT_EQ(rows.size(), kBroken.size() + 1) << format;
        for (const auto& [name, target] : kBroken) {
            const auto& row = rows.at(name);
            EXPECT_EQ(row.at("size").value, std::to_string(target.size())) << name;
            EXPECT_EQ(row.at("modified").value, std::to_string(kLinkSeconds)) << name;
            EXPECT_EQ(row.at("mode").value, "lrwxrwxrwx") << name;
            EXPECT_EQ(row.at("sha256").type, "") << name;
        }
    }

    const std::string book = dir.str() + "/report.xlsx";
    const test::ListRun result =
        test::RunList({"-q", "--report", "--columns", columns, "-o", book, top + "/ping", top});
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.err, "");
    const auto workbook = test::ReadXlsx(book);
    ASSERT_EQ(workbook.sheets.size(), 2u);
    // The header, the links (ping given first by itself, and not again with its folder) and
    // the one file.
    EXPECT_EQ(workbook.sheets[0].maxRow, 1 + static_cast<int>(kBroken.size()) + 1);
    const auto& report = workbook.sheets[1].cells;
    std::multimap<std::string, std::string> named;
    bool nothingLeftOut = false;
    for (int row = 1; row <= workbook.sheets[1].maxRow; ++row) {
        const std::string n = std::to_string(row);
        const auto a = report.find("A" + n);
        const auto b = report.find("B" + n);
        if (b != report.end() && b->second.value.rfind("Nothing was left out", 0) == 0) {
            nothingLeftOut = true;
        }
        if (a != report.end() && a->second.value == "Broken link") {
            EXPECT_EQ(b->second.value, "Leads to");
            for (int link = row + 1; report.count("A" + std::to_string(link)); ++link) {
                const std::string m = std::to_string(link);
                named.emplace(report.at("A" + m).value,
                              report.count("B" + m) ? report.at("B" + m).value : "");
            }
        }
    }
    EXPECT_TRUE(nothingLeftOut);
    std::multimap<std::string, std::string> expected;
    for (const auto& [name, target] : kBroken) {
        expected.emplace(top + "/" + name, target);
    }
    EXPECT_EQ(named, expected);
}
#endif

}  // namespace
}  // namespace quorvane
