#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "listing/glob_pattern.h"
#include "platform/file_stat.h"

namespace quorvane {

// Which files and folders below a listed folder a listing takes. A pattern without "/"
// is matched against a name, one with "/" against the path below the listed folder; one
// that ends in "/" only against folders.
struct FileFilter {
    // A file is listed only when it matches one of these, if there are any; a folder pattern
    // takes the files at any depth below a folder it matches.
    std::vector<GlobPattern> includes;
    // A file or folder that matches one is left out; a folder with all that is below it.
    std::vector<GlobPattern> excludes;
    bool skipHidden = false;
    // Bytes, both limits included.
    std::optional<std::int64_t> minSize;
    std::optional<std::int64_t> maxSize;
    // Seconds since 1970 of the modification time: at or after `newer`, before `older`.
    std::optional<std::int64_t> newer;
    std::optional<std::int64_t> older;

    // Whether it leaves anything out at all.
    bool active() const;
    // Whether takesFacts has anything to check.
    bool needsStat() const;
    // `below` is the path below the listed folder. `hidden` is asked only with skipHidden.
    template <typename Hidden>
    bool walksFolder(std::string_view below, std::string_view name, Hidden&& hidden) const {
        return !matchesAny(excludes, below, name, true) && !(skipHidden && hidden());
    }
    template <typename Hidden>
    bool takesFile(std::string_view below, std::string_view name, Hidden&& hidden) const {
        return !matchesAny(excludes, below, name, false) &&
               (includes.empty() || matchesAny(includes, below, name, false) ||
                belowIncludedFolder(below)) &&
               !(skipHidden && hidden());
    }
    // The limits on a file's size and time, from a stat that is known.
    bool takesFacts(const FileStat& stat) const;

    // Whether one of `patterns` matches: a name pattern the name, a path pattern `below`.
    // Folder patterns count only for a folder.
    static bool matchesAny(const std::vector<GlobPattern>& patterns, std::string_view below,
                           std::string_view name, bool folder);
    // Whether a folder pattern of `includes` matches a folder on the way to the file.
    bool belowIncludedFolder(std::string_view below) const;
};

}  // namespace quorvane
