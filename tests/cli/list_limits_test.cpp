// Limits a long session or a big tree reaches: full sheets (rows, links, the report's rows)
// and the slots that keep track of files being written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "list_command.h"
#include "listing/object_factory.h"
#include "listing/workbook_rows.h"
#include "platform/failure.h"
#include "platform/real_file_system.h"
#include "platform/spreadsheet_launcher.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"
#include "workbook/xlsx_workbook.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

// A real workbook whose sheets take `rows` rows and `links` links, and refuse one more as a
// sheet at the real limits does, so that a few files reach both.
class SmallSheets : public XlsxWorkbook {
  public:
    SmallSheets(const std::string& path, std::int32_t rows, std::int32_t links)
        : XlsxWorkbook(Options{path, nullptr}), rows_(rows), links_(links) {}
    std::int32_t sheetRowCount() override { return rows_; }
    std::int32_t sheetLinkCount() override { return links_; }
    void setCell(std::int32_t row, int column, const CellValue& value) override {
        if (row > rows_) {
            throw Failure(errnum::kAutomation, "row " + std::to_string(row) + " is past the sheet");
        }
        XlsxWorkbook::setCell(row, column, value);
    }
    void addHyperlink(std::int32_t row, int column, const std::string& path) override {
        if (linksOnSheet_ >= links_) {
            throw Failure(errnum::kAutomation, "the sheet holds no more links");
        }
        XlsxWorkbook::addHyperlink(row, column, path);
        ++linksOnSheet_;
    }
    void addNamedSheet(const std::string& name) override {
        XlsxWorkbook::addNamedSheet(name);
        linksOnSheet_ = 0;
    }

  private:
    std::int32_t rows_;
    std::int32_t links_;
    std::int32_t linksOnSheet_ = 0;
};

// "title rows links" for each sheet as openpyxl reads it.
std::vector<std::string> sheetShapes(const test::ReadWorkbook& book) {
    std::vector<std::string> shapes;
    for (const auto& sheet : book.sheets) {
        int links = 0;
        for (const auto& [ref, cell] : sheet.cells) {
            links += cell.link.empty() ? 0 : 1;
        }
        shapes.push_back(sheet.title + " " + std::to_string(sheet.maxRow) + " " +
                         std::to_string(links));
    }
    return shapes;
}

// A sheet filled to its last row or link gives way to the next: exactly full leaves no empty
// sheet, one file more starts a new one, and no row is lost or reported as failed.
TEST(SheetLimits, FullSheetGivesWayWithoutLosingARow) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const std::string output = dir.str() + "/list.xlsx";
    struct Case {
        std::vector<std::string> args;
        int files;
        std::int32_t rows, links;
        std::vector<std::string> sheets;  // "title rows links"
    };
    const Case cases[] = {
        // A header row, then files.
        {{"--columns", "name"}, 11, 12, 100, {"Sheet1 12 0"}},
        {{"--columns", "name"}, 12, 12, 100, {"Sheet1 12 0", "Sheet2 2 0"}},
        {{"--columns", "name"}, 22, 12, 100, {"Sheet1 12 0", "Sheet2 12 0"}},
        // A layout writes no header; with the report it is the column listing's.
        {{"--layout", "1", "--report"}, 12, 12, 100, {"Sheet1 12 0", "Report 11 0"}},
        {{"--layout", "1", "--report"}, 13, 12, 100, {"Sheet1 12 0", "Sheet2 1 0", "Report 11 0"}},
        // Links fill a sheet before its rows do.
        {{"--link"}, 4, 12, 4, {"Sheet1 4 4"}},
        {{"--link"}, 5, 12, 4, {"Sheet1 4 4", "Sheet2 1 1"}},
        {{"--link"}, 9, 12, 4, {"Sheet1 4 4", "Sheet2 4 4", "Sheet3 1 1"}},
        {{"--columns", "path,name", "--link"}, 4, 12, 4, {"Sheet1 5 4"}},
        {{"--columns", "path,name", "--link"}, 5, 12, 4, {"Sheet1 5 4", "Sheet2 2 1"}},
        // Whichever comes first.
        {{"--link", "--columns", "name,path"}, 5, 4, 4, {"Sheet1 4 3", "Sheet2 3 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args) + " " + std::to_string(c.files) + " files");
        const std::string top = dir.folder("n" + std::to_string(c.files));
        // Name to path; the name alone is also how a "name" column shows it.
        std::map<std::string, std::string> files;
        for (int i = 0; i < c.files; ++i) {
            const std::string name = "f" + std::to_string(i);
            files[name] = dir.file("n" + std::to_string(c.files) + "/" + name);
        }
        ObjectFactory factory;
        factory.registerSpreadsheet(kSpreadsheetClass, [&] {
            return std::make_unique<SmallSheets>(output, c.rows, c.links);
        });
        factory.registerFileSystem(kFileSystemClass,
                                   [] { return std::make_unique<RealFileSystem>(); });
        std::vector<std::string> args = {"-q", "-o", output};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(top);
        std::ostringstream out, err;
        EXPECT_EQ(RunListCommand(args, out, err, false, &factory), 0);
        EXPECT_EQ(err.str(), "");
        const auto book = test::ReadXlsx(output);
        EXPECT_THAT(sheetShapes(book), ElementsAreArray(c.sheets));
        // Every file once, a link where one was asked for.
        const bool linked = std::count(c.args.begin(), c.args.end(), "--link") > 0;
        const bool byName = std::count(c.args.begin(), c.args.end(), "name") > 0;
        std::multiset<std::string> listed;
        for (const auto& sheet : book.sheets) {
            if (sheet.title.rfind("Report", 0) == 0) {
                continue;
            }
            for (const auto& [ref, cell] : sheet.cells) {
                const std::string name = cell.value.substr(cell.value.find_last_of("/\\") + 1);
                if (!files.count(name)) {
                    continue;  // the header
                }
                if (cell.value == files.at(name)) {
                    EXPECT_EQ(cell.link.empty(), !linked) << ref;
                    listed.insert(name);
                } else if (byName && cell.value == name) {
                    listed.insert(name);
                }
            }
        }
        std::multiset<std::string> all;
        for (const auto& [name, path] : files) {
            all.insert(name);
        }
        EXPECT_EQ(listed, all);
    }
}

// The report's rows of what was left out go on to "Report 2" when its sheet is full.
TEST(SheetLimits, FullReportSheetGivesWayWithoutLosingARow) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const std::string output = dir.str() + "/list.xlsx";
    // Ten lines of facts, a blank one and the header: a sheet of 15 rows then holds three
    // omissions.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {3, {"Sheet1 1 0", "Report 15 0"}},
        {4, {"Sheet1 1 0", "Report 15 0", "Report 2 1 0"}},
        {18, {"Sheet1 1 0", "Report 15 0", "Report 2 15 0"}},
        {19, {"Sheet1 1 0", "Report 15 0", "Report 2 15 0", "Report 3 1 0"}},
    };
    for (const auto& [count, sheets] : cases) {
        SCOPED_TRACE(count);
        ObjectFactory factory;
        factory.registerSpreadsheet(kSpreadsheetClass,
                                    [&] { return std::make_unique<SmallSheets>(output, 15, 100); });
        WorkbookRows rows(factory, ColumnChoice{{Column::kPath}, false, false}, true);
        rows.start();
        FileRow row;
        row.path = "/listed/file";
        row.nameStart = 8;
        rows.write(row);
        RunReport report;
        report.commandLine = "quorvane-list --report /listed";
        report.listed = {"/listed"};
        report.files = 1;
        for (int i = 0; i < count; ++i) {
            report.omissions.push_back(
                {Omission::Kind::kFolder, "/listed/gone" + std::to_string(i), "No such file"});
        }
        ASSERT_NO_THROW(rows.finish(report));
        const auto book = test::ReadXlsx(output);
        EXPECT_THAT(sheetShapes(book), ElementsAreArray(sheets));
        // Every omission once, in order.
        std::vector<std::string> paths;
        for (const auto& sheet : book.sheets) {
            if (sheet.title.rfind("Report", 0) != 0) {
                continue;
            }
            for (int r = 1; r <= sheet.maxRow; ++r) {
                const auto cell = sheet.cells.find("A" + std::to_string(r));
                if (cell != sheet.cells.end() && cell->second.value.rfind("/listed/gone", 0) == 0) {
                    paths.push_back(cell->second.value);
                }
            }
        }
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i) {
            expected.push_back("/listed/gone" + std::to_string(i));
        }
        EXPECT_EQ(paths, expected);
    }
}

