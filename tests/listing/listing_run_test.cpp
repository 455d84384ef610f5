/*
 * Drives RunListing from start to finish against a temporary folder tree. Fakes take the place of
 * the folder list, layout buttons, progress bar, pointer, event pump, dialogs, error reporter and
 * spreadsheet. Each test sets the fixture's fields first; run() then registers a fake spreadsheet
 * that reads the row limit and the refusal rule and records into the shared log. With canCreate
 * false the class is left unregistered. Tests read back cells, calls, reports and dialogs in the
 * order the run produced them.
 */
#include "listing/listing_run.h"

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "listing/file_facts.h"
#include "platform/paths.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class ListingRun : public ::testing::Test {
  protected:
    // Runs with the fakes; `choice` stands in for the layout buttons when given.
    void run(LayoutChoice* choice = nullptr) {
        ObjectFactory factory;
        // Left unregistered, the factory cannot create the spreadsheet, which the test for a
        // missing spreadsheet relies on.
        if (canCreate) {
            // Captures this, so the fake sees sheetRows and failWhen as set when the run creates
            // it, and records into the fixture's log.
            factory.registerSpreadsheet(kSpreadsheetClass, [this] {
                return std::make_unique<test::FakeSpreadsheet>(log, sheetRows, failWhen);
            });
        }
        // The fixture's FakeLayout is used unless one is passed; tests may change its selection
        // during the run through events.onYield.
        RunListing({list, choice ? *choice : layout, progress, pointer, events, dialogs, reporter,
                    factory});
    }

    // Column A of every row written, in the order written.
    std::vector<std::string> columnA() const {
        std::vector<std::string> texts;
        for (const auto& c : log.cells) {
            // Column 1 is A; std::get throws should an A cell ever hold something other than a
            // string.
            if (c.column == 1) {
                texts.push_back(std::get<std::string>(c.value));
            }
        }
        return texts;
    }
    // (sheet, row) of every column A cell.
    std::vector<std::pair<int, int>> placesOfA() const {
        std::vector<std::pair<int, int>> places;
        for (const auto& c : log.cells) {
            if (c.column == 1) {
                places.emplace_back(c.sheet, c.row);
            }
        }
        return places;
    }
    // Folder items in the list end in the native separator; single files are given without one.
    std::string folderItem(const std::string& path) const { return path + kSeparator; }
    std::string inFolder(const std::string& folder, const std::string& name) const {
        return folder + kSeparator + name;
    }

    test::TempDir dir;
    test::FakeFolderList list;
    test::FakeLayout layout;
    test::FakeProgress progress;
    test::FakePointer pointer;
    test::FakeEvents events;
    test::FakeDialogs dialogs;
    test::RecordingReporter reporter;
    test::SpreadsheetLog log;
    bool canCreate = true;
    // Large enough that only tests which lower it ever see a sheet fill.
    std::int32_t sheetRows = 1048576;
    // When set, decides from a call's text, such as "setCell 3 3" or "addSheet", whether the fake
    // refuses that call.
    std::function<bool(const std::string&)> failWhen;
};

TEST_F(ListingRun, EmptyListStartsNothing) {
    // With nothing listed the run stops at the dialog: no workbook is created, the pointer never
    // changes and progress is never set.
    run();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "No folders added.");
    EXPECT_EQ(dialogs.shown[0].style, mb::kOkOnly);
    EXPECT_EQ(dialogs.shown[0].title, "");
    EXPECT_EQ(log.created, 0);
    EXPECT_THAT(pointer.history, IsEmpty());
    EXPECT_THAT(progress.values, IsEmpty());
}

