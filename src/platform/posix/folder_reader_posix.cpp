#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folder_pieces.h"
#include "platform/folder_reader.h"
#include "platform/posix/deep_path.h"
#include "platform/posix/posix_stat.h"
#include "platform/posix/statx_facts.h"

namespace quorvane {

namespace {

// An open folder, read with the system call itself: a directory stream would ask twice more
// of the system per folder, and a walk opens every folder.
class OpenFolder {
  public:
    explicit OpenFolder(const std::string& path)
        : fd_(OpenPath(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY)) {}
    ~OpenFolder() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    int fd() const { return fd_; }

    // The next entry, or null at the end or on a failure, which errno then tells.
    const struct dirent64* next() {
        if (at_ >= filled_) {
            const ssize_t got = getdents64(fd_, buffer_, sizeof buffer_);
            if (got <= 0) {
                errno = got < 0 ? errno : 0;
                return nullptr;
            }
            filled_ = static_cast<std::size_t>(got);
            at_ = 0;
        }
        const auto* entry = reinterpret_cast<const struct dirent64*>(buffer_ + at_);
        at_ += entry->d_reclen;
        return entry;
    }

  private:
    int fd_;
    alignas(struct dirent64) char buffer_[32 * 1024];
    std::size_t filled_ = 0;
    std::size_t at_ = 0;
};

// The stat and the details of a file that is no link from one call, as ReadFileDetails would
// read them; false when the call fails, or finds a link (put there since the folder was
// read), which the caller then stats as before.
bool statDetails(int fd, const char* name, FolderFile& file, bool withOwners) {
    struct statx st;
    if (statx(fd, name, AT_SYMLINK_NOFOLLOW, kDetailsStatxMask, &st) != 0 || S_ISLNK(st.stx_mode)) {
        return false;
    }
    file.stat = FileStatOfStatx(st);
    file.details = std::make_unique<FileDetails>(FileDetailsOfStatx(st, withOwners));
    return true;
}

}  // namespace

void ReadFolderFilesInPieces(const std::string& folder, FolderFileFacts facts,
                             std::size_t pieceSize,
                             const std::function<bool(std::vector<FolderFile>&)>& take,
                             std::error_code& error, FolderExtras* extras) {
    FolderPieces pieces(pieceSize, take);
    error.clear();
    OpenFolder dir(folder);
    if (dir.fd() < 0) {
        error.assign(errno, std::generic_category());
        return;
    }
    const int fd = dir.fd();
    if (extras) {
        struct stat st;
        if (fstat(fd, &st) == 0) {
            extras->identity = FolderIdentity{static_cast<std::uint64_t>(st.st_dev),
                                              static_cast<std::uint64_t>(st.st_ino)};
        }
    }
    const auto addFolder = [&](const char* name, bool link) {
        if (extras) {
            std::uint32_t attributes = attr::kDirectory | (link ? attr::kReparsePoint : 0);
            if (name[0] == '.') {
                attributes |= attr::kHidden;
            }
            extras->folders.push_back(SubFolder{name, link, attributes});
        }
    };
    for (;;) {
        errno = 0;
        const struct dirent64* entry = dir.next();
        if (!entry) {
            if (errno != 0) {
                error.assign(errno, std::generic_category());
            } else {
                pieces.finish();
            }
            return;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        struct stat st;
        FolderFile file;
        switch (entry->d_type) {
            case DT_DIR:
                addFolder(name, false);
                continue;
            case DT_LNK:
            case DT_UNKNOWN:
                // Only a stat tells where a link leads. One that leads nowhere is still in
                // the folder, as the link's own facts.
                if (fstatat(fd, name, &st, 0) != 0) {
                    file.stat = BrokenLinkStat(errno, [&](struct stat& link) {
                        return fstatat(fd, name, &link, AT_SYMLINK_NOFOLLOW);
                    });
                    if (!file.stat.known) {
                        continue;
                    }
                } else if (S_ISDIR(st.st_mode)) {
                    struct stat own;
                    addFolder(name, entry->d_type == DT_LNK ||
                                        (fstatat(fd, name, &own, AT_SYMLINK_NOFOLLOW) == 0 &&
                                         S_ISLNK(own.st_mode)));
                    continue;
                } else {
                    file.stat = FileStatOf(st);
                }
                break;
            default:
                if (facts.details && statDetails(fd, name, file, facts.owners)) {
                    break;
                }
                if (facts.stat && fstatat(fd, name, &st, 0) == 0) {
                    file.stat = FileStatOf(st);
                }
                break;
        }
        file.name = name;
        if (!pieces.add(std::move(file))) {
            return;
        }
    }
}

}  // namespace quorvane
