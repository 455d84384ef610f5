#include "platform/folder_reader.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/windows_path.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/deep_path.h"
#endif

namespace quorvane {

namespace {

// The files of a folder as it is read, handed on a piece at a time.
class Pieces {
  public:
    Pieces(std::size_t size, const std::function<bool(std::vector<FolderFile>&)>& take)
        : size_(size), take_(take) {}

    // Adds a file, and hands on a full piece; false when the reading is to stop.
    bool add(FolderFile file) {
        files_.push_back(std::move(file));
        return files_.size() < size_ || handOn();
    }
    // Hands on what is left at the end of the folder.
    void finish() {
        if (!files_.empty()) {
            handOn();
        }
    }

  private:
    bool handOn() {
        const bool goOn = take_(files_);
        files_.clear();
        return goOn;
    }

    const std::size_t size_;
    const std::function<bool(std::vector<FolderFile>&)>& take_;
    std::vector<FolderFile> files_;
};

}  // namespace

#ifdef _WIN32

namespace {

// Windows counts in 100-nanosecond steps from 1601-01-01.
constexpr std::int64_t kTicksPerSecond = 10000000;
constexpr std::int64_t kTicksTo1970 = 116444736000000000;

std::int64_t secondsSince1970(const FILETIME& time) {
    const auto ticks =
        static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) -
        kTicksTo1970;
    // Rounded down, also before 1970.
    return ticks >= 0 ? ticks / kTicksPerSecond
                      : -((-ticks + kTicksPerSecond - 1) / kTicksPerSecond);
}

FileStat statOf(DWORD attributes, const FILETIME& written, DWORD sizeHigh, DWORD sizeLow) {
    FileStat stat;
    stat.known = true;
    stat.regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    stat.size =
        stat.regular ? static_cast<std::int64_t>((std::uint64_t{sizeHigh} << 32) | sizeLow) : 0;
    stat.modifiedSeconds = secondsSince1970(written);
    return stat;
}

// What a link leads to, by opening it; unknown when it leads nowhere.
FileStat statThroughLink(const std::wstring& extended) {
    const HANDLE handle =
        CreateFileW(extended.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return ok ? statOf(info.dwFileAttributes, info.ftLastWriteTime, info.nFileSizeHigh,
                       info.nFileSizeLow)
              : FileStat{};
}

FileStat statWide(const std::wstring& extended) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (extended.empty() || !GetFileAttributesExW(extended.c_str(), GetFileExInfoStandard, &data)) {
        return {};
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return statThroughLink(extended);
    }
    return statOf(data.dwFileAttributes, data.ftLastWriteTime, data.nFileSizeHigh,
                  data.nFileSizeLow);
}

std::error_code errorFor(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_DIRECTORY:
            return std::make_error_code(std::errc::not_a_directory);
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_NOT_READY:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        default:
            return std::make_error_code(std::errc::io_error);
    }
}

}  // namespace

void ReadFolderFilesInPieces(const std::string& folder, bool withStat, std::size_t pieceSize,
                             const std::function<bool(std::vector<FolderFile>&)>& take,
                             std::error_code& error) {
    Pieces pieces(pieceSize, take);
    error.clear();
    std::wstring base = extendedPath(folder);
    if (base.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return;
    }
    if (base.back() != L'\\') {
        base += L'\\';
    }
    WIN32_FIND_DATAW data{};
    const HANDLE handle =
        FindFirstFileExW((base + L'*').c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Only an empty root yields nothing at all; elsewhere the folder is missing.
        const DWORD attributes = GetFileAttributesW(base.c_str());
        if (code != ERROR_FILE_NOT_FOUND || attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            error = errorFor(code == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : code);
        }
        return;
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        FileStat stat;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link is what it leads to; one that leads nowhere, or to a folder, is left out.
            stat = statThroughLink(base + data.cFileName);
            if (!stat.known || !stat.regular) {
                continue;
            }
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            continue;
        } else {
            stat = statOf(data.dwFileAttributes, data.ftLastWriteTime, data.nFileSizeHigh,
                          data.nFileSizeLow);
        }
        if (!pieces.add(FolderFile{fromWide(data.cFileName), withStat ? stat : FileStat{}})) {
            FindClose(handle);
            return;
        }
    } while (FindNextFileW(handle, &data));
    const DWORD code = GetLastError();
    FindClose(handle);
    if (code != ERROR_NO_MORE_FILES) {
        error = errorFor(code);
    } else {
        pieces.finish();
    }
}

FileStat StatPath(const std::string& path) {
    return statWide(extendedPath(path));
}

#else

namespace {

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
    Pieces pieces(pieceSize, take);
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
                // Only a stat tells where a link leads; one that leads nowhere is left out.
                if (fstatat(fd, name, &st, 0) != 0 || S_ISDIR(st.st_mode)) {
                    continue;
                }
                file.stat = statOf(st);
                break;
            default:
                if (withStat && fstatat(fd, name, &st, 0) == 0) {
                    file.stat = statOf(st);
                }
                break;
        }
        file.name = name;
        if (!pieces.add(std::move(file))) {
            return;
        }
    }
}

FileStat StatPath(const std::string& path) {
    struct stat st;
    if (path.empty() || StatAnyPath(path, st, true) != 0) {
        return {};
    }
    return statOf(st);
}

#endif

}  // namespace quorvane
