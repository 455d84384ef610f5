/*
 * Tests XlsxWorkbook, which writes .xlsx files through the Spreadsheet interface. Each test calls
 * addWorkbook, then sets cells, links, sheets and column fits, then calls setVisible(true), which
 * writes the file. The file goes to Options::outputPath, or with an empty path to a temporary file
 * that the SpreadsheetLauncher is asked to open. Most tests read the file back with test::ReadXlsx
 * and compare cell types, values, links and column widths. Others check refusals thrown as
 * Failure, writing on the writer's own thread against the caller's, what failed writes and
 * temporary files leave on disk, and results under a German locale. OwnTempFolder points the
 * temporary folder at a folder of the test's own, so its files can be listed.
 */
#include "workbook/xlsx_workbook.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/failure.h"
#include "platform/spreadsheet_launcher.h"
#include "support/fake_launcher.h"
#include "support/portable.h"
#include "support/scoped_env.h"
#include "support/small_tmpfs.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"
#include "workbook/file_url.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using test::ReadCell;
using test::ReadXlsx;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Each byte sequence a cell cannot hold is expected to appear as these three UTF-8 bytes.
const std::string kReplacementChar = "\xEF\xBF\xBD";  // U+FFFD

// Writes a workbook to `path` with `fill`, shows it and reads it back.
template <typename Fill>
test::ReadWorkbook writeAndRead(const std::string& path, Fill&& fill) {
    // With no launcher the workbook goes only to `path`.
    XlsxWorkbook book({path, nullptr});
    book.addWorkbook();
    fill(book);
    // ReadXlsx runs while `book` still exists, so the file is complete as soon as setVisible
    // returns.
    book.setVisible(true);
    return ReadXlsx(path);
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// Turns each %XX into the byte it names, so "a%20b" becomes "a b". The i + 2 < size test makes
// sure two hex digits follow the '%'.
std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(XlsxWorkbook, CellsKeepTheirTypes) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    // These texts could pass for formulas, signed numbers, numbers with leading zeros or padded
    // text. All must come back as strings, type "s", unchanged.
    const std::string texts[] = {"=1+2", "+41",      "-7",       "@SUM(A1)", "=HYPERLINK(\"x\")",
                                 "0042", " padded ", "plain.txt"};
    const auto book = writeAndRead(dir.str() + "/types.xlsx", [&](Spreadsheet& s) {
        // 5'000'000'123 does not fit in 32 bits, so it checks that 64-bit numbers stay exact.
        const std::int64_t sizes[] = {0, 1000, 5'000'000'123};
        // From row 4 the times about where a reader's dates begin (1900-03-01) and end.
        const LocalDateTime times[] = {{2021, 8, 31, 13, 14, 15},  {1970, 1, 1, 0, 0, 0},
                                       {2038, 1, 19, 3, 14, 8},    {1, 1, 1, 0, 0, 0},
                                       {1900, 2, 28, 23, 59, 59},  {1900, 3, 1, 0, 0, 0},
                                       {9999, 12, 31, 23, 59, 59}, {10000, 1, 1, 0, 0, 0}};
        // Rows go in order, as the listing writes them.
        for (std::int32_t row = 1; row <= std::ssize(texts); ++row) {
            // Only columns A, C and D are filled, so column B must have no cells (checked at the
            // end).
            s.setCell(row, 1, texts[row - 1]);
            if (row <= 3) {
                s.setCell(row, 3, sizes[row - 1]);
            }
            s.setCell(row, 4, times[row - 1]);
        }
    });
    ASSERT_EQ(book.sheets.size(), 1u);
    const auto& cells = book.sheets[0].cells;
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        const std::string ref = "A" + std::to_string(i + 1);
        SCOPED_TRACE(ref);
        ASSERT_TRUE(cells.count(ref));
        EXPECT_EQ(cells.at(ref).type, "s");
        EXPECT_EQ(cells.at(ref).value, texts[i]);
    }
    // Times before 1900-03-01 or after the year 9999 come back as text ("s") in the same notation;
    // times inside that range come back as dates ("d").
    const std::pair<std::string, ReadCell> typed[] = {
        {"C1", {"n", "0", ""}},
        {"C2", {"n", "1000", ""}},
        {"C3", {"n", "5000000123", ""}},
        {"D1", {"d", "2021-08-31 13:14:15", ""}},
        {"D2", {"d", "1970-01-01 00:00:00", ""}},
        {"D3", {"d", "2038-01-19 03:14:08", ""}},
        {"D4", {"s", "0001-01-01 00:00:00", ""}},
        {"D5", {"s", "1900-02-28 23:59:59", ""}},
        {"D6", {"d", "1900-03-01 00:00:00", ""}},
        {"D7", {"d", "9999-12-31 23:59:59", ""}},
        {"D8", {"s", "10000-01-01 00:00:00", ""}},
    };
    for (const auto& [ref, expected] : typed) {
        SCOPED_TRACE(ref);
        ASSERT_TRUE(cells.count(ref));
        EXPECT_EQ(cells.at(ref).type, expected.type);
        EXPECT_EQ(cells.at(ref).value, expected.value);
    }
    EXPECT_FALSE(cells.count("B1"));
}