TEST_F(ListingRun, WritesEveryFileFromRowOneAndShowsTheWorkbook) {
    const std::string folder = dir.folder("data");
    // Names starting with "~" are left out of a folder's rows while hidden names stay;
    // "~single.txt" below is still written, so the rule holds only for files found inside a
    // folder.
    for (const char* name : {"a.txt", ".hidden", "~$lock.docx", "b c.txt", "~tmp"}) {
        dir.file(std::string("data/") + name);
    }
    // The subfolder and its file give no rows, because a folder item lists only its own files.
    dir.folder("data/sub");
    dir.file("data/sub/below.txt");
    const std::string single = dir.file("~single.txt");
    const std::string empty = dir.folder("empty");
    list.items = {folderItem(folder), folderItem(empty), single};

    run();

    std::vector<std::string> expected;
    for (const auto& name : GetFolderFiles(folder, "*.*")) {
        if (name[0] != '~') {
            expected.push_back(inFolder(folder, name));
        }
    }
    expected.push_back(single);
    EXPECT_THAT(columnA(), ElementsAreArray(expected));
    // Four rows on sheet 1: a.txt, .hidden and "b c.txt" from the folder, then the single file;
    // the empty folder adds none.
    EXPECT_THAT(placesOfA(),
                ElementsAre(std::pair{1, 1}, std::pair{1, 2}, std::pair{1, 3}, std::pair{1, 4}));
    EXPECT_THAT(reporter.reports, IsEmpty());

    EXPECT_EQ(log.created, 1);
    EXPECT_EQ(log.released, 1);
    EXPECT_TRUE(log.visible);
    // The run opens by adding a workbook and asking its row count, and ends by fitting columns A
    // to D before making it visible.
    const std::vector<std::string> start(log.calls.begin(), log.calls.begin() + 2);
    EXPECT_THAT(start, ElementsAre("addWorkbook", "rowCount"));
    const std::vector<std::string> end(log.calls.end() - 5, log.calls.end());
    EXPECT_THAT(end,
                ElementsAre("autoFit A:A", "autoFit B:B", "autoFit C:C", "autoFit D:D", "visible"));
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, "Done.");
    EXPECT_EQ(dialogs.shown[0].style, mb::kOkOnly);
    // The hourglass is shown while working and the default pointer is restored afterwards.
    EXPECT_EQ(pointer.history.front(), pointer::kHourglass);
    EXPECT_EQ(pointer.history.back(), pointer::kDefault);
    EXPECT_EQ(pointer.state, pointer::kDefault);
}

TEST_F(ListingRun, GoneOrUnreadableItemIsNamedOnceWithoutARowAndRepeatedFolderIsWrittenTwice) {
    const std::string folder = dir.folder("data");
    dir.file("data/a.txt");
    dir.file("data/b.txt");
    const std::string gone = folderItem(dir.str() + "/gone");
    const std::string goneFile = dir.str() + "/gone.txt";
    const std::string single = dir.file("single.txt");
    // Gone while the run works on the first item. Windows refuses while the read-ahead has
    // the folder open; the next yield tries again.
    const std::string goneDuring = dir.folder("during");
    // Errors are ignored so that a refused removal just waits for the next yield; once the folder
    // is gone, its item is reported like any other missing one.
    events.onYield = [&] {
        std::error_code ec;
        fs::remove(goneDuring, ec);
    };
    list.items = {folderItem(folder),      gone,   goneFile,          folderItem(goneDuring),
                  single /* unreadable */, single, folderItem(folder)};
    // The fake fails reading one of the two single entries, so the file is written once; its
    // report comes after those of the three missing items.
    list.unreadable = 5;

    run();

    const auto names = GetFolderFiles(folder, "*.*");
    const std::vector<std::string> once = {inFolder(folder, names[0]), inFolder(folder, names[1])};
    // Repeats are not merged: the folder listed twice gives its two rows twice, in list order.
    EXPECT_THAT(columnA(), ElementsAre(once[0], once[1], single, once[0], once[1]));
    // The three missing items, whether folder, file or removed during the run, are reported at one
    // place and the unreadable item at another.
    EXPECT_THAT(reporter.lines(), ElementsAre(132, 132, 132, 124));
    ASSERT_EQ(reporter.reports.size(), 4u);
    EXPECT_THAT(reporter.reports[3], ::testing::StartsWith("Item unreadable\r\n"));
    EXPECT_THAT(reporter.reports[0], ::testing::StartsWith("File not found: \"" + gone + "\"\r\n"));
    EXPECT_THAT(reporter.reports[1],
                ::testing::StartsWith("File not found: \"" + goneFile + "\"\r\n"));
    EXPECT_THAT(reporter.reports[2],
                ::testing::StartsWith("File not found: \"" + folderItem(goneDuring) + "\"\r\n"));
}

