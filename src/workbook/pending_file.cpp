#include "workbook/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_replace.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "platform/temp_file_registry.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// Longest part of the destination's name kept in the working file's name.
constexpr std::size_t kNameStemBytes = 200;

[[noreturn]] void fail(const std::string& what, const std::error_code& error) {
    throw SystemFailure(error, FailureContext::kFileWrite, what);
}

std::string resolveDestination(const std::string& destination) {
    std::error_code ec;
    const fs::path given = toFsPath(destination);
    fs::path target = given;
    if (fs::is_symlink(given, ec)) {
        const fs::path resolved = fs::canonical(given, ec);
        if (!ec) {
            target = resolved;
        }
    }
    const fs::file_status status = fs::status(target, ec);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        throw Failure(errnum::kPermissionDenied,
                      "Cannot write " + destination + ": it is not a regular file");
    }
    return fromFsPath(target);
}

}  // namespace

PendingFile::PendingFile(const std::string& destination)
    : destination_(resolveDestination(destination)) {
    const fs::path target = toFsPath(destination_);
    std::string stem = fromFsPath(target.filename()).substr(0, kNameStemBytes);
    const std::string folder = fromFsPath(target.parent_path());
    const std::string prefix = (folder.empty() ? std::string() : folder + kSeparator) + "." + stem;
    try {
        path_ = CreateRegisteredFile(prefix + ".", "");
    } catch (const std::system_error& e) {
        fail("Cannot create a file beside " + destination, e.code());
    }
    open_ = true;
}

PendingFile::~PendingFile() {
    discard();
}

void PendingFile::discard() noexcept {
    if (open_) {
        open_ = false;
        RemoveRegisteredFile(path_);
    }
}

void PendingFile::commit(bool keepPrivate) {
    if (!open_) {
        throw Failure(errnum::kInvalidCall, "The file for " + destination_ + " is gone");
    }
    const std::string failure = "Cannot write " + destination_;
    try {
        ReplaceFileWith(path_, destination_, keepPrivate);
    } catch (const std::system_error& e) {
        discard();
        fail(failure, e.code());
    }
    open_ = false;
    UnregisterTempFile(path_);
}

}  // namespace quorvane
