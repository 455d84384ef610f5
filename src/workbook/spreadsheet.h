#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/failure.h"

namespace quorvane {

// A calendar date and clock time, in local time. A file system may hold any year.
struct LocalDateTime {
    std::int64_t year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const LocalDateTime&) const = default;
};

using CellValue = std::variant<std::string, std::int64_t, LocalDateTime>;

// Links one sheet can hold.
inline constexpr std::int32_t kMaxHyperlinksPerSheet = 65530;

// The spreadsheet application as the listing run drives it. Every operation may throw
// Failure with the description the caller's error report shows. Destroying the object
// releases it; whatever was made visible stays with the user.
// A cell or link refused because it would not fit: longer than a cell or a link may be.
// Nothing of it was written; the rest of the sheet is as it was.
class CellLimit : public Failure {
  public:
    using Failure::Failure;
};

class Spreadsheet {
  public:
    virtual ~Spreadsheet() = default;

    // Adds a blank workbook with one active sheet.
    virtual void addWorkbook() = 0;
    // Number of rows of a sheet of the active workbook.
    virtual std::int32_t sheetRowCount() = 0;
    // Links one sheet takes; tests lower it to reach the limit with a few files.
    virtual std::int32_t sheetLinkCount() { return kMaxHyperlinksPerSheet; }
    // Row and column are 1-based; column 1 is A.
    virtual void setCell(std::int32_t row, int column, const CellValue& value) = 0;
    // Makes the cell a link to the file at `path`; the cell keeps the text it shows.
    virtual void addHyperlink(std::int32_t row, int column, const std::string& path) = 0;
    // Fits a column of the active sheet to its contents; `range` is "A:A" to "D:D".
    virtual void autoFitColumn(const std::string& range) = 0;
    // Adds a sheet that becomes the active one.
    virtual void addSheet() = 0;
    // Adds a sheet named `name` that takes the cells from now on; the workbook still opens
    // on the sheet it showed before.
    virtual void addNamedSheet(const std::string& name) = 0;
    virtual void setVisible(bool visible) = 0;
    // The absolute path of the file the workbook is being written in, "" when none: it is
    // gone when the run ends, so a folder that holds it must not list it.
    virtual std::string workingFile() const { return {}; }
};

}  // namespace quorvane
