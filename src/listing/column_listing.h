#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "listing/column.h"
#include "listing/file_filter.h"
#include "listing/row_sink.h"
#include "listing/run_report.h"
#include "platform/file_system_object.h"
#include "platform/path_limits.h"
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
    // A folder listed with every folder below it, walked breadth first as it is listed.
    bool subfolders = false;
    // For a file: the folder that holds it, when known; a folder listed before it lists it,
    // and one listed after it leaves it out.
    std::optional<FolderIdentity> inFolder = {};
};

// How the listing walks the folders below its items, each folder read once for its files
// and its subfolders alike; every folder is listed once, by whichever item reaches it first.
struct FolderWalk {
    // Every folder listed so far.
    std::set<FolderIdentity> walked = {};
    // The folders given to list, and these with every folder above them: a link to a folder
    // is followed only when its target is neither inside nor above one of them.
    std::set<FolderIdentity> listed = {};
    std::set<FolderIdentity> aroundListed = {};
    std::size_t pathLimit = kPlatformPathLimit;
    bool skipUnrepresentableNames = kSkipUnrepresentableNames;
    // The identities of a linked folder's target and of each folder above it; empty when
    // they cannot be read, and then the link is not followed.
    std::function<std::vector<FolderIdentity>(const std::string& path)> lineage;
    // Asked of each folder found below an item, by its path below the item's folder (no final
    // separator), its name and attributes: one it refuses is not walked. None: all are.
    std::function<bool(std::string_view below, const std::string& name, std::uint32_t attributes)>
        takesFolder = {};
    // Told of each folder as its turn comes, before its rows; may throw to end the run.
    std::function<void(const FolderIdentity& folder)> reached = {};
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
    // Folders are listed once each and items with `subfolders` walked; null: neither.
    FolderWalk* walk = nullptr;
};

struct ListingTotals {
    // The items of which anything could be read: each file, each folder that could be opened.
    std::int64_t itemsRead = 0;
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