TEST(XlsxWorkbook, LinksOpenTheVeryFile) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    // The names hold characters with a meaning in links, a non-ASCII name and a byte that is not
    // UTF-8.
    const std::string names[] = {"a b.txt",    "hash#1.txt",         "100%.txt",
                                 "what?.txt",  "plus+semi;amp&.txt", "\xC3\xA4\xE4\xB8\xAD.txt",
                                 "bad\xFF.txt"};
    std::vector<std::string> paths;
    for (const auto& name : names) {
        // dir.file creates each file, so fs::exists holds below. The "sub dir" folder adds a space
        // to every path.
        paths.push_back(dir.file("sub dir/" + name));
    }
    // Over 250 characters of CJK names: a link may have 2,079 characters.
    const std::string cjk = repeated("\xE6\x96\x87", 60);  // U+6587
    // Each folder name is 60 characters but 180 bytes. FileUrl leaves these characters unencoded,
    // so the link stays under 2,079 characters while taking far more bytes.
    paths.push_back(dir.file(cjk + "/" + cjk + "/" + cjk + "/" + cjk + "/\xE6\x96\x87.txt"));
    const std::string workbook = dir.str() + "/links.xlsx";
    const auto book = writeAndRead(workbook, [&](Spreadsheet& s) {
        for (std::size_t i = 0; i < paths.size(); ++i) {
            s.setCell(static_cast<std::int32_t>(i + 1), 1, paths[i]);
            s.addHyperlink(static_cast<std::int32_t>(i + 1), 1, paths[i]);
        }
        // A link on an empty cell shows its address.
        s.addHyperlink(20, 2, paths[0]);
    });
    const auto& cells = book.sheets.at(0).cells;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto& cell = cells.at("A" + std::to_string(i + 1));
        SCOPED_TRACE(paths[i]);
        EXPECT_EQ(cell.type, "s");
        EXPECT_THAT(cell.link, StartsWith("file:///"));
        // No space, '#' or '?' may stay raw in a link, since a reader would take them for a
        // separator, a fragment or a query.
        EXPECT_EQ(cell.link.find_first_of(" #?"), std::string::npos);
        EXPECT_EQ(cell.link, FileUrl(paths[i]));
        const std::string target = percentDecode(cell.link.substr(7));
        EXPECT_EQ(target, paths[i]);
        EXPECT_TRUE(fs::exists(target));
    }
    // Row 7 is "bad\xFF.txt". The shown text gets U+FFFD for the byte, while its link, checked
    // above, keeps the byte.
    EXPECT_EQ(cells.at("A7").value, dir.str() + "/sub dir/bad" + kReplacementChar + ".txt");
    // B20 holds only a link, yet reads back with the path as its value.
    EXPECT_EQ(cells.at("B20").value, paths[0]);
    EXPECT_EQ(cells.at("B20").link, FileUrl(paths[0]));

    // Python's urllib, and LibreOffice after loading the links and saving them again, find
    // the very files.
    std::vector<std::string> workbooks = {workbook};
    // An empty QUORVANE_SOFFICE means LibreOffice is absent, and only the written workbook is
    // checked.
    if (!std::string(QUORVANE_SOFFICE).empty()) {
        workbooks.push_back(test::ResaveWithLibreOffice(workbook, dir.folder("resaved")));
    }
    for (const auto& path : workbooks) {
        SCOPED_TRACE(path);
        const auto targets = test::ReadLinkTargets(path);
        for (std::size_t i = 0; i < paths.size(); ++i) {
            EXPECT_EQ(targets.at("A" + std::to_string(i + 1)), paths[i]);
        }
    }
}

