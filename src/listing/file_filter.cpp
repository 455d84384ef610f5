#include "listing/file_filter.h"

namespace quorvane {

bool FileFilter::matchesAny(const std::vector<GlobPattern>& patterns, std::string_view below,
                            std::string_view name) {
    for (const auto& pattern : patterns) {
        if (pattern.matches(pattern.forPath() ? below : name)) {
            return true;
        }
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
    return (!minSize || stat.size >= *minSize) && (!maxSize || stat.size <= *maxSize) &&
           (!newer || stat.modifiedSeconds >= *newer) && (!older || stat.modifiedSeconds < *older);
}

}  // namespace quorvane
