#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "list_command.h"
#include "listing/listing_run.h"
#include "listing/object_factory.h"
#include "platform/real_file_system.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"
#include "workbook/xlsx_workbook.h"

namespace quorvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// A real workbook whose sheets are full after `rows` rows, so that a few files split it.
class SmallSheets : public XlsxWorkbook {
  public:
    SmallSheets(const std::string& path, std::int32_t rows)
        : XlsxWorkbook(Options{path, nullptr}), rows_(rows) {}
    std::int32_t sheetRowCount() override { return rows_; }

  private:
    std::int32_t rows_;
};

// Each sheet of a workbook as the file has it: "name selected|- first cell", and which
// sheet opens first, read from the package's XML.
std::vector<std::string> sheetsOf(const std::string& path) {
    const char* script = R"py(
import re, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
book = z.read("xl/workbook.xml").decode()
active = re.search(r'activeTab="(\d+)"', book)
print("active", active.group(1) if active else "0")
for n, name in enumerate(re.findall(r'<sheet name="([^"]*)"', book), 1):
    xml = z.read("xl/worksheets/sheet%d.xml" % n).decode()
    first = re.search(r'<c r="A1"[^>]*>(?:<is>)?<t[^>]*>([^<]*)<', xml)
    print(name, "selected" if 'tabSelected="1"' in xml else "-", first.group(1) if first else "")
)py";
    const auto result = test::RunCommand({QUORVANE_PYTHON, "-c", script, path});
    EXPECT_EQ(result.exitCode, 0) << result.out;
    std::vector<std::string> lines;
    std::istringstream in(result.out);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A full sheet gives way to the next inside a folder; one sheet only is selected, the one
// the workbook opens on: the first for the command line, the last list sheet for the
// window's run.
TEST(ListSheets, SplitWorkbookOpensOnOneSelectedSheet) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const std::string top = dir.folder("L");
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        dir.file(std::string("L/") + name);
    }
    const std::string output = dir.str() + "/list.xlsx";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> sheets;
    };
    const Case cases[] = {
        // Two rows below the header on each sheet.
        {{"--columns", "name"},
         {"active 0", "Sheet1 selected name", "Sheet2 - name", "Sheet3 - name"}},
        {{"--columns", "name", "--report"},
         {"active 0", "Sheet1 selected name", "Sheet2 - name", "Sheet3 - name",
          "Report - Command"}},
        // A layout is a preset of the column listing's columns.
        {{"--layout", "1"}, {"active 0", "Sheet1 selected", "Sheet2 -"}},
        {{"--layout", "1", "--report"},
         {"active 0", "Sheet1 selected", "Sheet2 -", "Report - Command"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        ObjectFactory factory;
        factory.registerSpreadsheet(kSpreadsheetClass,
                                    [&] { return std::make_unique<SmallSheets>(output, 3); });
        factory.registerFileSystem(kFileSystemClass,
                                   [] { return std::make_unique<RealFileSystem>(); });
        std::vector<std::string> args = {"-q", "-o", output};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(top);
        std::ostringstream out, err;
        ASSERT_EQ(RunListCommand(args, out, err, false, &factory), 0) << err.str();
        std::vector<std::string> sheets = sheetsOf(output);
        // The layout's first cells are paths, in the order the folder gives them.
        for (std::string& sheet : sheets) {
            if (sheet.find(top) != std::string::npos) {
                sheet.erase(sheet.find(' ', sheet.find(' ') + 1));
            }
        }
        EXPECT_THAT(sheets, ElementsAreArray(c.sheets));
    }

    ObjectFactory factory;
    factory.registerSpreadsheet(kSpreadsheetClass,
                                [&] { return std::make_unique<SmallSheets>(output, 3); });
    factory.registerFileSystem(kFileSystemClass, [] { return std::make_unique<RealFileSystem>(); });
    test::FakeFolderList list;
    list.items = {top + "/"};
    test::FakeLayout layout;
    test::FakeProgress progress;
    test::FakePointer pointer;
    test::FakeEvents events;
    test::FakeDialogs dialogs;
    test::RecordingReporter reporter;
    RunListing({list, layout, progress, pointer, events, dialogs, reporter, factory});
    ASSERT_TRUE(reporter.reports.empty());
    std::vector<std::string> sheets = sheetsOf(output);
    for (std::string& sheet : sheets) {
        if (sheet.find(top) != std::string::npos) {
            sheet.erase(sheet.find(' ', sheet.find(' ') + 1));
        }
    }
    EXPECT_THAT(sheets, ElementsAre("active 1", "Sheet1 -", "Sheet2 selected"));
}

}  // namespace
}  // namespace quorvane