// A name may hold bytes that are not UTF-8, and characters that XML, and so a cell, cannot
// hold; either would make the whole workbook unreadable.
TEST(XlsxWorkbook, TextACellCannotHoldShowsReplacementCharacters) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const std::string r = kReplacementChar;
    const std::pair<std::string, std::string> cases[] = {
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC3", r},                  // cut short
        {"\xC0\xAF", r + r},          // overlong "/"
        {"\xED\xA0\x80", r + r + r},  // surrogate
        {"a\xEF\xBF\xBE"
         "b",
         "a" + r + "b"},      // U+FFFE
        {"\xEF\xBF\xBF", r},  // U+FFFF
        {"ok \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD",
         "ok \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD"},
    };
    // Both U+FFFF and the 0xFF byte become one replacement character each in the shown text, while
    // the link keeps the original bytes.
    const std::string linked = "/data/x\xEF\xBF\xBF\xFF.txt";
    const auto book = writeAndRead(dir.str() + "/utf8.xlsx", [&](Spreadsheet& s) {
        std::int32_t row = 1;
        for (const auto& c : cases) {
            s.setCell(row++, 2, c.first);
        }
        // `row` is now one past the last case, row 8.
        s.setCell(row, 1, linked);
        s.addHyperlink(row, 1, linked);
        s.addHyperlink(row, 2, linked);
    });
    const auto& cells = book.sheets.at(0).cells;
    std::int32_t row = 1;
    for (const auto& c : cases) {
        EXPECT_EQ(cells.at("B" + std::to_string(row++)).value, c.second);
    }
    const std::string shown = "/data/x" + r + r + ".txt";
    EXPECT_EQ(cells.at("A" + std::to_string(row)).value, shown);
    EXPECT_EQ(cells.at("B" + std::to_string(row)).value, shown);
    EXPECT_EQ(percentDecode(cells.at("B" + std::to_string(row)).link), "file://" + linked);
}

TEST(XlsxWorkbook, NewSheetIsActiveAndFilledFromRowOne) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const auto book = writeAndRead(dir.str() + "/sheets.xlsx", [](Spreadsheet& s) {
        // 1048576 rows per sheet, which is also the last row setCell accepts in
        // RefusesWhatItCannotDo.
        EXPECT_EQ(s.sheetRowCount(), 1048576);
        s.setCell(1, 1, std::string("first sheet, row 1"));
        s.setCell(2, 1, std::string("first sheet, the longest text"));
        // The fit is made on the first sheet before addSheet, so it applies to that sheet only.
        s.autoFitColumn("A:A");
        s.addSheet();
        s.setCell(1, 1, std::string("second"));
        s.setCell(2, 2, std::string("a much longer text in column B"));
        s.autoFitColumn("A:A");
        s.autoFitColumn("B:B");
        s.addSheet();
        s.setCell(1, 1, std::string("third"));
    });
    ASSERT_EQ(book.sheets.size(), 3u);
    // The sheet added last is the active one.
    EXPECT_EQ(book.activeSheet, book.sheets[2].title);
    EXPECT_EQ(book.sheets[0].cells.at("A2").value, "first sheet, the longest text");
    // The second sheet holds only its own two cells, A1 and B2; nothing carries over from the
    // first.
    EXPECT_EQ(book.sheets[1].cells.size(), 2u);
    EXPECT_EQ(book.sheets[1].cells.at("A1").value, "second");
    EXPECT_EQ(book.sheets[2].cells.at("A1").value, "third");
    EXPECT_EQ(book.sheets[2].maxRow, 1);
    // Each sheet is fitted to its own contents.
    EXPECT_GT(book.sheets[0].widths.at("A"), book.sheets[1].widths.at("A"));
    EXPECT_GT(book.sheets[1].widths.at("B"), book.sheets[1].widths.at("A"));
    // The third sheet was never fitted, so it has no column widths.
    EXPECT_THAT(book.sheets[2].widths, IsEmpty());
}

// The listing run starts a new sheet after this many links; the writer must take them all.
TEST(XlsxWorkbook, SheetTakesLinksUpToTheLimit) {
    test::TempDir dir;
    XlsxWorkbook book({dir.str() + "/links.xlsx", nullptr});
    book.addWorkbook();
    const std::string path = "/data/a.txt";
    // Exactly kMaxHyperlinksPerSheet links fit on one sheet. One more is refused, and after
    // addSheet the count starts again.
    for (std::int32_t row = 1; row <= kMaxHyperlinksPerSheet; ++row) {
        book.addHyperlink(row, 1, path);
    }
    try {
        book.addHyperlink(kMaxHyperlinksPerSheet + 1, 1, path);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
        // Only the prefix is fixed; the rest of the message is the writer library's.
        EXPECT_THAT(f.what(), StartsWith("Adding a hyperlink failed: "));
    }
    book.addSheet();
    EXPECT_NO_THROW(book.addHyperlink(1, 1, path));
}

