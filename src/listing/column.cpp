/*
 * Maps each listing column to its command-line name through one fixed table and builds column
 * lists from a comma-separated text or a layout number. The same table serves name lookup, the
 * list of known names shown in errors, and parsing, so its order is the order those names appear
 * in. NeedsOf turns a chosen column list into the extra reads a listing must make for each file.
 */
#include "listing/column.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace quorvane {

namespace {

constexpr std::array<std::pair<Column, std::string_view>, 12> kNames = {{
    {Column::kPath, "path"},
    {Column::kFolder, "folder"},
    {Column::kName, "name"},
    {Column::kExt, "ext"},
    {Column::kSize, "size"},
    {Column::kModified, "modified"},
    {Column::kCreated, "created"},
    {Column::kAccessed, "accessed"},
    {Column::kOwner, "owner"},
    {Column::kGroup, "group"},
    {Column::kMode, "mode"},
    {Column::kSha256, "sha256"},
}};

}  // namespace

// Linear search of the table; a column with no entry in it gives an empty view.
std::string_view ColumnName(Column column) {
    for (const auto& [c, name] : kNames) {
        if (c == column) {
            return name;
        }
    }
    return {};
}

std::string KnownColumnNames() {
    std::string text;
    for (const auto& [column, name] : kNames) {
        // A separator goes before every name but the first, giving "path, folder, name, ...".
        text += text.empty() ? "" : ", ";
        text += name;
    }
    return text;
}

std::vector<Column> ParseColumnList(const std::string& list) {
    std::vector<Column> columns;
    std::size_t start = 0;
    for (;;) {
        // Each pass takes the text up to the next comma, or to the end. So "name,,size", a
        // trailing comma and an empty list all produce an empty name and throw.
        const std::size_t comma = list.find(',', start);
        const std::string name =
            list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (name.empty()) {
            throw std::invalid_argument("a column name is missing in \"" + list + "\"");
        }
        bool known = false;
        for (const auto& [column, columnName] : kNames) {
            // A name matches at most one table entry, so `known` is set at most once per name.
            if (name == columnName) {
                // JSON Lines keys must be unique, and a second copy tells nothing new.
                if (std::find(columns.begin(), columns.end(), column) != columns.end()) {
                    throw std::invalid_argument("the column \"" + name + "\" is named twice");
                }
                columns.push_back(column);
                known = true;
            }
        }
        if (!known) {
            throw std::invalid_argument("unknown column \"" + name + "\"; the columns are " +
                                        KnownColumnNames());
        }
        if (comma == std::string::npos) {
            return columns;
        }
        start = comma + 1;
    }
}

// Layouts 2 and 4 have their own lists; any other number, including 1 and 3, gives the path column
// alone.
std::vector<Column> LayoutColumns(int layout) {
    switch (layout) {
        case 2:
            return {Column::kFolder, Column::kName};
        case 4:
            return {Column::kFolder, Column::kName, Column::kSize, Column::kModified};
        default:
            return {Column::kPath};
    }
}

ColumnNeeds NeedsOf(const std::vector<Column>& columns) {
    ColumnNeeds needs;
    for (const Column column : columns) {
        switch (column) {
            case Column::kSize:
            case Column::kModified:
                needs.stat = true;
                break;
            case Column::kCreated:
            case Column::kAccessed:
            case Column::kMode:
                needs.details = true;
                break;
            case Column::kOwner:
            case Column::kGroup:
                // Owner and group are read as part of the details, with owners asked for as well.
                needs.details = needs.owners = true;
                break;
            case Column::kSha256:
                // The file read must be the one the row's stat describes.
                needs.digest = needs.stat = true;
                break;
            default:
                break;
        }
    }
    return needs;
}

}  // namespace quorvane
