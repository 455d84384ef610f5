/*
 * Path helpers for listing rows: telling a root folder and taking a name's extension.
 */
#include "listing/file_row.h"

#include "platform/paths.h"

namespace quorvane {

namespace {

bool isSeparator(char c) {
    return c == '/' || c == kSeparator;
}

}  // namespace

bool IsRootFolder(std::string_view folder) {
    if (folder.size() == 1) {
        return isSeparator(folder[0]);
    }
    if constexpr (kSeparator == '\\') {
        if (folder.size() == 3 && folder[1] == ':' && isSeparator(folder[2])) {
            return true;
        }
        // "\\server\share\": two names after the two leading separators.
        if (folder.size() > 2 && isSeparator(folder[0]) && isSeparator(folder[1]) &&
            isSeparator(folder.back())) {
            // For "\\srv\share\", names is "srv\share", with its one separator at 3 and text on
            // both sides, so it counts as a root.
            const std::string_view names = folder.substr(2, folder.size() - 3);
            std::size_t separators = 0;
            for (const char c : names) {
                separators += isSeparator(c) ? 1 : 0;
            }
            const std::size_t between = names.find_first_of("/\\");
            return separators == 1 && between > 0 && between + 1 < names.size();
        }
    }
    return false;
}

std::string_view ExtensionOf(std::string_view name) {
    // The last dot counts: "a.tar.gz" gives "gz", and "name." gives "".
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    return name.substr(dot + 1);
}

}  // namespace quorvane