// Compressing a big sheet takes a while; the window goes on handling its events meanwhile,
// on its own thread.
TEST(XlsxWorkbook, EventsRunWhileTheFileIsWritten) {
    class Pump : public EventPump {
      public:
        // The writer calls this while setVisible runs. `elsewhere` records any call from a thread
        // other than the test's.
        void processEvents() override {
            ++calls;
            elsewhere = elsewhere || std::this_thread::get_id() != owner;
        }
        // Captured when `pump` is built, which happens on the test's thread.
        const std::thread::id owner = std::this_thread::get_id();
        int calls = 0;
        bool elsewhere = false;
    } pump;
    test::TempDir dir;
    XlsxWorkbook::Options options;
    options.outputPath = dir.str() + "/big.xlsx";
    options.events = &pump;
    XlsxWorkbook book(options);
    book.addWorkbook();
    // 200000 rows make compressing long enough for the pump to be called.
    for (std::int32_t row = 1; row <= 200000; ++row) {
        book.setCell(row, 1, "row " + std::to_string(row * 7919));
    }
    book.setVisible(true);
    EXPECT_GT(pump.calls, 0);
    // Events are handled on the caller's thread while the writing happens elsewhere.
    EXPECT_FALSE(pump.elsewhere);
    EXPECT_GT(fs::file_size(options.outputPath), 0u);
}

TEST(XlsxWorkbook, AutoFitSizesOnlyColumnsWithContent) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const auto book = writeAndRead(dir.str() + "/fit.xlsx", [](Spreadsheet& s) {
        s.setCell(1, 1, std::string("short"));
        s.setCell(1, 2, std::string(40, 'x'));
        // The nine-digit number gives C a width above 9 but below A's 40 characters.
        s.setCell(1, 3, std::int64_t{123456789});
        // 1000 characters would exceed the width limit, so E's width is capped (checked last).
        s.setCell(1, 5, std::string(1000, 'y'));
        s.setCell(2, 1, std::string(40, 'x'));
        // One wide character plus 39 narrow ones must come out wider than 40 narrow ones, so B is
        // wider than A.
        s.setCell(2, 2, std::string("\xE4\xB8\xAD", 3) + std::string(39, 'x'));  // one wide char
        for (const char* range : {"A:A", "B:B", "C:C", "D:D", "E:E"}) {
            s.autoFitColumn(range);
        }
    });
    const auto& widths = book.sheets.at(0).widths;
    // D has no content, so no width is written for it.
    EXPECT_FALSE(widths.count("D"));
    ASSERT_TRUE(widths.count("A") && widths.count("B") && widths.count("C"));
    EXPECT_GT(widths.at("A"), 40);
    EXPECT_GT(widths.at("B"), widths.at("A"));
    EXPECT_GT(widths.at("C"), 9);
    EXPECT_LT(widths.at("C"), widths.at("A"));
    EXPECT_LT(widths.at("E"), 256);  // capped at 255 characters
}

TEST(XlsxWorkbook, RefusesWhatItCannotDo) {
    test::TempDir dir;
    XlsxWorkbook book({dir.str() + "/misuse.xlsx", nullptr});
    // Cells are refused until addWorkbook has run, and a second addWorkbook is refused too.
    EXPECT_THROW(book.setCell(1, 1, std::string("x")), Failure);  // no workbook yet
    book.addWorkbook();
    EXPECT_THROW(book.addWorkbook(), Failure);
    // Rows count from 1 up to 1048576 inclusive; 0 and 1048577 are refused.
    EXPECT_THROW(book.setCell(0, 1, std::string("x")), Failure);
    EXPECT_NO_THROW(book.setCell(1048576, 1, std::string("last row")));
    EXPECT_THROW(book.setCell(1048577, 1, std::string("x")), Failure);
    // autoFitColumn takes one column given in capital letters; a range of two columns or lowercase
    // letters is refused.
    EXPECT_THROW(book.autoFitColumn("A:B"), Failure);
    EXPECT_THROW(book.autoFitColumn("a:a"), Failure);
    book.setVisible(true);
    // Once the workbook is written and shown, it takes no more cells.
    EXPECT_THROW(book.setCell(1, 1, std::string("x")), Failure);
}