TEST_F(ListingRun, ProgressFollowsTheItems) {
    for (const char* name : {"a", "b", "c"}) {
        list.items.push_back(dir.file(name));
    }
    run();
    // One value per item, 100·i/3 after item i, then a reset to 0 with the bar's own text
    // restored.
    ASSERT_EQ(progress.values.size(), 4u);
    EXPECT_DOUBLE_EQ(progress.values[0], 100.0 / 3);
    EXPECT_DOUBLE_EQ(progress.values[1], 200.0 / 3);
    EXPECT_DOUBLE_EQ(progress.values[2], 100.0);
    EXPECT_EQ(progress.values[3], 0.0);
    EXPECT_THAT(progress.texts,
                ElementsAre("Processing: " + list.items[0], "Processing: " + list.items[1],
                            "Processing: " + list.items[2], "Progress Bar"));
}

TEST_F(ListingRun, FullSheetGivesWayToANewOneWithoutLosingARow) {
    // Five rows per sheet, so the cases below cross sheet boundaries inside and between folders.
    sheetRows = 5;
    struct Case {
        std::vector<int> filesPerFolder;
        std::vector<int> rowsPerSheet;
    };
    // {5} and {0, 5, 0, 5} show that a new sheet opens only when a row needs it, never merely
    // because a sheet became full; {12} splits 5, 5, 2.
    const Case cases[] = {
        {{5}, {5}},          {{5, 1}, {5, 1}},
        {{4, 1, 1}, {5, 1}}, {{3, 3}, {5, 1}},  // the sheet fills inside the second folder
        {{12}, {5, 5, 2}},   {{0, 5, 0, 5}, {5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.filesPerFolder));
        test::TempDir tree;
        list.items.clear();
        // Resets the shared log so each case counts only its own sheets and calls.
        log = {};
        for (std::size_t f = 0; f < c.filesPerFolder.size(); ++f) {
            const std::string folder = tree.folder("f" + std::to_string(f));
            for (int i = 0; i < c.filesPerFolder[f]; ++i) {
                tree.file("f" + std::to_string(f) + "/" + std::to_string(i));
            }
            list.items.push_back(folderItem(folder));
        }
        run();

        std::vector<std::pair<int, int>> expected;
        for (std::size_t s = 0; s < c.rowsPerSheet.size(); ++s) {
            for (int row = 1; row <= c.rowsPerSheet[s]; ++row) {
                expected.emplace_back(static_cast<int>(s + 1), row);
            }
        }
        EXPECT_THAT(placesOfA(), ElementsAreArray(expected));
        EXPECT_EQ(log.sheets, static_cast<int>(c.rowsPerSheet.size()));
        EXPECT_THAT(reporter.reports, IsEmpty());
        // The full sheet is fitted before the next one starts.
        for (auto it = log.calls.begin(); it != log.calls.end(); ++it) {
            // Expects the A fit four calls before each addSheet and the D fit just before it, so
            // the four column fits come last on the full sheet.
            if (*it == "addSheet") {
                EXPECT_EQ(*(it - 4), "autoFit A:A");
                EXPECT_EQ(*(it - 1), "autoFit D:D");
            }
        }
    }
}

