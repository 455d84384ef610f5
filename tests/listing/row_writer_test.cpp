/*
 * Exercises WriteRow, which writes one file's row into a spreadsheet in the columns of the
 * selected layout and sends each refused call to an ErrorTrap. Rig gathers the fakes: a
 * FakeSpreadsheet that logs cells, links and calls into a SpreadsheetLog and refuses any call its
 * predicate picks, a FakeLayout whose selected number is set before each write, and a
 * RecordingReporter behind the trap. Each case builds a fresh Rig, so no log or report carries
 * over. Cases run for both row origins, whose reports name different lines.
 */
#include "listing/row_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "listing/file_facts.h"
#include "listing/listing_run.h"
#include "support/fakes.h"
#include "support/portable.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Cell = test::SpreadsheetLog::Cell;

// One row writer call with the fakes around it.
struct Rig {
    // An empty predicate refuses nothing; otherwise the fake asks it about each call by a text
    // such as "setCell 9 3", row first and column second as the cases below use it. The workbook
    // is added before any write can reach the sheet.
    explicit Rig(std::function<bool(const std::string&)> failWhen = {})
        : sheet(log, 1048576, std::move(failWhen)) {
        sheet.addWorkbook();
    }

    // Sets the layout first, so WriteRow reads it through the fake's isSelected. Returns what
    // WriteRow returns, which is the layout it wrote.
    int write(const std::string& path, int layoutNumber, RowOrigin origin, std::int32_t row = 1) {
        layout.selected = layoutNumber;
        return WriteRow(&sheet, layout, trap, path, row, origin);
    }
    // The cells written, as (column, value).
    std::vector<std::pair<int, CellValue>> cells() const {
        // Keeps only column and value, so cases can compare these alone; rows are checked
        // separately.
        std::vector<std::pair<int, CellValue>> out;
        for (const Cell& c : log.cells) {
            out.emplace_back(c.column, c.value);
        }
        return out;
    }

    // The log is declared before the sheet, and the reporter before the trap, because members are
    // built in declaration order and the sheet and trap are handed these when they are
    // constructed.
    test::SpreadsheetLog log;
    test::FakeSpreadsheet sheet;
    test::FakeLayout layout;
    test::RecordingReporter reporter;
    ErrorTrap trap{reporter, kListingRunLocation};
};

std::pair<int, CellValue> text(int column, const std::string& value) {
    return {column, CellValue(value)};
}

// Layout 1 writes the full path. Layout 2 writes the folder and the name. Layout 3 writes the full
// path with a link to it. Layout 4 writes the folder, the name, the 12-byte size as an int64 and
// the modified time. Layout 0 writes nothing and returns 0. Both origins write alike and report
// nothing.
TEST(WriteRow, FillsTheColumnsOfEachLayout) {
    test::TempDir dir;
    const std::string path = dir.file("Report.xlsx", std::string(12, 'x'));
    const LocalDateTime modified = FileModifiedTime(path);
    using Cells = std::vector<std::pair<int, CellValue>>;
    struct Case {
        int layout;
        Cells cells;
        bool link;
    };
    const Case cases[] = {
        {1, {text(1, path)}, false},
        {2, {text(1, dir.str()), text(2, "Report.xlsx")}, false},
        {3, {text(1, path)}, true},
        {4,
         {text(1, dir.str()),
          text(2, "Report.xlsx"),
          {3, CellValue(std::int64_t{12})},
          {4, CellValue(modified)}},
         false},
        {0, {}, false},
    };
    for (const auto origin : {RowOrigin::ListItem, RowOrigin::FolderFile}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.layout);
            Rig rig;
            // Row 7 rather than the default 1 shows that the row argument reaches every cell and
            // the link.
            EXPECT_EQ(rig.write(path, c.layout, origin, 7), c.layout);
            EXPECT_THAT(rig.cells(), ElementsAreArray(c.cells));
            for (const Cell& cell : rig.log.cells) {
                EXPECT_EQ(cell.row, 7);
            }
            if (c.link) {
                EXPECT_THAT(rig.log.links, ElementsAre(std::make_tuple(1, 7, 1, path)));
            } else {
                EXPECT_THAT(rig.log.links, IsEmpty());
            }
            EXPECT_THAT(rig.reporter.reports, IsEmpty());
        }
    }
}

// Layout 2 splits at the last separator. A root file keeps the separator as its folder, and a
// trailing separator leaves an empty name. A path with no separator gives an empty folder, the
// whole path as the name, and one report.
TEST(WriteRow, SplitsUnusualPaths) {
    struct Case {
        std::string path;
        std::string folder, name;
        std::vector<int> lines;
    };
    const Case cases[] = {
        {"/a.txt", "/", "a.txt", {}},           // a file in the root
        {"/data/gone/", "/data/gone", "", {}},  // a folder item that is gone
        {"/data/Report.xlsx", "/data", "Report.xlsx", {}},
        {"a.txt", "", "a.txt", {150}},  // no separator: the trim fails
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Rig rig;
        rig.write(test::NativePath(c.path), 2, RowOrigin::ListItem);
        EXPECT_THAT(rig.cells(), ElementsAre(text(1, test::NativePath(c.folder)), text(2, c.name)));
        EXPECT_THAT(rig.reporter.lines(), ElementsAreArray(c.lines));
    }
}

