/*
 * Compares a byte prefix, then checks for a separator after it. "/a/b" under "/a" gives 3, and
 * under "/" gives 1. "/ab" and "/a/" under "/a" give npos.
 */
#include "snapshot/path_below.h"

namespace quorvane {

std::size_t BelowStart(std::string_view path, std::string_view folder, char separator) {
    if (folder.empty() || path.size() <= folder.size() || path.substr(0, folder.size()) != folder) {
        return std::string_view::npos;
    }
    if (folder.back() == separator) {
        return folder.size();
    }
    return path[folder.size()] == separator && path.size() > folder.size() + 1
               ? folder.size() + 1
               : std::string_view::npos;
}

}  // namespace quorvane
