/*
 * Turns stat and statx results into FileStat records and answers path questions through
 * StatAnyPath, for paths of any length. StatPath follows links and returns an unknown FileStat on
 * any failure. StatPathOrBrokenLink and BrokenLinkStat turn a link that leads nowhere into a
 * record of the link itself, marked brokenLink. KindOfPath tells missing paths apart from paths
 * that cannot be statted for other reasons.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <functional>
#include <system_error>

#include "platform/file_stat.h"
#include "platform/posix/deep_path.h"
#include "platform/posix/posix_stat.h"
#include "platform/posix/statx_facts.h"
#include "platform/system_error.h"

namespace quorvane {

FileStat FileStatOf(const struct stat& st) {
    FileStat stat;
    stat.known = true;
    stat.regular = S_ISREG(st.st_mode);
    // Only a link's own stat is ever a link: one that was not followed, as it leads nowhere.
    stat.brokenLink = S_ISLNK(st.st_mode);
    // Folders, devices and the like get size 0. Only regular files and broken links carry st_size,
    // which for a link is the length of its target text.
    stat.size = stat.regular || stat.brokenLink ? static_cast<std::int64_t>(st.st_size) : 0;
    stat.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    stat.modifiedNanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    stat.device = static_cast<std::uint64_t>(st.st_dev);
    stat.inode = static_cast<std::uint64_t>(st.st_ino);
    return stat;
}

FileStat FileStatOfStatx(const struct statx& sx) {
    // The fields FileStatOf reads, filled as the C library fills a stat from a statx.
    struct stat st {};
    st.st_mode = sx.stx_mode;
    st.st_size = static_cast<off_t>(sx.stx_size);
    st.st_mtim.tv_sec = static_cast<time_t>(sx.stx_mtime.tv_sec);
    st.st_mtim.tv_nsec = static_cast<long>(sx.stx_mtime.tv_nsec);
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    return FileStatOf(st);
}

FileStat BrokenLinkStat(int error, const std::function<int(struct stat&)>& statLink) {
    struct stat st;
    // The followed stat must have failed with ENOENT or ELOOP, and the unfollowed one must then
    // find a link. Otherwise the result is an empty, unknown FileStat.
    if ((error != ENOENT && error != ELOOP) || statLink(st) != 0 || !S_ISLNK(st.st_mode)) {
        return {};
    }
    return FileStatOf(st);
}

FileStat StatPath(const std::string& path) {
    struct stat st;
    if (path.empty() || StatAnyPath(path, st, true) != 0) {
        return {};
    }
    return FileStatOf(st);
}

FileStat StatPathOrBrokenLink(const std::string& path) {
    struct stat st;
    if (path.empty()) {
        return {};
    }
    if (StatAnyPath(path, st, true) == 0) {
        return FileStatOf(st);
    }
    // errno is read straight after the failing followed stat, before anything else can change it.
    return BrokenLinkStat(errno, [&](struct stat& link) { return StatAnyPath(path, link, false); });
}

std::string LinkTarget(const std::string& path) {
    return LinkTargetAnyPath(path);
}

PathKind KindOfPath(const std::string& path) {
    struct stat st {};
    if (path.empty()) {
        return PathKind::kMissing;
    }
    if (StatAnyPath(path, st, true) != 0) {
        const std::error_code error(errno, std::generic_category());
        // ClassifySystemError decides which errors count as missing; every other failure gives
        // kUnknown.
        return ClassifySystemError(error) == SystemErrorKind::kMissing ? PathKind::kMissing
                                                                       : PathKind::kUnknown;
    }
    // Anything that exists and is not a folder, or a link to one, is kOther.
    return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

}  // namespace quorvane
