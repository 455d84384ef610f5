#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// What a column of a listing shows of each file.
enum class Column {
    kPath,
    kFolder,
    kName,
    kExt,
    kSize,
    kModified,
    kCreated,
    kAccessed,
    kOwner,
    kGroup,
    kMode,
    kSha256,
};

// The column's name on the command line and in a header row.
std::string_view ColumnName(Column column);

// "path, folder, name, ...": every column's name, in order.
std::string KnownColumnNames();

// The columns of a comma-separated list of names. Throws std::invalid_argument naming the
// first unknown, missing or repeated name.
std::vector<Column> ParseColumnList(const std::string& list);

// The columns of layout 1 to 4: path; folder and name; path (as a link); folder, name, size
// and modified.
std::vector<Column> LayoutColumns(int layout);

// What the columns need read beyond the folder's names.
struct ColumnNeeds {
    bool stat = false;
    bool details = false;
    bool owners = false;
    bool digest = false;
};
ColumnNeeds NeedsOf(const std::vector<Column>& columns);

}  // namespace quorvane
