/*
 * Lists the entries of a folder that are not folders, together with their stat when asked, and
 * gives a single stat of a path. On Windows this goes through std::filesystem. Elsewhere it uses
 * readdir on a folder opened through OpenPath, so a folder of any depth can be read, and it stats
 * each entry relative to that open folder. On both systems a read that fails partway returns an
 * empty list with the error set.
 */
#include "platform/folder_reader.h"

#ifdef _WIN32
#include <chrono>
#include <filesystem>

#include "platform/paths.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/deep_path.h"
#endif

namespace quorvane {

#ifdef _WIN32

namespace fs = std::filesystem;

namespace {

FileStat statOf(const fs::path& path) {
    FileStat stat;
    std::error_code ec;
    const auto status = fs::status(path, ec);
    const auto time = fs::last_write_time(path, ec);
    if (ec) {
        return stat;
    }
    stat.known = true;
    stat.regular = fs::is_regular_file(status);
    // Only regular files get a size; folders, devices and pipes report 0.
    stat.size = stat.regular ? static_cast<std::int64_t>(fs::file_size(path, ec)) : 0;
    const auto sys = std::chrono::file_clock::to_sys(time);
    // Floor, not truncation, so a time before 1970 still rounds down to the earlier second.
    stat.modifiedSeconds = std::chrono::floor<std::chrono::seconds>(sys).time_since_epoch().count();
    return stat;
}

}  // namespace

std::vector<FolderFile> ReadFolderFiles(const std::string& folder, bool withStat,
                                        std::error_code& error) {
    std::vector<FolderFile> files;
    error.clear();
    fs::directory_iterator it(toFsPath(folder), error);
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        std::error_code typeEc;
        // Entries that exist() reports missing, such as links that lead nowhere, are skipped, and
        // so are entries whose type cannot be read.
        if (it->is_directory(typeEc) || typeEc || !it->exists(typeEc) || typeEc) {
            continue;
        }
        FolderFile file{fromFsPath(it->path().filename()), {}};
        if (withStat) {
            file.stat = statOf(it->path());
        }
        files.push_back(std::move(file));
    }
    // A failure partway through discards what was gathered, so the caller never mistakes a partial
    // list for a whole one.
    if (error) {
        files.clear();
    }
    return files;
}

FileStat StatPath(const std::string& path) {
    return statOf(toFsPath(path));
}

#else

namespace {

// Only whole seconds are taken; the nanoseconds stay 0.
FileStat statOf(const struct stat& st) {
    FileStat stat;
    stat.known = true;
    stat.regular = S_ISREG(st.st_mode);
    stat.size = stat.regular ? static_cast<std::int64_t>(st.st_size) : 0;
    stat.modifiedSeconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    return stat;
}

// Opens a folder of any depth.
DIR* openFolder(const std::string& path) {
    // An empty path lists the current folder.
    const int fd = OpenPath(path.empty() ? "." : path, O_RDONLY | O_DIRECTORY);
    DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
    // If fdopendir fails the descriptor is still open, so it is closed here while errno is kept
    // for the caller.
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

std::vector<FolderFile> ReadFolderFiles(const std::string& folder, bool withStat,
                                        std::error_code& error) {
    std::vector<FolderFile> files;
    error.clear();
    const OpenFolder dir(folder);
    if (!dir.get()) {
        error.assign(errno, std::generic_category());
        return files;
    }
    const int fd = dirfd(dir.get());
    for (;;) {
        // readdir returns null both at the end and on error, and only a cleared errno tells the
        // two apart.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                error.assign(errno, std::generic_category());
                files.clear();
            }
            return files;
        }
        const char* name = entry->d_name;
        // Skips "." and "..".
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        struct stat st;
        FolderFile file;
        switch (entry->d_type) {
            case DT_DIR:
                continue;
            case DT_LNK:
            // The entry type does not say where a link leads, and some file systems report no type
            // at all, so a following stat decides. A failed stat or a folder is skipped. Since the
            // stat was made anyway, it is kept even without withStat.
            case DT_UNKNOWN:
                // Only a stat tells where a link leads; one that leads nowhere is left out.
                if (fstatat(fd, name, &st, 0) != 0 || S_ISDIR(st.st_mode)) {
                    continue;
                }
                file.stat = statOf(st);
                break;
            default:
                // A failed stat leaves the entry listed with its stat unknown.
                if (withStat && fstatat(fd, name, &st, 0) == 0) {
                    file.stat = statOf(st);
                }
                break;
        }
        file.name = name;
        files.push_back(std::move(file));
    }
}

FileStat StatPath(const std::string& path) {
    struct stat st;
    // An empty path gives an unknown stat without asking the system.
    if (path.empty() || StatAnyPath(path, st, true) != 0) {
        return {};
    }
    return statOf(st);
}

#endif

}  // namespace quorvane
