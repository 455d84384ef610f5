/*
 * Puts a finished file in place of another by rename, which replaces the target in one step.
 * Unless keepPrivate is set, the new file first gets the old file's mode (and owner, when run as
 * root), or the umask's default mode if there was no old file. It is then flushed and renamed, and
 * the folder entry is flushed last.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/paths.h"

namespace quorvane {

namespace {

// Flushes the folder's entry for a renamed file; not every file system can.
void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)fsync(fd);
        close(fd);
    }
}

mode_t defaultMode() {
    // The umask can only be read by setting it, so it is set to 0 and put straight back. With
    // umask 022 this gives 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

void ReplaceFileWith(const std::string& from, const std::string& to, bool keepPrivate) {
    const int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    struct stat old {};
    const bool existed = stat(to.c_str(), &old) == 0;
    int error = 0;
    if (!keepPrivate) {
        // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits.
        const mode_t mode = existed ? (old.st_mode & 07777) : defaultMode();
        if (fchmod(fd, mode) != 0) {
            error = errno;
        }
        // Root writing over someone's file leaves it theirs; anyone else cannot.
        if (existed && geteuid() == 0) {
            (void)!fchown(fd, old.st_uid, old.st_gid);
        }
    }
    // The first error wins and skips the later steps, but the close still runs.
    if (!error && fsync(fd) != 0) {
        error = errno;
    }
    if (close(fd) != 0 && !error) {
        error = errno;
    }
    if (!error && rename(from.c_str(), to.c_str()) != 0) {
        error = errno;
    }
    if (error) {
        throw std::system_error(error, std::generic_category());
    }
    // A bare name has an empty parent_path, so the current folder is flushed instead.
    const std::string folder = fromFsPath(toFsPath(to).parent_path());
    syncFolder(folder.empty() ? "." : folder);
}

}  // namespace quorvane
