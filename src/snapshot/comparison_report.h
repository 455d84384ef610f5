#pragma once

#include <functional>
#include <string_view>

#include "listing/text_rows.h"

namespace quorvane {

class SnapshotComparison;
class Spreadsheet;

// The comparison as sheets: "Summary" (both runs, the count of each kind of change, the
// totals before and after) on the one the workbook opens with, then "Added", "Removed",
// "Changed", "Moved", "Not seen" and "Folders". A sheet that fills up goes on in another
// of the same name and a number. Throws Failure.
void WriteComparisonSheets(SnapshotComparison& comparison, Spreadsheet& sheet);

// The comparison as text, one row per change with a change column first; CSV with a header
// row, or JSON Lines. Written in pieces through `write`, which may throw.
void WriteComparisonText(SnapshotComparison& comparison, TextFormat format,
                         const std::function<void(std::string_view)>& write);

}  // namespace quorvane
