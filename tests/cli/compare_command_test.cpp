#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "list_command.h"
#include "support/list_run.h"
#include "support/temp_dir.h"
#include "support/text_list_reader.h"
#include "support/unprivileged.h"
#include "support/xlsx_reader.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// A tree listed twice with every kind of change between the runs, the second run as an
// ordinary user that cannot read one folder.
class CompareCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        top_ = dir_.folder("T");
        fs::permissions(dir_.path(), fs::perms::all);
        out_ = dir_.folder("out");
        fs::permissions(out_, fs::perms::all);
        dir_.file("T/same.txt", "same");
        dir_.file("T/gone.txt", "gone");
        dir_.file("T/grow.txt", "a");
        dir_.file("T/touch.txt", "touch");
        dir_.file("T/old/moved.bin", "moved contents");
        dir_.file("T/dirA/inner.txt", "inner");
        dir_.file("T/locked/hidden.txt", "hidden");
    }

    // The two snapshots, with or without checksums.
    void listTwice(const std::string& columns) {
        oldSnapshot_ = out_ + "/old.sqlite";
        newSnapshot_ = out_ + "/new.sqlite";
        auto run = test::RunList({"-q", "--columns", columns, "-o", oldSnapshot_, top_});
        ASSERT_EQ(run.code, 0) << run.err;
        fs::remove(top_ + "/gone.txt");
        std::ofstream(top_ + "/grow.txt", std::ios::app) << "bc";
        const auto touched = top_ + "/touch.txt";
        fs::last_write_time(touched, fs::last_write_time(touched) + std::chrono::seconds(10));
        fs::rename(top_ + "/old/moved.bin", top_ + "/moved-here.bin");
        fs::rename(top_ + "/dirA", top_ + "/dirB");
        dir_.file("T/new\xff.txt", "brand new");
        fs::permissions(top_ + "/locked", fs::perms::none);
        std::ostringstream out, err;
        int code;
        {
            test::Unprivileged unprivileged;
            code = RunListCommand({"-q", "--columns", columns, "-o", newSnapshot_, top_}, out, err,
                                  false, nullptr);
        }
        fs::permissions(top_ + "/locked", fs::perms::owner_all);
        ASSERT_EQ(code, 1) << err.str();
    }

    // Each change as "Sheet: path" (a move "Moved: old -> new"), whatever the format.
    std::set<std::string> expected() const {
        return {"Added: " + top_ + "/new\xff.txt",
                "Removed: " + top_ + "/gone.txt",
                "Changed: " + top_ + "/grow.txt",
                "Changed: " + top_ + "/touch.txt",
                "Moved: " + top_ + "/old/moved.bin -> " + top_ + "/moved-here.bin",
                "Moved: " + top_ + "/dirA/inner.txt -> " + top_ + "/dirB/inner.txt",
                "Not seen: " + top_ + "/locked/hidden.txt"};
    }

    test::TempDir dir_;
    std::string top_, out_, oldSnapshot_, newSnapshot_;
};

