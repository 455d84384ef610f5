/*
 * Reads a file's details (birth and access times, mode, owner and group ids and names, device and
 * inode) with statx, for paths of any length. ReadFileDetails first stats the path without
 * following it. For a link it records the link's own facts and target, then stats again through
 * the link; when the link leads nowhere, the link's own facts serve as the file's.
 * FileDetailsOfStatx turns one statx result into FileDetails, and the folder reader calls it
 * directly with a statx it already holds. Owner and group names come from one process-wide cache
 * guarded by a mutex, which all threads share.
 */
#include "platform/file_details.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/failure.h"
#include "platform/posix/deep_path.h"
#include "platform/posix/statx_facts.h"

namespace quorvane {

namespace {

// A kernel without statx gets a stat, which knows no birth time.
int statWithoutBirth(const std::string& path, struct statx& st) {
    struct stat old {};
    // This follows links, so on a kernel without statx a link is seen as what it leads to.
    if (StatAnyPath(path, old, true) != 0) {
        return -1;
    }
    // Only the basic-stats mask is claimed, so the STATX_BTIME test in FileDetailsOfStatx finds no
    // birth time.
    st.stx_mask = STATX_BASIC_STATS;
    st.stx_mode = static_cast<std::uint16_t>(old.st_mode);
    st.stx_uid = old.st_uid;
    st.stx_gid = old.st_gid;
    st.stx_atime.tv_sec = old.st_atim.tv_sec;
    // major and minor split st_dev into the two numbers statx reports, and makedev joins them
    // again later.
    st.stx_dev_major = major(old.st_dev);
    st.stx_dev_minor = minor(old.st_dev);
    st.stx_ino = old.st_ino;
    return 0;
}

int statDetailsOnce(const std::string& path, struct statx& st, bool follow) {
    constexpr unsigned kMask = kDetailsStatxMask;
    int result = -1;
    // A short path goes straight to statx. A longer one is opened with O_PATH (plus O_NOFOLLOW for
    // a link's own facts) and statted through its descriptor with AT_EMPTY_PATH.
    if (path.size() < PATH_MAX) {
        result = ::statx(AT_FDCWD, path.c_str(), follow ? 0 : AT_SYMLINK_NOFOLLOW, kMask, &st);
    } else if (const int fd = OpenPath(path, O_PATH | (follow ? 0 : O_NOFOLLOW)); fd >= 0) {
        result = ::statx(fd, "", AT_EMPTY_PATH, kMask, &st);
        // The statx errno is kept across the close, because statFallback and ReadFileDetails read
        // it afterwards.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return result;
}

// A kernel without statx gets a stat of what the link leads to, which knows no birth time.
int statFallback(const std::string& path, struct statx& st) {
    // Only ENOSYS, a kernel without statx, falls back; any other errno keeps the failure.
    return errno == ENOSYS ? statWithoutBirth(path, st) : -1;
}

// Owner and group names, looked up once per number: a tree has few of them.
class NameCache {
  public:
    std::string user(uid_t uid) {
        const std::lock_guard lock(mutex_);
        // try_emplace inserts an empty name the first time a number is seen, so fresh marks the
        // one lookup that is needed. The lookup runs under the lock, so other threads wait for it.
        auto [it, fresh] = users_.try_emplace(uid);
        if (fresh) {
            it->second = lookUpUser(uid);
        }
        return it->second;
    }
    std::string group(gid_t gid) {
        const std::lock_guard lock(mutex_);
        auto [it, fresh] = groups_.try_emplace(gid);
        if (fresh) {
            it->second = lookUpGroup(gid);
        }
        return it->second;
    }

  private:
    static std::string lookUpUser(uid_t uid) {
        // 16384 bytes hold the entry's strings. If getpwuid_r fails or finds no entry, the number
        // itself becomes the name, so uid 1234 becomes "1234".
        std::vector<char> buffer(16384);
        passwd entry{};
        passwd* found = nullptr;
        if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
            return found->pw_name;
        }
        return std::to_string(uid);
    }
    static std::string lookUpGroup(gid_t gid) {
        std::vector<char> buffer(16384);
        struct group entry {};
        struct group* found = nullptr;
        if (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
            return found->gr_name;
        }
        return std::to_string(gid);
    }

    std::mutex mutex_;
    std::map<uid_t, std::string> users_;
    std::map<gid_t, std::string> groups_;
};

NameCache& names() {
    // A function-local static, built once on first use even when several threads call at the same
    // time.
    static NameCache cache;
    return cache;
}

// As ls shows it: the type, then read, write and run for owner, group and others, with
// set-id and sticky bits in the run places.
std::string modeText(unsigned mode) {
    // Starts with every permission letter present and '?' as the type, then blanks each missing
    // bit. An unknown file type keeps its '?'.
    std::string text = "?rwxrwxrwx";
    switch (mode & S_IFMT) {
        case S_IFREG:
            text[0] = '-';
            break;
        case S_IFDIR:
            text[0] = 'd';
            break;
        case S_IFLNK:
            text[0] = 'l';
            break;
        case S_IFIFO:
            text[0] = 'p';
            break;
        case S_IFSOCK:
            text[0] = 's';
            break;
        case S_IFCHR:
            text[0] = 'c';
            break;
        case S_IFBLK:
            text[0] = 'b';
            break;
        default:
            break;
    }
    for (int i = 0; i < 9; ++i) {
        // i = 0 tests 0400 (owner read) at index 1, and so on down to i = 8, which tests 0001
        // (others run) at index 9.
        if ((mode & (0400u >> i)) == 0) {
            text[static_cast<std::size_t>(i) + 1] = '-';
        }
    }
    // A set-id or sticky bit shows lowercase over a run bit that is set and uppercase over one
    // that is not. For example, 04755 gives "-rwsr-xr-x" and 04644 gives "-rwSr--r--".
    const auto special = [&](std::size_t at, unsigned bit, char set) {
        if (mode & bit) {
            text[at] = text[at] == '-' ? static_cast<char>(set - 'a' + 'A') : set;
        }
    };
    special(3, S_ISUID, 's');
    special(6, S_ISGID, 's');
    special(9, S_ISVTX, 't');
    return text;
}

}  // namespace

FileDetails ReadFileDetails(const std::string& path, bool withOwners) {
    const auto unreadable = [&] {
        // An empty path reports ENOENT rather than whatever errno happens to hold.
        return Failure(errnum::kFileNotFound, std::strerror(path.empty() ? ENOENT : errno));
    };
    // The path itself first: a file that is no link needs no second call.
    struct statx own {};
    // The unfollowed statx comes first. If it fails, statFallback tries a plain stat, but only
    // when statx itself is missing.
    if (path.empty() || (statDetailsOnce(path, own, false) != 0 && statFallback(path, own) != 0)) {
        throw unreadable();
    }
    // st starts as the path's own facts, which are the final answer for anything that is not a
    // link.
    struct statx st = own;
    std::optional<LinkFacts> link;
    if (S_ISLNK(own.stx_mode)) {
        link.emplace();
        link->target = LinkTargetAnyPath(path);
        link->size = static_cast<std::int64_t>(own.stx_size);
        link->modifiedSeconds = own.stx_mtime.tv_sec;
        link->modifiedNanoseconds = static_cast<std::int32_t>(own.stx_mtime.tv_nsec);
        // The birth time is kept only when the file system reported it in the mask.
        if ((own.stx_mask & STATX_BTIME) != 0) {
            link->createdSeconds = own.stx_btime.tv_sec;
        }
        link->accessedSeconds = own.stx_atime.tv_sec;
        link->modeBits = own.stx_mode;
        link->mode = modeText(own.stx_mode);
        link->ownerId = own.stx_uid;
        link->groupId = own.stx_gid;
        link->device = makedev(own.stx_dev_major, own.stx_dev_minor);
        link->inode = own.stx_ino;
        if (withOwners) {
            link->owner = names().user(own.stx_uid);
            link->group = names().group(own.stx_gid);
        }
        // A link that leads nowhere has its own details, as its row has its own size and
        // time.
        if (statDetailsOnce(path, st, true) != 0) {
            // Only a missing target (ENOENT) or a loop of links (ELOOP) counts as a link that
            // leads nowhere; any other failure throws.
            if (errno != ENOENT && errno != ELOOP) {
                throw unreadable();
            }
            // The link's own facts stand in for the target's, so the row still has a mode, ids and
            // an inode.
            st = own;
        }
    }
    FileDetails details = FileDetailsOfStatx(st, withOwners);
    // link is set only for a link; the rest of details describes the target when there is one.
    details.link = std::move(link);
    return details;
}

FileDetails FileDetailsOfStatx(const struct statx& st, bool withOwners) {
    FileDetails details;
    if ((st.stx_mask & STATX_BTIME) != 0) {
        details.createdSeconds = st.stx_btime.tv_sec;
    }
    details.accessedSeconds = st.stx_atime.tv_sec;
    details.mode = modeText(st.stx_mode);
    details.modeBits = st.stx_mode;
    details.ownerId = st.stx_uid;
    details.groupId = st.stx_gid;
    // makedev joins the major and minor numbers back into a single dev_t, as stat's st_dev would
    // hold it.
    details.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    details.inode = st.stx_ino;
    // Names are looked up only when asked for, and then through the shared cache.
    if (withOwners) {
        details.owner = names().user(st.stx_uid);
        details.group = names().group(st.stx_gid);
    }
    return details;
}

bool IsHiddenFile(const std::string&, std::string_view name) {
    // A name is hidden when it starts with a dot, whatever folder holds it. An empty name is not
    // hidden.
    return !name.empty() && name[0] == '.';
}

}  // namespace quorvane