TEST_F(ListingRun, LinkLayoutStartsANewSheetAtTheLinkLimit) {
    const std::string file = dir.file("a.txt");
    // One more item than the link limit, so the last item is the first that cannot fit on a sheet
    // holding links.
    list.items.assign(kMaxHyperlinksPerSheet + 1, file);
    for (const int chosen : {1, 3}) {
        SCOPED_TRACE(chosen);
        log = {};
        layout.selected = chosen;
        run();
        EXPECT_EQ(log.cells.size(), list.items.size());
        const auto& last = log.cells.back();
        // Layout 3 writes links, so the extra item moves to row 1 of sheet 2; layout 1 writes none
        // and keeps every row on sheet 1.
        EXPECT_EQ(std::pair(last.sheet, last.row),
                  chosen == 3 ? std::pair(2, 1) : std::pair(1, kMaxHyperlinksPerSheet + 1));
        EXPECT_EQ(log.links.size(), chosen == 3 ? list.items.size() : 0u);
    }
}

TEST_F(ListingRun, EachRefusedCellIsReportedAndTheRunGoesOn) {
    const std::string folder = dir.folder("data");
    dir.file("data/a.txt");
    dir.file("data/b.txt");
    const std::string single = dir.file("single.txt");
    list.items = {folderItem(folder), single};
    // Layout 4 writes four cells per row and failWhen refuses each row's column-3 cell, leaving
    // three logged cells for each of the three rows.
    layout.selected = 4;
    failWhen = [](const std::string& call) {
        return call.rfind("setCell", 0) == 0 && call.back() == '3';  // every size cell
    };

    run();

    EXPECT_THAT(reporter.lines(), ElementsAre(232, 232, 174));
    // A report names the refused call and where it was refused, and ends with a request for a
    // screenshot.
    EXPECT_EQ(reporter.reports[2],
              "Refused: setCell 3 3\r\n"
              "in Quorvane2021/08/31.Form1.PushButton1_Click at line 174\r\r"
              "Please email screenshot of this message to support@tellwyn.example");
    // Rows still advance, and the other cells of each row are written.
    EXPECT_THAT(placesOfA(), ElementsAre(std::pair{1, 1}, std::pair{1, 2}, std::pair{1, 3}));
    EXPECT_EQ(log.cells.size(), 3u * 3u);
    EXPECT_EQ(dialogs.shown.back().text, "Done.");
    EXPECT_TRUE(log.visible);
}

TEST_F(ListingRun, WithoutASpreadsheetEveryStepIsReported) {
    // With no spreadsheet object, every step that would use it is reported in turn, yet the run
    // still ends with its dialog, bar text and pointer restored.
    canCreate = false;
    list.items = {dir.file("single.txt")};
    run();
    EXPECT_THAT(reporter.lines(), ElementsAre(110, 112, 114, 142, 260, 262, 264, 266, 268));
    EXPECT_EQ(reporter.reports[0].substr(0, reporter.reports[0].find("\r\n")),
              "Cannot create an object of class \"Excel.Application\"");
    EXPECT_EQ(dialogs.shown.back().text, "Done.");
    EXPECT_EQ(progress.texts.back(), "Progress Bar");
    EXPECT_EQ(pointer.state, pointer::kDefault);
}

TEST_F(ListingRun, RefusedSheetAndEndStepsAreReportedAtTheirLines) {
    // One row per sheet, so the second file needs a new sheet, and the full sheet is fitted before
    // it.
    sheetRows = 1;
    list.items = {dir.file("single.txt"), dir.file("second.txt")};
    // Refuses the workbook, one column fit, the new sheet and showing it; each refusal is reported
    // where it happens, and the spreadsheet is still released exactly once.
    failWhen = [](const std::string& call) {
        return call == "addWorkbook" || call == "autoFit C:C" || call == "addSheet" ||
               call == "visible";
    };
    run();
    // The full sheet is fitted (C:C at 250) before the new one (256); all are fitted at the end.
    EXPECT_THAT(reporter.lines(), ElementsAre(112, 250, 256, 264, 268));
    EXPECT_EQ(dialogs.shown.back().text, "Done.");
    EXPECT_EQ(log.released, 1);
}

