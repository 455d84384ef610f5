#pragma once

#include <cstdint>
#include <string>

#include "listing/error_report.h"
#include "platform/folder_reader.h"
#include "ui/controls.h"
#include "workbook/spreadsheet.h"

namespace quorvane {

// Where the path of a row came from; the error report's line numbers differ.
enum class RowOrigin { ListItem, FolderFile };

// The layout the option buttons select (the first selected of 1 to 4), or 0 for none.
int SelectedLayout(LayoutChoice& layout);

// Writes the row of `path` at `row` of the active sheet in the selected layout, each step
// under `trap`. `sheet` may be null when the application could not be created; every
// step that needs it then fails and is reported. `known`, when given, is a stat of `path`
// already made, for the size and the time. Returns the layout written (0: none).
int WriteRow(Spreadsheet* sheet, LayoutChoice& layout, ErrorTrap& trap, const std::string& path,
             std::int32_t row, RowOrigin origin, const FileStat* known = nullptr);

}  // namespace quorvane
