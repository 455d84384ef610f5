#include "workbook/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/failure.h"
#include "platform/paths.h"
#include "platform/temp_file_registry.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvane {

namespace fs = std::filesystem;

namespace {

// Longest part of the destination's name kept in the working file's name.
constexpr std::size_t kNameStemBytes = 200;

[[noreturn]] void fail(const std::string& what, int error) {
    throw Failure(error == ENOENT ? errnum::kPathNotFound : errnum::kPermissionDenied,
                  what + ": " + std::strerror(error));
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

#ifndef _WIN32
// Flushes the folder's entry for a renamed file; not every file system can.
void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)fsync(fd);
        close(fd);
    }
}

mode_t defaultMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
#endif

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
        fail("Cannot create a file beside " + destination, e.code().value());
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
#ifdef _WIN32
    (void)keepPrivate;
    std::error_code ec;
    fs::rename(toFsPath(path_), toFsPath(destination_), ec);
    if (ec) {
        discard();
        throw Failure(errnum::kPermissionDenied, failure + ": " + ec.message());
    }
#else
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        discard();
        fail(failure, error);
    }
    struct stat old {};
    const bool existed = stat(destination_.c_str(), &old) == 0;
    int error = 0;
    if (!keepPrivate) {
        const mode_t mode = existed ? (old.st_mode & 07777) : defaultMode();
        if (fchmod(fd, mode) != 0) {
            error = errno;
        }
        // Root writing over someone's file leaves it theirs; anyone else cannot.
        if (existed && geteuid() == 0) {
            (void)!fchown(fd, old.st_uid, old.st_gid);
        }
    }
    if (!error && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && !error) {
        error = errno;
    }
    if (!error && rename(path_.c_str(), destination_.c_str()) != 0) {
        error = errno;
    }
    if (error) {
        discard();
        fail(failure, error);
    }
    const std::string folder = fromFsPath(toFsPath(destination_).parent_path());
    syncFolder(folder.empty() ? "." : folder);
#endif
    open_ = false;
    UnregisterTempFile(path_);
}

}  // namespace quorvane