// The cells are written on a thread of their own; what the writer refuses is refused with
// the call that hands it over, exactly as when the caller's thread writes them.
TEST(XlsxWorkbook, WriterRefusesWithTheCellItself) {
    const std::string tooLong =
        "Writing a cell failed: String exceeds Excel's limit of 32,767 characters.";
    const std::string linkTooLong =
        "Adding a hyperlink failed: Maximum hyperlink length (2079) exceeded.";
    // 1000 characters of three bytes each: 3000 bytes in all.
    const std::string cjk = repeated("\xE6\x96\x87", 1000);  // U+6587: three bytes, one character
    const std::size_t root = FileUrl("/").size();
    struct Case {
        const char* what;
        std::string text;  // a cell's text, or with `link` the path linked to
        bool link;
        std::string failure;  // "" when written
    };
    // The limits count characters, not bytes. 16,384 two-byte characters (32,768 bytes) are
    // accepted, while 32,768 characters are refused.
    const Case cases[] = {
        {"32,767 characters", std::string(32767, 'a'), false, ""},
        {"32,768 characters", std::string(32768, 'a'), false, tooLong},
        {"32,768 bytes, 16,384 characters", repeated("\xC3\xA9", 16384), false, ""},
        {"32,768 two-byte characters", repeated("\xC3\xA9", 32768), false, tooLong},
        {"address of 2,079 characters", "/" + std::string(2079 - root, 'a'), true, ""},
        {"address of 2,080 characters", "/" + std::string(2080 - root, 'a'), true, linkTooLong},
        {"address of 3,008 bytes, 1,008 characters", "/" + cjk, true, ""},
    };
    // Every case runs on both threads and must give the same outcome.
    for (const bool ownThread : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (ownThread ? ", own thread" : ", caller's thread"));
            test::TempDir dir;
            XlsxWorkbook::Options options{dir.str() + "/refused.xlsx", nullptr};
            options.writerThread = ownThread;
            XlsxWorkbook book(options);
            book.addWorkbook();
            std::string failure;
            try {
                if (c.link) {
                    book.addHyperlink(1, 1, c.text);
                } else {
                    book.setCell(1, 1, c.text);
                }
            } catch (const Failure& f) {
                failure = f.what();
            }
            EXPECT_EQ(failure, c.failure);
            // After a refusal the book still takes cells, and the later write must succeed.
            book.setCell(2, 1, std::string("next"));
            // Nothing refused later on: the checks match the writer's own.
            EXPECT_NO_THROW(book.setVisible(true));
        }
    }
}

// Written on either thread, the sheets are the same to the byte, across many hand-overs.
TEST(XlsxWorkbook, SheetsAreTheSameOnEitherThread) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const auto fill = [](Spreadsheet& s) {
        for (int sheet = 0; sheet < 2; ++sheet) {
            if (sheet > 0) {
                s.addSheet();
            }
            for (int row = 1; row <= 3000; ++row) {
                // Every fifth row ends in "_x0041_", text that looks like the file format's own
                // escape for a character. Every path also holds a two-byte "ä".
                const std::string path = "/home/user/d" + std::to_string(row % 37) + "/f\xC3\xA4" +
                                         std::to_string(row) + (row % 5 ? ".txt" : "_x0041_");
                s.setCell(row, 1, path);
                if (row % 3 == 0) {
                    s.addHyperlink(row, 1, path);
                }
                // row * 1000003 goes past 3 * 10^9, which is outside the 32-bit range.
                s.setCell(row, 2, std::int64_t{row} * 1000003);
                // The years run from 1850 to 2049, so some times fall before 1900 and are written
                // as text.
                s.setCell(row, 3,
                          LocalDateTime{1850 + row % 200, 1 + row % 12, 1 + row % 28, row % 24,
                                        row % 60, (row * 7) % 60});
            }
            s.autoFitColumn("A:A");
            s.autoFitColumn("C:C");
        }
    };
    std::vector<std::string> digests;
    for (const bool ownThread : {true, false}) {
        XlsxWorkbook::Options options{dir.str() + "/" + (ownThread ? "own" : "caller") + ".xlsx",
                                      nullptr};
        options.writerThread = ownThread;
        XlsxWorkbook book(options);
        book.addWorkbook();
        fill(book);
        book.setVisible(true);
        // The script prints the name, size and SHA-256 of each worksheet part in sorted order.
        // Comparing the outputs compares the sheets byte for byte, leaving out the other parts.
        const std::string script =
            "import hashlib, sys, zipfile\n"
            "z = zipfile.ZipFile(sys.argv[1])\n"
            "for n in sorted(z.namelist()):\n"
            "    if n.startswith('xl/worksheets/'):\n"
            "        print(n, len(z.read(n)), hashlib.sha256(z.read(n)).hexdigest())\n";
        const auto result = test::RunCommand({QUORVANE_PYTHON, "-c", script, options.outputPath});
        ASSERT_EQ(result.exitCode, 0) << result.out;
        digests.push_back(result.out);
    }
    // The second sheet and its link relations must be present, so the equality below cannot come
    // from two empty outputs.
    EXPECT_THAT(digests[0], HasSubstr("xl/worksheets/sheet2.xml"));
    EXPECT_THAT(digests[0], HasSubstr("xl/worksheets/_rels/sheet2.xml.rels"));
    EXPECT_EQ(digests[0], digests[1]);
}

// Long, different names, so the rows take room even packed.
void fillRows(Spreadsheet& s, int rows) {
    // row * 7919 and row * 104729 keep every name distinct.
    for (int row = 1; row <= rows; ++row) {
        s.setCell(row, 1,
                  "/home/user/" + std::to_string(row * 7919) + "/file-" +
                      std::to_string(row * 104729) + ".txt");
        s.setCell(row, 3, std::int64_t{row} * 65537);
    }
}