// Each change lands in its sheet and nowhere else, a moved folder's files as moves, the
// unreadable folder's file as not seen; the Summary counts them and the Changed sheet says
// which facts changed. Moves are found by checksum, or without one by inode.
TEST_F(CompareCommand, EachChangeInItsSheetOnly) {
    QUORVANE_SKIP_WITHOUT_READERS();
    listTwice("path,sha256");
    const std::string book = out_ + "/changes.xlsx";
    const auto run = test::RunList({"compare", oldSnapshot_, newSnapshot_, "-o", book});
    EXPECT_EQ(run.code, 1) << run.err;
    const auto read = test::ReadXlsx(book);
    std::vector<std::string> titles;
    std::set<std::string> changes;
    std::map<std::string, std::string> changedFacts;
    for (const auto& sheet : read.sheets) {
        titles.push_back(sheet.title);
        if (sheet.title == "Summary" || sheet.title == "Folders") {
            continue;
        }
        for (int row = 2; row <= sheet.maxRow; ++row) {
            const std::string n = std::to_string(row);
            std::string change = sheet.title + ": " + sheet.cells.at("A" + n).value;
            if (sheet.title == "Moved") {
                change += " -> " + sheet.cells.at("B" + n).value;
            }
            if (sheet.title == "Changed") {
                changedFacts[sheet.cells.at("A" + n).value] = sheet.cells.at("H" + n).value;
            }
            changes.insert(change);
        }
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Summary", "Added", "Removed", "Changed", "Moved",
                                                "Not seen", "Folders"}));
    EXPECT_EQ(read.activeSheet, "Summary");
    // The workbook shows a byte that is no UTF-8 as the replacement character.
    std::set<std::string> want = expected();
    want.erase("Added: " + top_ + "/new\xff.txt");
    want.insert("Added: " + top_ + "/new\xef\xbf\xbd.txt");
    EXPECT_EQ(changes, want);
    EXPECT_EQ(changedFacts[top_ + "/grow.txt"], "size, modified, sha256");
    EXPECT_EQ(changedFacts[top_ + "/touch.txt"], "modified");
    const auto& summary = read.sheets[0].cells;
    for (const auto& [row, count] :
         std::map<int, std::string>{{14, "1"}, {15, "1"}, {16, "2"}, {17, "2"}, {18, "1"}}) {
        EXPECT_EQ(summary.at("B" + std::to_string(row)).value, count) << row;
    }
    // The renamed folder's size moved from one folder to the other.
    const auto& folders = read.sheets[6].cells;
    std::map<std::string, std::string> sizeChange;
    for (int row = 2; row <= read.sheets[6].maxRow; ++row) {
        const std::string n = std::to_string(row);
        sizeChange[folders.at("A" + n).value] = folders.at("D" + n).value;
    }
    EXPECT_EQ(sizeChange[top_ + "/dirA"], "-5");
    EXPECT_EQ(sizeChange[top_ + "/dirB"], "5");
}

TEST_F(CompareCommand, TextRowsWithoutChecksums) {
    QUORVANE_SKIP_WITHOUT_READERS();
    listTwice("name");
    for (const char* format : {"csv", "jsonl"}) {
        const std::string list = out_ + "/changes." + format;
        const auto run = test::RunList({"compare", oldSnapshot_, newSnapshot_, "-o", list});
        EXPECT_EQ(run.code, 1) << run.err;
        const std::map<std::string, std::string> sheetOf = {{"added", "Added"},
                                                            {"removed", "Removed"},
                                                            {"changed", "Changed"},
                                                            {"moved", "Moved"},
                                                            {"not seen", "Not seen"}};
        std::set<std::string> changes;
        for (const auto& row : test::ReadTextList(list, format)) {
            std::string change = sheetOf.at(row.at("change").value) + ": ";
            change += row.at("change").value == "moved"
                          ? row.at("old_path").value + " -> " + row.at("path").value
                          : row.at("path").value;
            changes.insert(change);
        }
        EXPECT_EQ(changes, expected()) << format;
    }
}

