#include "listing/file_filter.h"

namespace quorvane {

namespace {

bool anyMatches(const std::vector<GlobPattern>& patterns, std::string_view below,
                std::string_view name) {
    for (const auto& pattern : patterns) {
        if (pattern.matches(pattern.forPath() ? below : name)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool FileFilter::active() const {
    return !includes.empty() || !excludes.empty() || skipHidden || needsStat();
}

bool FileFilter::needsStat() const {
    return minSize || maxSize || newer || older;
}

bool FileFilter::walksFolder(std::string_view below, std::string_view name,
                             const std::function<bool()>& hidden) const {
    return !anyMatches(excludes, below, name) && !(skipHidden && hidden());
}

bool FileFilter::takesFile(std::string_view below, std::string_view name,
                           const std::function<bool()>& hidden) const {
    return !anyMatches(excludes, below, name) &&
           (includes.empty() || anyMatches(includes, below, name)) && !(skipHidden && hidden());
}

bool FileFilter::takesFacts(const FileStat& stat) const {
    return (!minSize || stat.size >= *minSize) && (!maxSize || stat.size <= *maxSize) &&
           (!newer || stat.modifiedSeconds >= *newer) && (!older || stat.modifiedSeconds < *older);
}

}  // namespace quorvane
