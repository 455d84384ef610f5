/*
 * Maps an error code to denied, missing or other by its errno value; a code of any category but
 * the generic and system ones is other.
 */
#include <cerrno>

#include "platform/system_error.h"

namespace quorvane {

SystemErrorKind ClassifySystemError(const std::error_code& error) {
    if (error.category() != std::generic_category() && error.category() != std::system_category()) {
        return SystemErrorKind::kOther;
    }
    switch (error.value()) {
        case EACCES:
        case EPERM:
            return SystemErrorKind::kDenied;
        // A path that cannot be walked (a file in mid-path, a name too long, too many links)
        // counts as missing.
        case ENOENT:
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return SystemErrorKind::kMissing;
        default:
            return SystemErrorKind::kOther;
    }
}

}  // namespace quorvane