// Bad snapshots end the comparison with status 2 and a message naming the file, and write
// nothing, nor over a snapshot; a snapshot compared with itself has no changes, and one
// that was not overwritten still compares.
TEST_F(CompareCommand, BadSnapshotsWriteNothing) {
    listTwice("name");
    const auto patched = [&](const std::string& name, std::size_t at, std::string bytes,
                             std::size_t keep = std::string::npos) {
        std::ifstream in(newSnapshot_, std::ios::binary);
        std::string data(std::istreambuf_iterator<char>(in), {});
        data.replace(at, bytes.size(), bytes);
        data.resize(std::min(keep, data.size()));
        const std::string path = out_ + "/" + name;
        std::ofstream(path, std::ios::binary) << data;
        return path;
    };
    const std::string zero(4, '\0');
    // The database's page size, from its header: the damage is to whole pages past the first.
    std::size_t page = 0;
    {
        std::ifstream in(newSnapshot_, std::ios::binary);
        unsigned char size[2] = {};
        in.seekg(16);
        in.read(reinterpret_cast<char*>(size), 2);
        page = static_cast<std::size_t>(size[0]) << 8 | size[1];
    }
    ASSERT_GE(page, 512u);
    const struct {
        std::string file;
        const char* says;
    } cases[] = {
        {patched("other.sqlite", 68, zero), "not a snapshot of quorvane-list"},
        {patched("newer.sqlite", 60, std::string("\0\0\0\x63", 4)), "newer version"},
        {patched("damaged.sqlite", page, std::string(2 * page, '\xab')), "cannot compare"},
        {patched("truncated.sqlite", 0, "", 3 * page), "cannot compare"},
        {dir_.file("list.csv", "path\r\n/a\r\n"), "not a database"},
        {out_ + "/missing.sqlite", "no such file"},
    };
    for (const auto& c : cases) {
        for (const bool newer : {false, true}) {
            const std::string list = out_ + "/changes.csv";
            const auto run = test::RunList({"compare", newer ? oldSnapshot_ : c.file,
                                            newer ? c.file : oldSnapshot_, "-o", list});
            EXPECT_EQ(run.code, 2) << c.file;
            EXPECT_NE(run.err.find("cannot compare " + c.file), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(list)) << c.file;
        }
    }
    const auto same =
        test::RunList({"compare", newSnapshot_, newSnapshot_, "-o", "-", "--format", "csv"});
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_EQ(same.out,
              "change,path,old_path,old_size,new_size,old_modified,new_modified,"
              "old_sha256,new_sha256,facts\r\n");
    // The output is never one of the snapshots.
    const auto over = test::RunList(
        {"compare", oldSnapshot_, newSnapshot_, "-o", newSnapshot_, "--format", "csv"});
    EXPECT_EQ(over.code, 2);
    EXPECT_NE(over.err.find("will not write over " + newSnapshot_), std::string::npos) << over.err;
    EXPECT_EQ(
        test::RunList({"compare", newSnapshot_, oldSnapshot_, "-o", "-", "--format", "csv"}).code,
        1);
}
#endif

#ifndef _WIN32
// Files the newer run's filters leave out were not seen by it, whether a name, a folder on
// the way, a hidden name or a size leaves them out; nothing changed.
TEST(CompareFilters, WhatTheFiltersLeaveOutIsNotSeen) {
    test::TempDir dir;
    const std::string top = dir.folder("T");
    dir.file("T/a.txt", "a");
    dir.file("T/sub/b.log", "b");
    dir.file("T/skip/c.txt", "c");
    dir.file("T/.hidden/d.txt", "d");
    dir.file("T/big.txt", std::string(2000, 'x'));
    const std::string old = dir.str() + "/old.sqlite";
    const std::string now = dir.str() + "/new.sqlite";
    ASSERT_EQ(test::RunList({"-q", "-o", old, top}).code, 0);
    const auto run = test::RunList({"-q", "--exclude", "*.log", "--exclude", "/skip/",
                                    "--skip-hidden", "--max-size", "1K", "-o", now, top});
    ASSERT_EQ(run.code, 0) << run.err;
    const auto compared = test::RunList({"compare", old, now, "-o", "-", "--format", "csv"});
    EXPECT_EQ(compared.code, 0) << compared.err;
    std::set<std::string> unseen;
    std::istringstream rows(compared.out);
    std::string line;
    std::getline(rows, line);
    while (std::getline(rows, line)) {
        EXPECT_EQ(line.rfind("not seen," + top + "/", 0), 0u) << line;
        EXPECT_NE(line.find("left out by the new run's filters"), std::string::npos) << line;
        const std::string path = line.substr(9, line.find(',', 9) - 9);
        unseen.insert(path.substr(top.size()));
    }
    EXPECT_EQ(unseen,
              (std::set<std::string>{"/sub/b.log", "/skip/c.txt", "/.hidden/d.txt", "/big.txt"}));
}
#endif

// "compare" is the command only as the first argument; "./compare" is a folder to list.
TEST(CompareCommandLine, ACompareFolderIsListed) {
    test::TempDir dir;
    dir.file("compare/a.txt", "1");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const auto run = test::RunList({"-q", "-o", "-", "--format", "csv", "./compare"});
    fs::current_path(before);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("a.txt"), std::string::npos) << run.out;
    const auto usage = test::RunList({"compare", "one.sqlite"});
    EXPECT_EQ(usage.code, 2);
    EXPECT_NE(usage.err.find("compare needs two snapshots"), std::string::npos) << usage.err;
}

}  // namespace
}  // namespace quorvane
