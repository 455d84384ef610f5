/*
 * Writes listing rows into a spreadsheet made through the object factory, one column per chosen
 * column, with an optional header row on each sheet. start must come first: it creates the
 * spreadsheet and its workbook and reads how many rows and links a sheet can take. write fills one
 * row per file and opens a new sheet when the current one is full of rows or of links. finish fits
 * the column widths, lets the extra-sheets callback add its own, writes the report sheet when
 * asked, shows the spreadsheet and releases it.
 */
#include "listing/workbook_rows.h"

#include <functional>
#include <string>
#include <utility>

#include "listing/calendar_time.h"
#include "platform/failure.h"

namespace quorvane {

std::string ColumnLetters(int column) {
    std::string letters;
    // Letters count in base 26 with no zero: 28 gives 27 % 26 = 1, 'B', then column becomes 27 /
    // 26 = 1, giving 'A', so "AB"; 26 gives only 'Z', since 25 / 26 = 0.
    for (; column > 0; column = (column - 1) / 26) {
        letters.insert(letters.begin(), static_cast<char>('A' + (column - 1) % 26));
    }
    return letters;
}

WorkbookRows::WorkbookRows(const ObjectFactory& factory, ColumnChoice choice, bool report,
                           MoreSheets more)
    : factory_(factory), choice_(std::move(choice)), report_(report), more_(std::move(more)) {}

WorkbookRows::~WorkbookRows() = default;

void WorkbookRows::start() {
    sheet_ = factory_.createSpreadsheet(kSpreadsheetClass);
    Require(sheet_.get()).addWorkbook();
    // Read once; write compares each sheet's counts against these limits.
    sheetRows_ = sheet_->sheetRowCount();
    sheetLinks_ = sheet_->sheetLinkCount();
    startSheet();
}

void WorkbookRows::startSheet() {
    // Both counts start over on each sheet; row_ is the last row written, 0 before any.
    row_ = 0;
    linksOnSheet_ = 0;
    if (choice_.header) {
        // The header takes row 1, so the first file goes on row 2.
        ++row_;
        for (std::size_t i = 0; i < choice_.columns.size(); ++i) {
            sheet_->setCell(row_, static_cast<int>(i) + 1,
                            CellValue(std::string(ColumnName(choice_.columns[i]))));
        }
    }
}

void WorkbookRows::autoFit() {
    for (std::size_t i = 0; i < choice_.columns.size(); ++i) {
        const std::string letters = ColumnLetters(static_cast<int>(i) + 1);
        // Called before a sheet is left and again in finish, so each file sheet is fitted once it
        // is complete.
        sheet_->autoFitColumn(letters + ":" + letters);
    }
}

LocalDateTime WorkbookRows::localTime(std::int64_t seconds) {
    // Files made together often share a time, so the last conversion is kept; timeKnown_ makes the
    // first call convert even for 0 seconds.
    if (!timeKnown_ || seconds != lastSeconds_) {
        lastTime_ = LocalTimeOf(seconds);
        lastSeconds_ = seconds;
        timeKnown_ = true;
    }
    return lastTime_;
}

void WorkbookRows::write(const FileRow& row) {
    Spreadsheet& sheet = Require(sheet_.get());
    // A full sheet gives way to a new one, so no row is lost; a sheet that holds all the
    // links it can is full too.
    if (row_ >= sheetRows_ || (choice_.link && linksOnSheet_ >= sheetLinks_)) {
        autoFit();
        // Named as a new sheet would be, but the workbook still opens on the first.
        sheet.addNamedSheet("Sheet" + std::to_string(++sheets_));
        startSheet();
    }
    ++row_;
    const FileDetails* details = row.details ? &*row.details : nullptr;
    // A cell that cannot hold its text stays empty, and a path too long for a link keeps its
    // text without one: the rest of the row is written, and what is missing is said.
    std::string leftOut;
    // Gathers each column left short, joined by "; ", as NAME left empty (REASON) or NAME without
    // its link (REASON).
    const auto cellLeftOut = [&](Column column, const char* what, const CellLimit& failure) {
        leftOut += leftOut.empty() ? "" : "; ";
        leftOut += std::string(ColumnName(column)) + what + " (" + failure.what() + ")";
    };
    for (std::size_t i = 0; i < choice_.columns.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        const auto text = [&](std::string_view value) {
            try {
                // Only CellLimit is caught; any other failure of setCell stops the row and throws
                // out of write.
                sheet.setCell(row_, column, CellValue(std::string(value)));
            } catch (const CellLimit& failure) {
                cellLeftOut(choice_.columns[i], " left empty", failure);
            }
        };
        const auto time = [&](std::int64_t seconds) {
            // Times and sizes are set without a catch, so their failures end the row at once.
            sheet.setCell(row_, column, CellValue(localTime(seconds)));
        };
        switch (choice_.columns[i]) {
            case Column::kPath:
                text(row.path);
                if (choice_.link) {
                    try {
                        // Counted only when the link was added, so a link refused for its length
                        // does not use up the sheet's allowance.
                        sheet.addHyperlink(row_, column, row.path);
                        ++linksOnSheet_;
                    } catch (const CellLimit& failure) {
                        cellLeftOut(Column::kPath, " without its link", failure);
                    }
                }
                break;
            case Column::kFolder:
                text(row.folder());
                break;
            case Column::kName:
                text(row.name());
                break;
            case Column::kExt:
                // A name without an extension leaves the cell empty rather than holding empty
                // text.
                if (const auto ext = ExtensionOf(row.name()); !ext.empty()) {
                    text(ext);
                }
                break;
            case Column::kSize:
                if (row.stat.known) {
                    sheet.setCell(row_, column, CellValue(row.stat.size));
                }
                break;
            case Column::kModified:
                if (row.stat.known) {
                    time(row.stat.modifiedSeconds);
                }
                break;
            case Column::kCreated:
                if (details && details->createdSeconds) {
                    time(*details->createdSeconds);
                }
                break;
            case Column::kAccessed:
                if (details) {
                    time(details->accessedSeconds);
                }
                break;
            case Column::kOwner:
                if (details) {
                    text(details->owner);
                }
                break;
            case Column::kGroup:
                if (details) {
                    text(details->group);
                }
                break;
            case Column::kMode:
                if (details) {
                    text(details->mode);
                }
                break;
            case Column::kSha256:
                if (!row.sha256.empty()) {
                    text(row.sha256);
                }
                break;
        }
    }
    // Thrown only after every column was tried, so the row holds everything but the cells named.
    if (!leftOut.empty()) {
        throw CellsLeftOut(errnum::kAutomation, leftOut);
    }
}

std::string WorkbookRows::workingFile() const {
    // Empty text before start and after finish, when no spreadsheet is held.
    return sheet_ ? sheet_->workingFile() : std::string();
}

void WorkbookRows::finish(const RunReport& report) {
    Spreadsheet& sheet = Require(sheet_.get());
    autoFit();
    // The file sheet is fitted above, before the callback or the report adds sheets of their own.
    if (more_) {
        more_(sheet, report);
    }
    if (report_) {
        writeReport(report);
    }
    sheet.setVisible(true);
    // Releases the spreadsheet; from here workingFile returns empty text.
    sheet_.reset();
}

void WorkbookRows::writeReport(const RunReport& report) {
    Spreadsheet& sheet = *sheet_;
    sheet.addNamedSheet("Report");
    std::int32_t row = 0;
    // Label in column A, value in column B; an empty label leaves A blank, as for the second and
    // later listed paths.
    const auto line = [&](const std::string& label, CellValue value) {
        ++row;
        if (!label.empty()) {
            sheet.setCell(row, 1, CellValue(label));
        }
        sheet.setCell(row, 2, value);
    };
    line("Command", report.commandLine);
    for (std::size_t i = 0; i < report.listed.size(); ++i) {
        line(i == 0 ? "Listed" : "", report.listed[i]);
    }
    line("Started", LocalTimeOf(report.startSeconds));
    line("Ended", LocalTimeOf(report.endSeconds));
    line("Files listed", report.files);
    line("Total size (bytes)", report.bytes);
    line("Folders left out", report.foldersLeftOut);
    line("Files left out", report.filesLeftOut);
    line("Files listed without some facts", report.filesIncomplete);
    line("Broken links listed", static_cast<std::int64_t>(report.brokenLinks.size()));
    int sheets = 1;
    // A table of rows under its headers, going on to a new sheet when one is full.
    const auto table = [&](std::vector<std::string> headers, std::size_t count,
                           const std::function<std::vector<std::string>(std::size_t)>& cells) {
        // Leaves one blank row before the table, then writes its headers on the row after.
        row += 1;
        ++row;
        for (std::size_t column = 0; column < headers.size(); ++column) {
            sheet.setCell(row, static_cast<int>(column) + 1, CellValue(headers[column]));
        }
        for (std::size_t i = 0; i < count; ++i) {
            // A full report sheet goes on to "Report 2", "Report 3" and so on, fitted before it is
            // left; rows restart from the top of the new sheet.
            if (row >= sheetRows_) {
                autoFitReport();
                sheet.addNamedSheet("Report " + std::to_string(++sheets));
                row = 0;
            }
            ++row;
            const auto values = cells(i);
            for (std::size_t column = 0; column < values.size(); ++column) {
                sheet.setCell(row, static_cast<int>(column) + 1, CellValue(values[column]));
            }
        }
    };
    // With nothing left out, a single line says so in place of an empty table.
    if (report.omissions.empty()) {
        line("", std::string("Nothing was left out: every folder and file was read."));
    } else {
        table({"Path", "What failed", "Reason"}, report.omissions.size(), [&](std::size_t i) {
            const Omission& omission = report.omissions[i];
            return std::vector<std::string>{omission.path, std::string(OmissionWhat(omission.kind)),
                                            omission.reason};
        });
    }
    if (!report.brokenLinks.empty()) {
        table({"Broken link", "Leads to"}, report.brokenLinks.size(), [&](std::size_t i) {
            return std::vector<std::string>{report.brokenLinks[i].path,
                                            report.brokenLinks[i].target};
        });
    }
    autoFitReport();
}

// Columns A to C: the widest table, the omissions, has three.
void WorkbookRows::autoFitReport() {
    sheet_->autoFitColumn("A:A");
    sheet_->autoFitColumn("B:B");
    sheet_->autoFitColumn("C:C");
}

}  // namespace quorvane
