/*
 * Sorts an error code into denied, missing or other, reading generic-category values as C runtime
 * errno and system-category values as Win32 codes; a code of any other category is other.
 */
#include <windows.h>

#include <cerrno>

#include "platform/system_error.h"

namespace quorvane {

SystemErrorKind ClassifySystemError(const std::error_code& error) {
    if (error.category() == std::generic_category()) {
        // The C runtime's errno values.
        switch (error.value()) {
            case EACCES:
            case EPERM:
                return SystemErrorKind::kDenied;
            case ENOENT:
            case ENOTDIR:
            case ENAMETOOLONG:
                return SystemErrorKind::kMissing;
            default:
                return SystemErrorKind::kOther;
        }
    }
    if (error.category() != std::system_category()) {
        return SystemErrorKind::kOther;
    }
    switch (static_cast<DWORD>(error.value())) {
        case ERROR_ACCESS_DENIED:
        // A file held open or locked by another process counts as denied.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return SystemErrorKind::kDenied;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        // A name that is not a folder, an unreachable share, a bad or not-ready drive and an
        // overlong name all count as missing.
        case ERROR_DIRECTORY:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_NOT_READY:
        case ERROR_FILENAME_EXCED_RANGE:
            return SystemErrorKind::kMissing;
        default:
            return SystemErrorKind::kOther;
    }
}

}  // namespace quorvane
