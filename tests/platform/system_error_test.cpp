/*
 * Tests the single mapping from std::error_code to SystemErrorKind, and the failure number and
 * text each caller context builds from that kind. The first test feeds in generic errno codes,
 * Windows or POSIX system-category codes, and a code from an unrelated category. The second test
 * builds a Failure through SystemFailure for each kind and context, then compares its number and
 * message.
 */
#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quorvane {
namespace {

using Kind = SystemErrorKind;

// Every system code a caller meets, with what the program makes of it.
TEST(SystemError, OneMapForEveryCaller) {
    struct Case {
        std::error_code code;
        Kind kind;
    };
    // Builds a code in the generic category, the one errno values belong to.
    const auto errnoCode = [](int value) {
        return std::error_code(value, std::generic_category());
    };
    const Case cases[] = {
        {errnoCode(EACCES), Kind::kDenied},
        {errnoCode(EPERM), Kind::kDenied},
        {errnoCode(ENOENT), Kind::kMissing},
        {errnoCode(ENOTDIR), Kind::kMissing},
        {errnoCode(ENAMETOOLONG), Kind::kMissing},
        {errnoCode(EIO), Kind::kOther},
        {errnoCode(ENOSPC), Kind::kOther},
#ifdef _WIN32
        // What the wide calls report.
        {std::error_code(ERROR_ACCESS_DENIED, std::system_category()), Kind::kDenied},
        {std::error_code(ERROR_SHARING_VIOLATION, std::system_category()), Kind::kDenied},
        {std::error_code(ERROR_LOCK_VIOLATION, std::system_category()), Kind::kDenied},
        {std::error_code(ERROR_FILE_NOT_FOUND, std::system_category()), Kind::kMissing},
        {std::error_code(ERROR_PATH_NOT_FOUND, std::system_category()), Kind::kMissing},
        {std::error_code(ERROR_DIRECTORY, std::system_category()), Kind::kMissing},
        {std::error_code(ERROR_INVALID_NAME, std::system_category()), Kind::kMissing},
        {std::error_code(ERROR_BAD_NETPATH, std::system_category()), Kind::kMissing},
        {std::error_code(ERROR_FILENAME_EXCED_RANGE, std::system_category()), Kind::kMissing},
        {std::error_code(ERROR_DISK_FULL, std::system_category()), Kind::kOther},
        {std::error_code(ERROR_CRC, std::system_category()), Kind::kOther},
#else
        {errnoCode(ELOOP), Kind::kMissing},
        {std::error_code(EACCES, std::system_category()), Kind::kDenied},
#endif
        {std::make_error_code(std::io_errc::stream), Kind::kOther},
    };
    for (const Case& c : cases) {
        // Names the category and value, so a failing row can be found.
        SCOPED_TRACE(c.code.category().name() + std::string(" ") + std::to_string(c.code.value()));
        EXPECT_EQ(ClassifySystemError(c.code), c.kind);
    }
}

// The numbers and texts each caller's report shows, for each kind.
TEST(SystemError, EachCallerShowsItsOwnNumbers) {
    struct Case {
        Kind kind;
        FailureContext context;
        int number;
        std::string text;  // the reason follows where the text ends in ": "
    };
    // Only kFileWrite uses the prefix passed to SystemFailure, and the other contexts give fixed
    // texts; kFileSearch reports kOther under the same number as kMissing but adds the reason.
    const Case cases[] = {
        {Kind::kDenied, FailureContext::kFolderObject, 70, "Permission denied"},
        {Kind::kMissing, FailureContext::kFolderObject, 76, "Path not found"},
        {Kind::kOther, FailureContext::kFolderObject, 75, "Path/File access error: "},
        {Kind::kDenied, FailureContext::kFileSearch, 70, "Permission denied"},
        {Kind::kMissing, FailureContext::kFileSearch, 53, "File not found"},
        {Kind::kOther, FailureContext::kFileSearch, 53, "File not found: "},
        {Kind::kDenied, FailureContext::kFileWrite, 70, "Cannot write x: "},
        {Kind::kMissing, FailureContext::kFileWrite, 76, "Cannot write x: "},
        {Kind::kOther, FailureContext::kFileWrite, 70, "Cannot write x: "},
    };
    // Picks one code per kind (kDenied to EACCES, kMissing to ENOENT, kOther to EIO) and relies on
    // the first test for that mapping.
    const auto codeOf = [](Kind kind) {
        const int value = kind == Kind::kDenied ? EACCES : kind == Kind::kMissing ? ENOENT : EIO;
        return std::error_code(value, std::generic_category());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::error_code code = codeOf(c.kind);
        const Failure failure = SystemFailure(code, c.context, "Cannot write x");
        EXPECT_EQ(failure.number(), c.number);
        // For example, the kOther kFolderObject row expects "Path/File access error: " followed by
        // the message for EIO; rows that do not end in ": " must match exactly.
        const std::string expected = c.text.ends_with(": ") ? c.text + code.message() : c.text;
        EXPECT_EQ(failure.what(), expected);
    }
}

}  // namespace
}  // namespace quorvane
