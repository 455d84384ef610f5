/*
 * Evaluates a FileFilter's patterns and limits for a listing walk; walksFolder and takesFile in
 * the header combine these checks.
 */
#include "listing/file_filter.h"

#include <algorithm>

#include "platform/paths.h"

namespace quorvane {

bool FileFilter::matchesAny(const std::vector<GlobPattern>& patterns, std::string_view below,
                            std::string_view name, bool folder) {
    for (const auto& pattern : patterns) {
        // Folder-only patterns are skipped for files; a path pattern sees `below`, a name pattern
        // only the last name.
        if ((folder || !pattern.foldersOnly()) &&
            pattern.matches(pattern.forPath() ? below : name)) {
            return true;
        }
    }
    return false;
}

bool FileFilter::belowIncludedFolder(std::string_view below) const {
    // Without any folder-only include there is nothing this can find, so the walk is skipped.
    if (std::none_of(includes.begin(), includes.end(),
                     [](const GlobPattern& pattern) { return pattern.foldersOnly(); })) {
        return false;
    }
    std::size_t nameStart = 0;
    // Each separator ends a folder on the way: for "a/b/f.txt" the checks are folder "a" with name
    // "a", then "a/b" with name "b"; the file name itself is never tested.
    for (std::size_t i = 0; i < below.size(); ++i) {
        if (below[i] != '/' && below[i] != kSeparator) {
            continue;
        }
        const std::string_view folder = below.substr(0, i);
        const std::string_view name = below.substr(nameStart, i - nameStart);
        for (const auto& pattern : includes) {
            if (pattern.foldersOnly() && pattern.matches(pattern.forPath() ? folder : name)) {
                return true;
            }
        }
        nameStart = i + 1;
    }
    return false;
}

bool FileFilter::active() const {
    return !includes.empty() || !excludes.empty() || skipHidden || needsStat();
}

bool FileFilter::needsStat() const {
    return minSize || maxSize || newer || older;
}

bool FileFilter::takesFacts(const FileStat& stat) const {
    // The `newer` bound includes its second, while `older` excludes it.
    return (!minSize || stat.size >= *minSize) && (!maxSize || stat.size <= *maxSize) &&
           (!newer || stat.modifiedSeconds >= *newer) && (!older || stat.modifiedSeconds < *older);
}

}  // namespace quorvane
