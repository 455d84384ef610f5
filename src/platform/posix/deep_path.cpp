#include "platform/posix/deep_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace quorvane {

namespace {

#ifdef O_PATH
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

// The folder that holds the last long path opened. The walk goes through a deep tree
// folder by folder, so the next long path usually lies in it or just below it, and is
// opened from there instead of from the root: the cost stays the same at any depth.
struct OpenedFolder {
    std::string path;
    int fd = -1;
    ~OpenedFolder() { closeKeepingErrno(fd); }
};
thread_local OpenedFolder lastFolder;

// Opens the folder `folder` (an absolute or relative path of any length) piece by piece,
// each piece shorter than the limit; the descriptor stays owned by `lastFolder`.
int openFolder(const std::string& folder) {
    if (lastFolder.fd >= 0 && lastFolder.path == folder) {
        return lastFolder.fd;
    }
    const std::string& known = lastFolder.path;
    int dirFd = AT_FDCWD;
    std::size_t pos = 0;
    if (lastFolder.fd >= 0 && folder.size() > known.size() &&
        folder.compare(0, known.size(), known) == 0 && folder[known.size()] == '/') {
        dirFd = lastFolder.fd;
        pos = known.size() + 1;
    } else if (!folder.empty() && folder[0] == '/') {
        pos = 1;
        dirFd = ::open("/", kPassThrough);
        if (dirFd < 0) {
            return -1;
        }
    }
    const auto release = [&] {
        if (dirFd != AT_FDCWD && dirFd != lastFolder.fd) {
            closeKeepingErrno(dirFd);
        }
    };
    while (pos < folder.size()) {
        while (pos < folder.size() && folder[pos] == '/') {
            ++pos;
        }
        std::size_t cut = folder.size();
        if (cut - pos >= PATH_MAX) {
            // The longest piece that ends before a separator and fits the limit.
            cut = folder.rfind('/', pos + PATH_MAX - 2);
            if (cut == std::string::npos || cut <= pos) {
                release();
                errno = ENAMETOOLONG;
                return -1;
            }
        }
        if (cut == pos) {
            break;
        }
        const int next = ::openat(dirFd, folder.substr(pos, cut - pos).c_str(), kPassThrough);
        release();
        if (next < 0) {
            return -1;
        }
        dirFd = next;
        pos = cut + 1;
    }
    if (dirFd == AT_FDCWD) {
        dirFd = ::open(".", kPassThrough);
        if (dirFd < 0) {
            return -1;
        }
    }
    if (dirFd != lastFolder.fd) {
        closeKeepingErrno(lastFolder.fd);
        lastFolder.fd = dirFd;
    }
    lastFolder.path = folder;
    return dirFd;
}

// Splits a long path into the folder that holds it, opened, and its last name.
int openHolder(const std::string& path, std::string& name) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    const std::size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) {
        errno = ENAMETOOLONG;
        return -1;
    }
    name = path.substr(slash + 1, end - slash - 1);
    return openFolder(slash == 0 ? std::string("/") : path.substr(0, slash));
}

}  // namespace

int OpenPath(const std::string& path, int flags) {
    if (path.size() < PATH_MAX) {
        return ::open(path.c_str(), flags | O_CLOEXEC);
    }
    std::string name;
    const int holder = openHolder(path, name);
    return holder < 0 ? -1 : ::openat(holder, name.c_str(), flags | O_CLOEXEC);
}

int StatAnyPath(const std::string& path, struct stat& st, bool follow) {
    const int flags = follow ? 0 : AT_SYMLINK_NOFOLLOW;
    if (path.size() < PATH_MAX) {
        return ::fstatat(AT_FDCWD, path.c_str(), &st, flags);
    }
    std::string name;
    const int holder = openHolder(path, name);
    return holder < 0 ? -1 : ::fstatat(holder, name.c_str(), &st, flags);
}

std::string LinkTargetAnyPath(const std::string& path) {
    std::string name;
    int holder = AT_FDCWD;
    if (path.size() < PATH_MAX) {
        name = path;
    } else if ((holder = openHolder(path, name)) < 0) {
        return {};
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(holder, name.c_str(), target.data(), target.size());
    target.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    return target;
}

}  // namespace quorvane