// With the file gone, layout 4 still writes the folder, the name and a size of 0, but no time
// cell. The failed time read is the only report; it starts with the quoted path, and its line
// depends on the origin.
TEST(WriteRow, MissingFileGetsSizeZeroAndAReportForItsTime) {
    test::TempDir dir;
    const std::string path = dir.str() + kSeparator + "vanished.txt";
    for (const auto& [origin, line] :
         {std::pair{RowOrigin::ListItem, 176}, std::pair{RowOrigin::FolderFile, 234}}) {
        Rig rig;
        rig.write(path, 4, origin);
        EXPECT_THAT(rig.cells(), ElementsAre(text(1, dir.str()), text(2, "vanished.txt"),
                                             std::pair{3, CellValue(std::int64_t{0})}));
        EXPECT_THAT(rig.reporter.lines(), ElementsAre(line));
        EXPECT_THAT(rig.reporter.reports.at(0),
                    ::testing::StartsWith("File not found: \"" + path + "\"\r\n"));
    }
}

// For each column call of each layout, one refused call gives exactly one report at its own line.
// The calls logged match a healthy run's, so no later call is skipped.
TEST(WriteRow, EachRefusedCallIsReportedWithItsLineAndTheRestIsWritten) {
    struct Case {
        int layout;
        std::string failing;
        int listItemLine, folderFileLine;
    };
    const Case cases[] = {
        {1, "setCell 1 1", 142, 200}, {2, "setCell 1 1", 152, 210}, {2, "setCell 1 2", 154, 212},
        {3, "setCell 1 1", 158, 216}, {3, "link 1 1", 160, 218},    {4, "setCell 1 1", 170, 228},
        {4, "setCell 1 2", 172, 230}, {4, "setCell 1 3", 174, 232}, {4, "setCell 1 4", 176, 234},
    };
    test::TempDir dir;
    const std::string path = dir.file("a.txt");
    for (const auto& c : cases) {
        for (const auto origin : {RowOrigin::ListItem, RowOrigin::FolderFile}) {
            SCOPED_TRACE(c.failing + " in layout " + std::to_string(c.layout));
            // The healthy run, with the same file and layout, gives the call sequence to compare
            // against.
            Rig healthy;
            healthy.write(path, c.layout, origin);
            Rig rig([&](const std::string& call) { return call == c.failing; });
            rig.write(path, c.layout, origin);
            const int line = origin == RowOrigin::ListItem ? c.listItemLine : c.folderFileLine;
            EXPECT_THAT(rig.reporter.lines(), ElementsAre(line));
            EXPECT_EQ(rig.log.calls, healthy.log.calls);
        }
    }
}

// The report is the refused call, then CR LF, then the location ending in the line, then two CRs,
// then a fixed request.
TEST(WriteRow, ReportTextIsExact) {
    Rig rig([](const std::string& call) { return call == "setCell 9 3"; });
    test::TempDir dir;
    rig.write(dir.file("a.txt"), 4, RowOrigin::FolderFile, 9);
    EXPECT_THAT(rig.reporter.reports,
                ElementsAre("Refused: setCell 9 3\r\n"
                            "in Quorvane2021/08/31.Form1.PushButton1_Click at line 232\r\r"
                            "Please email screenshot of this message to "
                            "support@tellwyn.example"));
}

// Option buttons whose value cannot be read.
class BrokenLayout : public LayoutChoice {
  public:
    explicit BrokenLayout(int broken) : broken_(broken) {}
    // Throws only for the option chosen as broken and answers false for every other, so only that
    // option can become the layout.
    bool isSelected(int option) override {
        if (option == broken_) {
            throw Failure(errnum::kAutomation, "Option unreadable");
        }
        return false;
    }

  private:
    int broken_;
};

// When reading an option throws, WriteRow takes that option as the layout and returns its number.
// It reports the failed read at a line set by option and origin, and still writes cells.
TEST(WriteRow, UnreadableOptionCountsAsSelected) {
    const std::pair<int, int> testLines[] = {{140, 198}, {144, 202}, {156, 214}, {162, 220}};
    for (int option = 1; option <= 4; ++option) {
        for (const auto origin : {RowOrigin::ListItem, RowOrigin::FolderFile}) {
            SCOPED_TRACE(option);
            Rig rig;
            BrokenLayout layout(option);
            EXPECT_EQ(WriteRow(&rig.sheet, layout, rig.trap, "/data/a.txt", 1, origin), option);
            // The table is indexed by option minus one; each pair holds the list-item line and the
            // folder-file line.
            const auto [listItemLine, folderFileLine] = testLines[option - 1];
            EXPECT_EQ(rig.reporter.lines().at(0),
                      origin == RowOrigin::ListItem ? listItemLine : folderFileLine);
            EXPECT_FALSE(rig.log.cells.empty());
        }
    }
}

}  // namespace
}  // namespace quorvane
