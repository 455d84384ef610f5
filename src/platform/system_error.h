#pragma once

#include <string>
#include <system_error>

#include "platform/failure.h"

namespace quorvane {

// What the program tells apart in a failure the system reports.
enum class SystemErrorKind { kDenied, kMissing, kOther };

// The one map from the system's error codes to those kinds, for every caller: errno values
// (std::generic_category) on both systems, and Win32 codes (std::system_category) on Windows.
SystemErrorKind ClassifySystemError(const std::error_code& error);

// Which of the program's reports a failure becomes, and with what numbers.
enum class FailureContext {
    // The file-system object: 70 "Permission denied", 76 "Path not found", else 75
    // "Path/File access error: REASON".
    kFolderObject,
    // The search for a folder's files: 70 "Permission denied", 53 "File not found", else 53
    // "File not found: REASON".
    kFileSearch,
    // Writing a file, where `what` says which: 76 when a folder is missing, else 70, each
    // "WHAT: REASON".
    kFileWrite,
};

Failure SystemFailure(const std::error_code& error, FailureContext context,
                      const std::string& what = {});

}  // namespace quorvane
