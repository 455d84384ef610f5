// A stand-in for a network share: serves SOURCE read-only at MOUNTPOINT and waits a fixed
// time on every lookup, folder read, stat and link read, as if each crossed the network.
// Requests are served by several threads, so the waits of concurrent requests overlap as
// they would on a share.
//
//   slow_share_fs SOURCE MOUNTPOINT [--delay-us 1000] [--cache-seconds 1] [--counts FILE]
//                 [-f] [FUSE options]
//
// --cache-seconds is how long the kernel may keep names and facts it was given (1 s, as
// the FUSE default and a common share's attribute cache); 0 sends every look to the server.
// --counts FILE keeps in FILE, as native 64-bit numbers, how many stats (lookups among
// them), folder opens, folder reads and link reads were served, for a benchmark to read.

#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

int gSource = -1;
long gDelayUs = 1000;
double gCacheSeconds = 1;

enum Count { kStat, kOpenDir, kReadDir, kReadLink, kCounts };
std::uint64_t gNoCounts[kCounts];
std::uint64_t* gCounts = gNoCounts;

void count(Count what) {
    __atomic_fetch_add(&gCounts[what], 1, __ATOMIC_RELAXED);
}

bool mapCounts(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0 || ftruncate(fd, sizeof gNoCounts) != 0) {
        return false;
    }
    void* map = mmap(nullptr, sizeof gNoCounts, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    close(fd);
    if (map == MAP_FAILED) {
        return false;
    }
    gCounts = static_cast<std::uint64_t*>(map);
    return true;
}

void wait() {
    if (gDelayUs > 0) {
        timespec t{gDelayUs / 1000000, (gDelayUs % 1000000) * 1000};
        while (nanosleep(&t, &t) != 0 && errno == EINTR) {
        }
    }
}

// FUSE paths start with "/"; below the source folder they are relative.
const char* relative(const char* path) {
    return path[1] ? path + 1 : ".";
}

void* init(fuse_conn_info*, fuse_config* config) {
    config->entry_timeout = gCacheSeconds;
    config->attr_timeout = gCacheSeconds;
    config->negative_timeout = gCacheSeconds;
    config->use_ino = 1;
    return nullptr;
}

int getattr(const char* path, struct stat* st, fuse_file_info*) {
    count(kStat);
    wait();
    return fstatat(gSource, relative(path), st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

int readlink(const char* path, char* buffer, size_t size) {
    count(kReadLink);
    wait();
    const ssize_t n = readlinkat(gSource, relative(path), buffer, size - 1);
    if (n < 0) {
        return -errno;
    }
    buffer[n] = '\0';
    return 0;
}

int opendir(const char* path, fuse_file_info* info) {
    count(kOpenDir);
    const int fd = openat(gSource, relative(path), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return -errno;
    }
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return -ENOMEM;
    }
    info->fh = reinterpret_cast<uintptr_t>(dir);
    return 0;
}

// The whole folder in one answer (offset 0), one wait for it, as a share sends a folder.
int readdir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* info,
            fuse_readdir_flags) {
    count(kReadDir);
    wait();
    DIR* dir = reinterpret_cast<DIR*>(info->fh);
    rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = entry->d_ino;
        st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
        if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0))) {
            break;
        }
    }
    return 0;
}

int releasedir(const char*, fuse_file_info* info) {
    closedir(reinterpret_cast<DIR*>(info->fh));
    return 0;
}

int open(const char* path, fuse_file_info* info) {
    if ((info->flags & O_ACCMODE) != O_RDONLY) {
        return -EROFS;
    }
    const int fd = openat(gSource, relative(path), info->flags & ~O_CREAT);
    if (fd < 0) {
        return -errno;
    }
    info->fh = static_cast<uint64_t>(fd);
    return 0;
}

int read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* info) {
    const ssize_t n = pread(static_cast<int>(info->fh), buffer, size, offset);
    return n < 0 ? -errno : static_cast<int>(n);
}

int release(const char*, fuse_file_info* info) {
    close(static_cast<int>(info->fh));
    return 0;
}

int statfs(const char*, struct statvfs* st) {
    return fstatvfs(gSource, st) == 0 ? 0 : -errno;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> rest = {argv[0]};
    std::vector<char*> positional;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--delay-us") == 0 && i + 1 < argc) {
            gDelayUs = std::atol(argv[++i]);
        } else if (std::strcmp(argv[i], "--cache-seconds") == 0 && i + 1 < argc) {
            gCacheSeconds = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--counts") == 0 && i + 1 < argc) {
            if (!mapCounts(argv[++i])) {
                std::perror(argv[i]);
                return 2;
            }
        } else if (argv[i][0] != '-' && positional.empty()) {
            positional.push_back(argv[i]);  // the source; FUSE takes the mount point
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (positional.empty()) {
        std::fprintf(stderr,
                     "usage: slow_share_fs SOURCE MOUNTPOINT [--delay-us N] "
                     "[--cache-seconds S] [--counts FILE] [-f] [FUSE options]\n");
        return 2;
    }
    gSource = ::open(positional[0], O_RDONLY | O_DIRECTORY);
    if (gSource < 0) {
        std::perror(positional[0]);
        return 2;
    }
    static char readOnly[] = "-oro,default_permissions,fsname=slow_share";
    rest.push_back(readOnly);

    fuse_operations ops{};
    ops.init = init;
    ops.getattr = getattr;
    ops.readlink = readlink;
    ops.opendir = opendir;
    ops.readdir = readdir;
    ops.releasedir = releasedir;
    ops.open = open;
    ops.read = read;
    ops.release = release;
    ops.statfs = statfs;
    return fuse_main(static_cast<int>(rest.size()), rest.data(), &ops, nullptr);
}