TEST(XlsxWorkbook, OutputThatCannotBeWrittenIsRefusedAtOnce) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFO in the file system";
#else
    test::TempDir dir;
    const std::string missing = dir.str() + "/no such folder/out.xlsx";
    const std::string fifo = dir.str() + "/pipe.xlsx";
    // The FIFO is made with mode 0600 in the test's folder.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {missing, "No such file or directory"},
        {fifo, "not a regular file"},  // never opened: that would wait for a reader
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        XlsxWorkbook book({path, nullptr});
        try {
            book.addWorkbook();
            ADD_FAILURE() << "no failure";
        } catch (const Failure& f) {
            EXPECT_THAT(f.what(), HasSubstr(path));
            EXPECT_THAT(f.what(), HasSubstr(reason));
        }
    }
    // Only the pipe remains, so neither refusal created a file in the folder.
    EXPECT_THAT(test::NamesIn(dir.str()), ElementsAre("pipe.xlsx"));
#endif
}

TEST(XlsxWorkbook, WriteThatFailsLeavesTheDestinationAsItWas) {
    // The destination's disk fills up; the temporary folder fills up.
    for (const bool fullTemp : {false, true}) {
        SCOPED_TRACE(fullTemp ? "temporary folder full" : "destination full");
        // A small file system is mounted for the test. Where mounting is not possible, the test is
        // skipped with the reason given.
        test::SmallTmpfs disk(fullTemp ? 64 : 256);
        if (!disk.mounted()) {
            GTEST_SKIP() << disk.why();
        }
        test::TempDir dir;
        // With fullTemp the destination is in an ordinary folder and the small file system serves
        // as TMPDIR. Otherwise the destination itself lies on the small file system.
        const std::string folder = fullTemp ? dir.str() : disk.path();
        const std::string path = folder + "/keep.xlsx";
        // The old workbook is written while there is still room, so there is content to keep.
        writeAndRead(path, [](Spreadsheet& s) { s.setCell(1, 1, std::string("old")); });
        const std::string old = test::FileContent(path);
        disk.fillUpTo(16 * 1024);
        const auto before = test::NamesIn(folder);
        const auto onDisk = test::NamesIn(disk.path());
        {
            // TMPDIR sends the writer's temporary files to the full disk or to the ordinary
            // folder, matching the case.
            test::ScopedEnv tmpdir("TMPDIR", fullTemp ? disk.path() : dir.str());
            XlsxWorkbook book({path, nullptr});
            book.addWorkbook();
            // 20000 rows of long, distinct names do not fit in the room left.
            fillRows(book, 20000);
            try {
                book.setVisible(true);
                ADD_FAILURE() << "no failure";
            } catch (const Failure& f) {
                EXPECT_THAT(f.what(), StartsWith("Cannot write the workbook " + path + ": "));
            }
        }
        // The old file is unchanged, and neither folder gains or loses a name.
        EXPECT_EQ(test::FileContent(path), old);
        EXPECT_EQ(test::NamesIn(folder), before);  // nothing unfinished left behind
        EXPECT_EQ(test::NamesIn(disk.path()), onDisk);
    }
}

TEST(XlsxWorkbook, FinishedFileTakesThePlaceOfTheOldOne) {
    QUORVANE_SKIP_WITHOUT_LINKS();
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const std::string target = dir.str() + "/target.xlsx";
    const std::string link = dir.str() + "/link.xlsx";
    // The target starts as a small file with mode 0640, to check that its mode survives the write.
    std::ofstream(target) << "old";
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    fs::create_symlink(target, link);
    // Written through the link: the link stays, the file it names gets the workbook and
    // keeps its mode.
    writeAndRead(link, [](Spreadsheet& s) { s.setCell(1, 1, std::string("new")); });
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadXlsx(target).sheets.at(0).cells.at("A1").value, "new");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    // The mask 07777 keeps only the permission bits, including setuid, setgid and sticky.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A new file gets the usual mode.
    const mode_t mask = umask(022);
    const std::string fresh = dir.str() + "/fresh.xlsx";
    writeAndRead(fresh, [](Spreadsheet& s) { s.setCell(1, 1, std::string("x")); });
    umask(mask);
    ASSERT_EQ(stat(fresh.c_str(), &info), 0);
    // The umask was 022 while the file was written, so a new file gets 0666 & ~022 = 0644.
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // Only the three expected names are left, so no temporary file stays behind.
    EXPECT_THAT(test::NamesIn(dir.str()), ElementsAre("fresh.xlsx", "link.xlsx", "target.xlsx"));
}

// Points the temporary folder at a test folder of its own.
class OwnTempFolder : public ::testing::Test {
  protected:
    // Gives the name of every entry in the fixture's temporary folder.
    std::vector<std::string> tempFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp_.path())) {
            names.push_back(e.path().filename().string());
        }
        return names;
    }

    // Declared before tmpdir_, so it is built first and tmpdir_ can read its path; it is also
    // destroyed after the variable is restored.
    test::TempDir tmp_;

  private:
