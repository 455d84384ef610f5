/*
 * Mounts a tmpfs of a given size on a fresh temporary folder and can fill it down to a chosen
 * amount of free space. On Windows every call is a stub that leaves it unmounted with the reason
 * set. A refused mount leaves the folder in place as a plain one, and the destructor unmounts only
 * what it mounted before removing the folder.
 */
#include "support/small_tmpfs.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <sys/statvfs.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace quorvane::test {

namespace fs = std::filesystem;

#ifdef _WIN32
SmallTmpfs::SmallTmpfs(std::size_t) : why_("no tmpfs on Windows") {}
SmallTmpfs::~SmallTmpfs() = default;
void SmallTmpfs::fillUpTo(std::size_t, const std::string&) const {}
#else

SmallTmpfs::SmallTmpfs(std::size_t kilobytes) {
    std::string pattern = (fs::temp_directory_path() / "quorvane-tmpfs-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the string's own writable buffer is passed. Failing
    // here throws before anything needs undoing.
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("cannot create a mount point");
    }
    path_ = pattern;
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0777";
    if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
        mounted_ = true;
    } else {
        why_ = std::string("cannot mount a small tmpfs here (") + std::strerror(errno) +
               "); run as root to test a full disk";
    }
}

SmallTmpfs::~SmallTmpfs() {
    if (mounted_) {
        // MNT_DETACH unmounts even while something still uses the mount, so the folder can be
        // removed next.
        umount2(path_.c_str(), MNT_DETACH);
    }
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void SmallTmpfs::fillUpTo(std::size_t leftBytes, const std::string& name) const {
    struct statvfs info {};
    if (statvfs(path_.c_str(), &info) != 0) {
        throw std::runtime_error("statvfs failed");
    }
    const std::size_t free = static_cast<std::size_t>(info.f_bavail) * info.f_frsize;
    if (free <= leftBytes) {
        return;
    }
    FILE* f = std::fopen((path_ + "/" + name).c_str(), "wb");
    if (!f) {
        throw std::runtime_error("cannot create the filler");
    }
    // Free space is counted as f_bavail blocks of f_frsize bytes. For example, 409600 bytes free
    // and leftBytes 1024 give a filler of 408576 zero bytes.
    const std::vector<char> zeros(free - leftBytes, '\0');
    std::fwrite(zeros.data(), 1, zeros.size(), f);
    std::fclose(f);
}

#endif

}  // namespace quorvane::test