// Option buttons whose value cannot be read.
class UnreadableLayout : public LayoutChoice {
  public:
    // Every query throws, so no layout can be read at all.
    bool isSelected(int) override { throw Failure(errnum::kAutomation, "Option unreadable"); }
};

TEST_F(ListingRun, UnreadableLayoutIsReportedOncePerRow) {
    const std::string folder = dir.folder("data");
    dir.file("data/a.txt");
    dir.file("data/b.txt");
    list.items = {folderItem(folder), dir.file("single.txt")};
    UnreadableLayout unreadable;
    run(&unreadable);

    // A failed test counts as passed: the first layout is written. The same failure at the
    // same line is reported once.
    EXPECT_THAT(reporter.lines(), ElementsAre(198, 140));
    // The second row's identical failure is counted as a repeat instead of being reported again.
    EXPECT_THAT(reporter.repeats, ElementsAre("198: 1"));
    // Three cells, one per file in the first layout: the folder's two files and the single file.
    EXPECT_EQ(log.cells.size(), 3u);
    EXPECT_EQ(dialogs.shown.back().text, "Done.");
}

TEST_F(ListingRun, FolderWhoseListingFailsGetsNoRows) {
    QUORVANE_SKIP_WITHOUT_PERMISSIONS();
    const std::string good = dir.folder("good");
    dir.file("good/a.txt");
    const std::string locked = dir.folder("locked");
    dir.file("locked/secret.txt");
    // Everyone may pass through and read the others, whatever the umask; nobody may read
    // the locked folder.
    using fs::perms;
    const perms pass = perms::owner_exec | perms::group_exec | perms::others_exec;
    const perms read = perms::owner_read | perms::group_read | perms::others_read;
    fs::permissions(dir.path(), pass | read | perms::owner_write);
    fs::permissions(good, pass | read | perms::owner_write);
    // The locked folder keeps execute but loses read, so it can be entered but not listed.
    fs::permissions(locked, pass | perms::owner_write);
    list.items = {folderItem(good), folderItem(locked), folderItem(good)};
    {
        test::Unprivileged unprivileged;
        run();
    }
    const std::string a = inFolder(good, "a.txt");
    // The good folder listed twice gives its file twice, while the locked folder gives no row and
    // a single permission report.
    EXPECT_THAT(columnA(), ElementsAre(a, a));
    EXPECT_THAT(reporter.lines(), ElementsAre(186));
    EXPECT_THAT(reporter.reports[0],
                ::testing::StartsWith("Permission denied: \"" + locked + "\"\r\n"));
}

TEST_F(ListingRun, LayoutChangedDuringTheRunAppliesToLaterRows) {
    const std::string folder = dir.folder("data");
    const std::string a = dir.file("data/a.txt");
    const std::string b = dir.file("data/b.txt");
    list.items = {a, b, folderItem(folder)};
    layout.selected = 4;
    // The user clicks another option while the second item is being started.
    events.onYield = [this] {
        // Two texts have been shown once the second item has started, so the change falls between
        // rows 1 and 2.
        if (progress.texts.size() == 2) {
            layout.selected = 1;
        }
    };
    run();

    std::vector<std::pair<int, int>> rowsAndColumns;
    for (const auto& c : log.cells) {
        rowsAndColumns.emplace_back(c.row, c.column);
    }
    // Row 1 (file a) keeps layout 4's four cells; rows 2 to 4 (b, then the folder's a and b) each
    // take layout 1's single cell.
    EXPECT_THAT(rowsAndColumns,
                ElementsAre(std::pair{1, 1}, std::pair{1, 2}, std::pair{1, 3}, std::pair{1, 4},
                            std::pair{2, 1}, std::pair{3, 1}, std::pair{4, 1}));
    // Under layout 4, column A holds the file's folder; under layout 1 it holds the full path, as
    // row 2 shows.
    EXPECT_EQ(std::get<std::string>(log.cells[0].value), folder);
    EXPECT_EQ(std::get<std::string>(log.cells[4].value), b);
}

}  // namespace
}  // namespace quorvane