#ifdef _WIN32
    // Windows takes its temporary folder from TMP; the other platforms use TMPDIR.
    test::ScopedEnv tmpdir_{"TMP", tmp_.str()};
#else
    test::ScopedEnv tmpdir_{"TMPDIR", tmp_.str()};
#endif
};

class RecordingLauncher : public SpreadsheetLauncher {
  public:
    std::vector<std::string> opened;
    // Records each path instead of starting an application.
    void openWorkbook(const std::string& path) override { opened.push_back(path); }
};

TEST_F(OwnTempFolder, DiscardedWorkbookLeavesNoFile) {
    RecordingLauncher launcher;
    {
        // An empty output path makes the book write to a temporary file.
        XlsxWorkbook book({"", &launcher});
        book.addWorkbook();
        for (std::int32_t row = 1; row <= 1000; ++row) {
            book.setCell(row, 1, std::string("row ") + std::to_string(row));
        }
        book.addSheet();
        book.setCell(1, 1, std::string("x"));
    }
    // The book was destroyed without being shown, so its temporary file is gone and the launcher
    // was never called.
    EXPECT_THAT(tempFiles(), IsEmpty());
    EXPECT_THAT(launcher.opened, IsEmpty());
}

TEST_F(OwnTempFolder, ProgramEndingAtOnceRemovesUnshownFilesOnly) {
    RecordingLauncher launcher;
    XlsxWorkbook shown({"", &launcher});
    shown.addWorkbook();
    // `shown` is written and handed to the launcher; `running` stays unfinished with a cell set.
    shown.setVisible(true);
    XlsxWorkbook running({"", &launcher});
    running.addWorkbook();
    running.setCell(1, 1, std::string("half done"));
    // The writer's own temporary files stay visible while they are open on Windows.
    const auto workbooks = [&] {
        auto names = tempFiles();
        std::erase_if(names, [](const std::string& n) { return !n.ends_with(".xlsx"); });
        return names;
    };
    // Before the cleanup, each of the two workbooks has its own temporary .xlsx.
    ASSERT_EQ(workbooks().size(), 2u);

    // The temporary file of the unshown workbook is removed; the shown one stays for the
    // application that opens it.
    XlsxWorkbook::removeUnshownTempFiles();
    EXPECT_THAT(workbooks(), ElementsAre(fs::path(shown.filePath()).filename().string()));
}

TEST_F(OwnTempFolder, ShownWorkbookGoesToTheLauncher) {
    QUORVANE_SKIP_WITHOUT_READERS();
    RecordingLauncher launcher;
    std::string path;
    {
        XlsxWorkbook book({"", &launcher});
        book.addWorkbook();
        book.setCell(1, 1, std::string("shown"));
        // setVisible(false) does not reach the launcher.
        book.setVisible(false);
        EXPECT_THAT(launcher.opened, IsEmpty());
        book.setVisible(true);
        // A second setVisible(true) launches nothing more, so the launcher receives the path
        // exactly once.
        book.setVisible(true);
        path = book.filePath();
    }
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0], path);
    EXPECT_EQ(fs::path(path).parent_path(), tmp_.path());
    EXPECT_EQ(fs::path(path).extension(), ".xlsx");
    // Other users of the shared temporary folder may not read it.
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // Mode 0600: only the owner may read or write the file.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The file stays for the application that opens it.
    EXPECT_EQ(ReadXlsx(path).sheets.at(0).cells.at("A1").value, "shown");

    // Each workbook gets a file of its own.
    XlsxWorkbook other({"", &launcher});
    other.addWorkbook();
    other.setVisible(true);
    // Each book's temporary file has a different path.
    EXPECT_NE(other.filePath(), path);
}

TEST_F(OwnTempFolder, WorkbookThatCannotBeShownIsKeptAndNamed) {
    QUORVANE_SKIP_WITHOUT_READERS();
    // This launcher's failure text ends up inside the Failure, in parentheses, followed by the
    // saved path.
    test::FailingSpreadsheetLauncher launcher;
    std::string path;
    {
        XlsxWorkbook book({"", &launcher});
        book.addWorkbook();
        book.setCell(1, 1, std::string("kept"));
        // The path is already known before the file is written and shown.
        path = book.filePath();
        try {
            book.setVisible(true);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& f) {
            EXPECT_EQ(std::string(f.what()),
                      "The list could not be opened in the spreadsheet application (soffice "
                      "ended at once with exit status 1). It is saved as " +
                          path + ".");
        }
    }
    // The file named in the message survives the cleanup of unshown files.
    XlsxWorkbook::removeUnshownTempFiles();
    EXPECT_EQ(ReadXlsx(path).sheets.at(0).cells.at("A1").value, "kept");
}

