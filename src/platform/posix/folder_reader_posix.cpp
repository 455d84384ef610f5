#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/folder_pieces.h"
#include "platform/folder_reader.h"
#include "platform/posix/deep_path.h"
#include "platform/posix/posix_stat.h"

namespace quorvane {

namespace {

// Opens a folder of any depth.
DIR* openFolder(const std::string& path) {
    const int fd = OpenPath(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    if (!dir && fd >= 0) {
        const int error = errno;
        close(fd);
        errno = error;
    }
    return dir;
}

class OpenFolder {
  public:
    explicit OpenFolder(const std::string& path) : dir_(openFolder(path)) {}
    ~OpenFolder() {
        if (dir_) {
            closedir(dir_);
        }
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    DIR* get() const { return dir_; }

  private:
    DIR* dir_;
};

}  // namespace

void ReadFolderFilesInPieces(const std::string& folder, bool withStat, std::size_t pieceSize,
                             const std::function<bool(std::vector<FolderFile>&)>& take,
                             std::error_code& error) {
    FolderPieces pieces(pieceSize, take);
    error.clear();
    const OpenFolder dir(folder);
    if (!dir.get()) {
        error.assign(errno, std::generic_category());
        return;
    }
    const int fd = dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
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
                    continue;
                } else {
                    file.stat = FileStatOf(st);
                }
                break;
            default:
                if (withStat && fstatat(fd, name, &st, 0) == 0) {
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
