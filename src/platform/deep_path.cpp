/*
 * Opens or stats a path of any length: one shorter than PATH_MAX goes straight to the system,
 * while a longer one is walked a piece at a time. Each piece is opened relative to the folder the
 * previous piece reached, so no single call is given more than the limit. StatPath relies on
 * OpenPath to open the folder part and then stats the last name inside it.
 */
#include "platform/deep_path.h"

#ifndef _WIN32

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace quorvane {

namespace {

#ifdef O_PATH
// These descriptors only serve as the base of the next openat or fstatat, so they are opened as
// folders, never for reading files.
constexpr int kPassThrough = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kPassThrough = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Closes a descriptor without letting the close change errno.
void closeKeepingErrno(int fd) {
    if (fd >= 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
}

}  // namespace

int OpenPath(const std::string& path, int flags) {
    if (path.size() < PATH_MAX) {
        return ::open(path.c_str(), flags | O_CLOEXEC);
    }
    int dirFd = AT_FDCWD;
    std::size_t pos = 0;
    if (path[0] == '/') {
        dirFd = ::open("/", kPassThrough);
        if (dirFd < 0) {
            return -1;
        }
        pos = 1;
    }
    for (;;) {
        while (pos < path.size() && path[pos] == '/') {
            ++pos;
        }
        // A remainder that fits is opened in one call; a path that ends in separators leaves
        // nothing, and "." then opens the folder reached so far.
        if (path.size() - pos < PATH_MAX) {
            const char* rest = pos < path.size() ? path.c_str() + pos : ".";
            const int fd = ::openat(dirFd, rest, flags | O_CLOEXEC);
            // Closing the base folder before returning keeps errno from openat, so a failure
            // reports the real reason.
            closeKeepingErrno(dirFd == AT_FDCWD ? -1 : dirFd);
            return fd;
        }
        // The longest piece that ends before a separator and fits the limit.
        const std::size_t cut = path.rfind('/', pos + PATH_MAX - 2);
        // No separator lies in the window after pos, so a single name exceeds the limit. For
        // example, with PATH_MAX 4096 and pos 1, rfind looks back from 4095, and each piece is at
        // most 4094 bytes.
        if (cut == std::string::npos || cut <= pos) {
            closeKeepingErrno(dirFd == AT_FDCWD ? -1 : dirFd);
            errno = ENAMETOOLONG;
            return -1;
        }
        const std::string piece = path.substr(pos, cut - pos);
        const int next = ::openat(dirFd, piece.c_str(), kPassThrough);
        // Each step holds one descriptor at a time: the old base is closed once the next folder is
        // open or has failed.
        closeKeepingErrno(dirFd == AT_FDCWD ? -1 : dirFd);
        if (next < 0) {
            return -1;
        }
        dirFd = next;
        pos = cut + 1;
    }
}

int StatPath(const std::string& path, struct stat& st, bool follow) {
    // Decides whether a link at the last name is followed; links in the folder part are always
    // followed.
    const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (path.size() < PATH_MAX) {
        return ::fstatat(AT_FDCWD, path.c_str(), &st, flags);
    }
    std::size_t end = path.size();
    // Trailing separators are dropped so that "/a/b/" stats "b" in "/a/".
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    const std::size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) {
        errno = ENAMETOOLONG;
        return -1;
    }
    const std::string name = path.substr(slash + 1, end - slash - 1);
    // The folder part keeps its final slash and may itself exceed the limit, so it goes through
    // OpenPath.
    const int dirFd = OpenPath(path.substr(0, slash + 1), kPassThrough);
    if (dirFd < 0) {
        return -1;
    }
    const int result = ::fstatat(dirFd, name.c_str(), &st, flags);
    closeKeepingErrno(dirFd);
    return result;
}

}  // namespace quorvane

#endif
