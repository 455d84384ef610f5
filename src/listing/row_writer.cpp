/*
 * Writes one listed path into a spreadsheet row in the layout of the first selected of four option
 * buttons: the full path; folder and name; the path with a hyperlink; or folder, name, size and
 * modified time. Each step runs under the error trap as its own numbered step, the row's base plus
 * a Step offset, so a failing step is reported by that number.
 */
#include "listing/row_writer.h"

#include "listing/file_facts.h"
#include "listing/file_row.h"
#include "platform/failure.h"
#include "platform/file_stat.h"
#include "platform/paths.h"

namespace quorvane {

namespace {

// Offsets from the first line of the row writer's statements (140 for a list item, 198 for
// a file found in a folder).
enum Step : int {
    // kTestSteps lists the four test offsets, so option n is tested at base + kTestSteps[n - 1];
    // each layout's own steps follow its test.
    kTestOption1 = 0,
    kLayout1ColumnA = 2,
    kTestOption2 = 4,
    kLayout2Folder = 6,
    kLayout2Name = 8,
    kLayout2Trim = 10,
    kLayout2ColumnA = 12,
    kLayout2ColumnB = 14,
    kTestOption3 = 16,
    kLayout3ColumnA = 18,
    kLayout3Link = 20,
    kTestOption4 = 22,
    kLayout4Folder = 24,
    kLayout4Name = 26,
    kLayout4Trim = 28,
    kLayout4ColumnA = 30,
    kLayout4ColumnB = 32,
    kLayout4Size = 34,
    kLayout4Time = 36,
};

constexpr int kTestSteps[] = {kTestOption1, kTestOption2, kTestOption3, kTestOption4};

// Throws rather than popping an empty string; under the trap this becomes the failure of the trim
// step.
void removeLastCharacter(std::string& text) {
    if (text.empty()) {
        throw Failure(errnum::kInvalidCall, "Invalid procedure call or argument");
    }
    text.pop_back();
}

}  // namespace

// Asks options 1 to 4 in order and stops at the first selected, so with 2 and 4 both selected it
// returns 2; unlike WriteRow it asks without the trap.
int SelectedLayout(LayoutChoice& layout) {
    for (int option = 1; option <= 4; ++option) {
        if (layout.isSelected(option)) {
            return option;
        }
    }
    return 0;
}

int WriteRow(Spreadsheet* sheet, LayoutChoice& layout, ErrorTrap& trap, const std::string& path,
             std::int32_t row, RowOrigin origin, const FileStat* known) {
    // Example: a list item's option 3 test runs as step 140 + 16 = 156, and a folder file's as 198
    // + 16 = 214.
    const int base = origin == RowOrigin::ListItem ? 140 : 198;
    int selected = 0;
    for (int option = 1; option <= 4 && selected == 0; ++option) {
        if (trap.test(base + kTestSteps[option - 1], [&] { return layout.isSelected(option); })) {
            selected = option;
        }
    }
    const auto cell = [&](int step, int column, auto value) {
        trap.run(base + step, [&] { Require(sheet).setCell(row, column, CellValue(value)); });
    };
    switch (selected) {
        case layout::kFullPath:
            cell(kLayout1ColumnA, 1, path);
            break;
        case layout::kFolderAndName:
        case layout::kDetails: {
            const bool four = selected == layout::kDetails;
            std::string folder;
            std::string name;
            trap.run(base + (four ? kLayout4Folder : kLayout2Folder),
                     [&] { folder = FolderPart(path); });
            trap.run(base + (four ? kLayout4Name : kLayout2Name),
                     [&] { name = FileNamePart(path); });
            // A root keeps its separator: "/" or "C:\", not nothing or "C:".
            const bool root = IsRootFolder(folder);
            // Drops the folder's last character, the separator that `rebuilt` puts back below; an
            // empty folder makes removeLastCharacter throw, and the trap reports it as this step.
            trap.run(base + (four ? kLayout4Trim : kLayout2Trim), [&] {
                if (!root) {
                    removeLastCharacter(folder);
                }
            });
            cell(four ? kLayout4ColumnA : kLayout2ColumnA, 1, folder);
            cell(four ? kLayout4ColumnB : kLayout2ColumnB, 2, name);
            if (four) {
                // With '/' as the separator, folder "/home" and name "a.txt" give "/home/a.txt"; a
                // root kept its separator, so "/" and "a.txt" give "/a.txt".
                const std::string rebuilt = root ? folder + name : folder + kSeparator + name;
                // One stat serves both cells; a link that leads nowhere shows its own.
                const FileStat stat =
                    known && rebuilt == path ? *known : StatPathOrBrokenLink(rebuilt);
                trap.run(base + kLayout4Size,
                         [&] { Require(sheet).setCell(row, 3, CellValue(SizeFromStat(stat))); });
                trap.run(base + kLayout4Time, [&] {
                    LocalDateTime time;
                    try {
                        time = ModifiedTimeFromStat(stat);
                    } catch (const Failure& failure) {
                        // Adds the rebuilt path to the failure, so the report names the file whose
                        // time could not be read.
                        throw NamingPath(failure, rebuilt);
                    }
                    Require(sheet).setCell(row, 4, CellValue(time));
                });
            }
            break;
        }
        case layout::kLink:
            cell(kLayout3ColumnA, 1, path);
            trap.run(base + kLayout3Link, [&] { Require(sheet).addHyperlink(row, 1, path); });
            break;
        default:
            break;
    }
    return selected;
}

}  // namespace quorvane
