#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/list_run.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// The cells of a sheet's columns from row 2 on, a row a line, tab between cells.
std::vector<std::string> rowsOf(const test::ReadSheet& sheet, const std::string& columns) {
    std::vector<std::string> rows;
    for (int row = 2; row <= sheet.maxRow; ++row) {
        std::string line;
        for (const char column : columns) {
            const auto cell = sheet.cells.find(column + std::to_string(row));
            line += (line.empty() ? "" : "\t") +
                    (cell == sheet.cells.end() ? std::string() : cell->second.value);
        }
        rows.push_back(line);
    }
    return rows;
}

// Folders in tree order with their totals below them and of their own, the folders below
// and the share of the parent; types by total size; duplicates by waste, only with
// checksums.
TEST(ListSummary, FoldersTypesAndDuplicates) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const std::string top = dir.folder("T");
    dir.file("T/a/x.txt", "hello");
    dir.file("T/a/b/z.TXT", "hello");
    dir.file("T/a/b/big.bin", std::string(995, '0'));
    dir.file("T/a-z/y.txt", "hello");
    dir.file("T/a-z/w.txt", "other");
    const std::string sep(1, fs::path::preferred_separator);
    const std::string t = fs::path(top).make_preferred().string();

    for (const char* columns : {"path,sha256", "path"}) {
        const std::string book = dir.str() + "/list.xlsx";
        const auto run = test::RunList({"-q", "--summary", "--columns", columns, "-o", book, top});
        ASSERT_EQ(run.code, 0) << run.err;
        const auto read = test::ReadXlsx(book);
        const bool checksums = std::string(columns) == "path,sha256";
        ASSERT_EQ(read.sheets.size(), checksums ? 4u : 3u) << columns;
        EXPECT_EQ(read.sheets[1].title, "Folders");
        EXPECT_EQ(rowsOf(read.sheets[1], "ABCDEFG"),
                  (std::vector<std::string>{
                      t + "\t1015\t5\t0\t0\t3\t",
                      t + sep + "a\t1005\t3\t5\t1\t1\t99.0%",
                      t + sep + "a" + sep + "b\t1000\t2\t1000\t2\t0\t99.5%",
                      t + sep + "a-z\t10\t2\t10\t2\t0\t1.0%",
                  }))
            << columns;
        EXPECT_EQ(read.sheets[2].title, "Types");
        EXPECT_EQ(rowsOf(read.sheets[2], "ABCD"),
                  (std::vector<std::string>{"bin\t1\t995\t995", "txt\t4\t20\t5"}));
        if (checksums) {
            EXPECT_EQ(read.sheets[3].title, "Duplicates");
            EXPECT_EQ(rowsOf(read.sheets[3], "ACDEF"),
                      (std::vector<std::string>{
                          "1\t5\t3\t10\t" + t + sep + "a-z" + sep + "y.txt",
                          "1\t5\t3\t10\t" + t + sep + "a" + sep + "b" + sep + "z.TXT",
                          "1\t5\t3\t10\t" + t + sep + "a" + sep + "x.txt",
                      }));
        }
    }
    const auto text = test::RunList({"--summary", "-o", dir.str() + "/list.csv", top});
    EXPECT_EQ(text.code, 2);
    EXPECT_NE(text.err.find("--summary adds sheets to a workbook"), std::string::npos);
}

// Totals are gathered a folder and a few types at a time: a folder met again (a file given by
// itself, then its folder) and a type met in several pieces, in either case, still add up.
TEST(ListSummary, TotalsAddUpAcrossPieces) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const std::string top = dir.folder("T");
    for (int i = 0; i < 70; ++i) {
        dir.file("T/m/f.e" + std::to_string(100 + i),
                 std::string(static_cast<std::size_t>(i), 'x'));
    }
    dir.file("T/m/a.TXT", "abc");
    dir.file("T/m/z.txt", "1234567");
    dir.file("T/one/x.bin", "12");
    dir.file("T/one/y.bin", "1");
    const std::string sep(1, fs::path::preferred_separator);
    const std::string t = fs::path(top).make_preferred().string();
    const std::string book = dir.str() + "/list.xlsx";
    const auto run = test::RunList({"-q", "--summary", "-o", book, t + sep + "one" + sep + "x.bin",
                                    t + sep + "m", t + sep + "one"});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto read = test::ReadXlsx(book);
    ASSERT_EQ(read.sheets.size(), 3u);
    const auto folders = rowsOf(read.sheets[1], "ABCDE");
    // 0 + 1 + ... + 69 bytes, and the two text files.
    EXPECT_NE(std::find(folders.begin(), folders.end(), t + sep + "m\t2425\t72\t2425\t72"),
              folders.end());
    EXPECT_NE(std::find(folders.begin(), folders.end(), t + sep + "one\t3\t2\t3\t2"),
              folders.end());
    const auto types = rowsOf(read.sheets[2], "ABCDE");
    ASSERT_EQ(types.size(), 72u);
    EXPECT_EQ(types[0], "e169\t1\t69\t69\t" + t + sep + "m" + sep + "f.e169");
    EXPECT_NE(
        std::find(types.begin(), types.end(), "txt\t2\t10\t7\t" + t + sep + "m" + sep + "z.txt"),
        types.end());
    EXPECT_NE(
        std::find(types.begin(), types.end(), "bin\t2\t3\t2\t" + t + sep + "one" + sep + "x.bin"),
        types.end());
}

}  // namespace
}  // namespace quorvane
