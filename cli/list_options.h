#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "listing/column.h"
#include "listing/file_filter.h"

namespace quorvane {

class UsageError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class ListFormat { kXlsx, kCsv, kJsonLines, kSqlite };

// The command line of quorvane-list, its values checked.
struct ListOptions {
    bool help = false;
    bool version = false;
    // 1 to 4; 0 when not given.
    int layout = 0;
    // Empty when not given.
    std::vector<Column> columns;
    bool link = false;
    // "" when not given; "-" for standard output.
    std::string output;
    // Given, or read from the output's extension: .csv, .jsonl, .sqlite or .db, and .xlsx
    // for any other.
    ListFormat format = ListFormat::kXlsx;
    FileFilter filter;
    // A sheet "Report" after the list.
    bool report = false;
    // Sheets "Folders", "Types" and, with checksums, "Duplicates" after the list.
    bool summary = false;
    bool subfolders = true;
    bool quiet = false;
    std::vector<std::string> paths;
};

// Throws UsageError naming the bad option or value. --help and --version win over any
// other mistake but a missing value. Whether standard output is a terminal, where no
// workbook goes, is `outIsTerminal`.
ListOptions ParseListOptions(const std::vector<std::string>& args, bool outIsTerminal = false);

extern const char* const kListUsage;
extern const char* const kListHelp;

}  // namespace quorvane
