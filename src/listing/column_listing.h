#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "listing/column.h"
#include "listing/file_filter.h"
#include "listing/row_sink.h"
#include "listing/run_report.h"
#include "ui/controls.h"

namespace quorvane {

// One entry of what a listing goes through: a folder (its path ending in the separator),
// whose files are listed, or a single file.
struct ListItem {
    std::string path;
    bool folder = false;
    // Where the path below the listed folder starts, for the filter's patterns: a file's
    // own name when it was listed by itself.
    std::size_t below = 0;
    // Names in a folder that are not listed there: files listed already by themselves.
    std::set<std::string> skip = {};
};

struct ColumnListingPorts {
    const std::vector<ListItem>& items;
    // What each file needs read for its row; `stat` also for the totals of a report.
    ColumnNeeds needs;
    RowSink& sink;
    ProgressDisplay& progress;
    // Told of each file or folder that is left out, or listed without some of its facts.
    std::function<void(Omission)> omitted;
    // The files the listing takes; null: all of them. Its stat needs are in `needs`.
    const FileFilter* filter = nullptr;
    // Told of each link that leads nowhere once its row is written; may be empty.
    std::function<void(const std::string& path)> brokenLink = {};
};

struct ListingTotals {
    // The rows written.
    std::int64_t files = 0;
    // Of the rows whose size was read.
    std::int64_t bytes = 0;
    // Files without a row for what could not be read; and files with a row that lacks some
    // of their facts or the checksum. Each file once, however many of its reads failed.
    std::int64_t filesLeftOut = 0;
    std::int64_t filesIncomplete = 0;
};

// Writes one row per file of each folder item (its files only, not those of the folders
// below, and none whose name starts with "~") and per file item, in order, to the sink, which
// has been started. What cannot be read is told and the run goes on.
ListingTotals RunColumnListing(const ColumnListingPorts& ports);

}  // namespace quorvane
