#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <system_error>

#include "platform/file_stat.h"
#include "platform/posix/deep_path.h"
#include "platform/posix/posix_stat.h"
#include "platform/system_error.h"

namespace quorvane {

FileStat FileStatOf(const struct stat& st) {
    FileStat stat;
    stat.known = true;
    stat.regular = S_ISREG(st.st_mode);
    // Only a link's own stat is ever a link: one that was not followed, as it leads nowhere.
    stat.brokenLink = S_ISLNK(st.st_mode);
    stat.size = stat.regular || stat.brokenLink ? static_cast<std::int64_t>(st.st_size) : 0;
    stat.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    stat.modifiedNanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    stat.device = static_cast<std::uint64_t>(st.st_dev);
    stat.inode = static_cast<std::uint64_t>(st.st_ino);
    return stat;
}

FileStat BrokenLinkStat(int error, const std::function<int(struct stat&)>& statLink) {
    struct stat st;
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
        return ClassifySystemError(error) == SystemErrorKind::kMissing ? PathKind::kMissing
                                                                       : PathKind::kUnknown;
    }
    return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kOther;
}

}  // namespace quorvane