TEST(XlsxWorkbook, LibreOfficeReadsTheValues) {
    QUORVANE_SKIP_WITHOUT_READERS();
    if (std::string(QUORVANE_SOFFICE).empty()) {
        GTEST_SKIP() << "LibreOffice is not installed";
    }
    test::TempDir dir;
    const std::string path = dir.str() + "/office.xlsx";
    // dir.file creates the file; the name holds a space and a '#'.
    const std::string linked = dir.file("a b#.txt");
    // The name literally contains "_x0009_", which must not be read back as a tab.
    const std::string escaped = dir.file("_x0009_ b.txt");
    writeAndRead(path, [&](Spreadsheet& s) {
        s.setCell(1, 1, std::string("=1+2"));
        s.setCell(1, 2, std::string("name.txt"));
        s.setCell(1, 3, std::int64_t{5'000'000'123});
        s.setCell(1, 4, LocalDateTime{2021, 8, 31, 13, 14, 15});
        s.setCell(2, 1, linked);
        s.addHyperlink(2, 1, linked);
        // The file stores a control character as "_x0001_": a name that holds such a text
        // must still show it literally.
        s.setCell(3, 1, std::string("_x0001_.txt"));
        // A real control character next to literal escape-like text; both must come back exactly.
        s.setCell(3, 2, std::string("ctl\x01_x0041_x0042_"));
        s.addHyperlink(4, 1, escaped);
        for (const char* range : {"A:A", "B:B", "C:C", "D:D"}) {
            s.autoFitColumn(range);
        }
    });
    const std::string csv = test::ConvertWithLibreOffice(path, dir.str());
    // Empty cells give the trailing commas. The date is shown in LibreOffice's own format, and the
    // link cells show their paths.
    EXPECT_EQ(csv, "=1+2,name.txt,5000000123,08/31/2021 13:14:15\n" + linked + ",,,\n" +
                       "_x0001_.txt,ctl\x01_x0041_x0042_,,\n" + escaped + ",,,\n");
}

// Sets a German locale for the test, where a decimal comma would corrupt the numbers.
class GermanLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        // setlocale returns null when the locale is not installed, and the test is then skipped.
        if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
            GTEST_SKIP() << "de_DE.UTF-8 is not available (package locales-all)";
        }
    }
    // Putting back "C" keeps the German locale out of the other tests.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(GermanLocale, NumbersDatesAndWidthsStayExact) {
    QUORVANE_SKIP_WITHOUT_READERS();
    ASSERT_EQ(std::localeconv()->decimal_point, std::string(","));
    test::TempDir dir;
    const auto fill = [](Spreadsheet& s) {
        s.setCell(1, 1, std::string("a text of some length"));
        s.setCell(1, 3, std::int64_t{1234567});
        s.setCell(1, 4, LocalDateTime{2021, 8, 31, 13, 14, 15});
        s.setCell(2, 4, LocalDateTime{2020, 2, 29, 23, 59, 59});
        s.autoFitColumn("A:A");
        s.autoFitColumn("D:D");
    };
    const auto write = [&](const std::string& path, EventPump* events) {
        XlsxWorkbook::Options options{path, nullptr};
        options.events = events;
        XlsxWorkbook book(options);
        book.addWorkbook();
        fill(book);
        book.setVisible(true);
    };
    // The reference file is written under the C locale.
    std::setlocale(LC_ALL, "C");
    write(dir.str() + "/c.xlsx", nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Written on a thread of its own, as the window does.
    struct : EventPump {
        void processEvents() override {}
    } events;
    // Passing a pump makes the write happen on a thread of its own.
    write(dir.str() + "/de.xlsx", &events);
    // The locale is still German after the write.
    EXPECT_EQ(std::localeconv()->decimal_point, std::string(","));
    // The reader parses numbers with the C library too.
    std::setlocale(LC_ALL, "C");
    const auto c = ReadXlsx(dir.str() + "/c.xlsx").sheets.at(0);
    const auto de = ReadXlsx(dir.str() + "/de.xlsx").sheets.at(0);

    EXPECT_EQ(de.cells.at("C1").value, "1234567");
    EXPECT_EQ(de.cells.at("D1").value, "2021-08-31 13:14:15");
    EXPECT_EQ(de.cells.at("D2").value, "2020-02-29 23:59:59");
    // The widths match the C-locale file exactly.
    EXPECT_EQ(de.widths, c.widths);
    // A's width has a fractional part, so a decimal separator was written. The equality above
    // shows it was not a comma.
    EXPECT_NE(de.widths.at("A"), static_cast<int>(de.widths.at("A")));
}

}  // namespace
}  // namespace quorvane