class CountingLauncher : public SpreadsheetLauncher {
  public:
    int opened = 0;
    void openWorkbook(const std::string&) override { ++opened; }
};

// Files being written take a slot each, for removal should the program end at once; a
// finished one gives its slot back, so a window that stays open writes any number of lists.
TEST(WorkingFileSlots, MoreListsThanSlotsAreEachWritten) {
    constexpr int kLists = 70;  // more than the slots
    test::TempDir dir;
    const std::string temp = dir.folder("temp");
#ifdef _WIN32
    test::ScopedEnv tmpdir("TMP", temp);
#else
    test::ScopedEnv tmpdir("TMPDIR", temp);
#endif
    CountingLauncher launcher;
    for (int i = 0; i < kLists; ++i) {
        SCOPED_TRACE(i);
        // Saved to a file, and shown from the temporary folder.
        const std::string saved = dir.str() + "/book" + std::to_string(i) + ".xlsx";
        XlsxWorkbook toFile({saved, nullptr});
        XlsxWorkbook shown({"", &launcher});
        for (XlsxWorkbook* book : {&toFile, &shown}) {
            ASSERT_NO_THROW(book->addWorkbook());
            book->setCell(1, 1, std::string("list ") + std::to_string(i));
            ASSERT_NO_THROW(book->setVisible(true));
        }
        EXPECT_TRUE(fs::exists(saved));
        // A text list, through the command line.
        std::ostringstream out, err;
        ASSERT_EQ(
            RunListCommand({"-q", "-o", dir.str() + "/list.csv", saved}, out, err, false, nullptr),
            0)
            << err.str();
    }
    EXPECT_EQ(launcher.opened, kLists);
    EXPECT_EQ(test::NamesIn(temp).size(), static_cast<std::size_t>(kLists));
    const std::string list = test::FileContent(dir.str() + "/list.csv");
    EXPECT_THAT(list, ::testing::StartsWith("path\r\n"));
    EXPECT_THAT(list, ::testing::EndsWith("book" + std::to_string(kLists - 1) + ".xlsx\r\n"));
    QUORVANE_SKIP_WITHOUT_READERS();
    EXPECT_EQ(test::ReadXlsx(dir.str() + "/book" + std::to_string(kLists - 1) + ".xlsx")
                  .sheets.at(0)
                  .cells.at("A1")
                  .value,
              "list " + std::to_string(kLists - 1));
}

}  // namespace
}  // namespace quorvane
