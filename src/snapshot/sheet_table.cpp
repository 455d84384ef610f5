/*
 * TableCell's factories turn empty text and absent values into kNone cells, which write nothing.
 * SheetTable writes a header on row 1 and counts rows against the sheet's row limit. When a sheet
 * is full, it fits that sheet's columns, opens "Name 2", "Name 3" and so on, and writes the header
 * again. Callers call fit after their last add.
 */
#include "snapshot/sheet_table.h"

#include "listing/calendar_time.h"
#include "listing/workbook_rows.h"
#include "workbook/spreadsheet.h"

namespace quorvane {

TableCell TableCell::Text(const std::string& value) {
    return value.empty() ? TableCell{} : TableCell{Type::kText, value, 0};
}

TableCell TableCell::Number(std::optional<std::int64_t> value) {
    return value ? TableCell{Type::kNumber, {}, *value} : TableCell{};
}

TableCell TableCell::Time(std::optional<std::int64_t> value) {
    return value ? TableCell{Type::kTime, {}, *value} : TableCell{};
}

SheetTable::SheetTable(Spreadsheet& sheet, std::string name, std::vector<std::string> header,
                       bool named)
    : sheet_(sheet), name_(std::move(name)), header_(std::move(header)) {
    if (named) {
        sheet_.addNamedSheet(name_);
    }
    // The row limit is read after the sheet exists and is used for every continuation sheet too.
    rows_ = sheet_.sheetRowCount();
    writeHeader();
}

void SheetTable::writeHeader() {
    // row_ starts at 0 and rows are 1-based, so the header takes row 1.
    ++row_;
    for (std::size_t i = 0; i < header_.size(); ++i) {
        sheet_.setCell(row_, static_cast<int>(i) + 1, CellValue(header_[i]));
    }
}

void SheetTable::add(const std::vector<TableCell>& cells) {
    // A full sheet has used its last row. With a limit of 1048576, that is the header plus 1048575
    // rows, and the next row opens a continuation sheet. sheets_ starts at 1, so the first
    // continuation is named "... 2".
    if (row_ >= rows_) {
        fit();
        sheet_.addNamedSheet(name_ + " " + std::to_string(++sheets_));
        row_ = 0;
        writeHeader();
    }
    ++row_;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const int column = static_cast<int>(i) + 1;
        const TableCell& cell = cells[i];
        // kNone cells are skipped, which leaves them empty.
        if (cell.type == TableCell::Type::kText) {
            sheet_.setCell(row_, column, CellValue(cell.text));
        } else if (cell.type == TableCell::Type::kNumber) {
            sheet_.setCell(row_, column, CellValue(cell.number));
        } else if (cell.type == TableCell::Type::kTime) {
            // Times are stored as seconds since 1970 and shown in local time.
            sheet_.setCell(row_, column, CellValue(LocalTimeOf(cell.number)));
        }
    }
}

void SheetTable::fit() {
    for (std::size_t i = 0; i < header_.size(); ++i) {
        // Column 1 gives "A" and the range "A:A".
        const std::string letters = ColumnLetters(static_cast<int>(i) + 1);
        sheet_.autoFitColumn(letters + ":" + letters);
    }
}

}  // namespace quorvane
