/*
 * Turns a system error into the program's Failure, with the number and text the context calls for,
 * from the kind ClassifySystemError gives.
 */
#include "platform/system_error.h"

namespace quorvane {

Failure SystemFailure(const std::error_code& error, FailureContext context,
                      const std::string& what) {
    const SystemErrorKind kind = ClassifySystemError(error);
    switch (context) {
        case FailureContext::kFolderObject:
            if (kind == SystemErrorKind::kDenied) {
                return Failure(errnum::kPermissionDenied, "Permission denied");
            }
            if (kind == SystemErrorKind::kMissing) {
                return Failure(errnum::kPathNotFound, "Path not found");
            }
            return Failure(errnum::kPathFileAccessError,
                           "Path/File access error: " + error.message());
        case FailureContext::kFileSearch:
            if (kind == SystemErrorKind::kDenied) {
                return Failure(errnum::kPermissionDenied, "Permission denied");
            }
            if (kind == SystemErrorKind::kMissing) {
                return Failure(errnum::kFileNotFound, "File not found");
            }
            // In a file search an unclassified error still reports kFileNotFound, with the
            // system's reason added.
            return Failure(errnum::kFileNotFound, "File not found: " + error.message());
        case FailureContext::kFileWrite:
            // Writing falls through to the shared return below: a missing path gives
            // kPathNotFound, anything else, denied included, gives kPermissionDenied.
            break;
    }
    // With `what` "Cannot write out.xlsx" and ENOENT, this gives kPathNotFound and "Cannot write
    // out.xlsx: " followed by the system's message.
    return Failure(
        kind == SystemErrorKind::kMissing ? errnum::kPathNotFound : errnum::kPermissionDenied,
        what + ": " + error.message());
}

}  // namespace quorvane
