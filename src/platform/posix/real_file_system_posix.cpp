#include "platform/real_file_system.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "platform/paths.h"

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

namespace fs = std::filesystem;

namespace {

// The runtime's "Path/File access error", for failures that are neither denial nor absence.
constexpr int kAccessError = 75;

#ifndef _WIN32
[[noreturn]] void throwFor(std::error_code ec) {
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) {
        throw Failure(errnum::kPermissionDenied, "Permission denied");
    }
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
        ec == std::errc::filename_too_long || ec == std::errc::too_many_symbolic_link_levels) {
        throw Failure(errnum::kPathNotFound, "Path not found");
    }
    throw Failure(kAccessError, "Path/File access error: " + ec.message());
}
#endif

[[noreturn]] void throwNotFound() {
    throw Failure(errnum::kPathNotFound, "Path not found");
}

// The path without its final separators; a root keeps its own.
std::string withoutFinalSeparators(const std::string& path) {
    const auto last = path.find_last_not_of(kSeparator);
    if (last == std::string::npos) {
        return path.empty() ? path : std::string(1, kSeparator);
    }
#ifdef _WIN32
    if (last == 1 && path[1] == ':') {
        return path.substr(0, 3);
    }
#endif
    return path.substr(0, last + 1);
}

#ifndef _WIN32

std::string lastComponent(const std::string& trimmed) {
    const auto pos = trimmed.find_last_of(kSeparator);
    return pos == std::string::npos ? trimmed : trimmed.substr(pos + 1);
}

bool isRootPath(const std::string& trimmed) {
    if (trimmed.size() == 1 && trimmed[0] == kSeparator) {
        return true;
    }
    // Only "." or ".." components can lead a longer path back to the root.
    if (trimmed.find('.') == std::string::npos) {
        return false;
    }
    const fs::path normal = toFsPath(trimmed).lexically_normal();
    return normal.has_root_directory() && normal.relative_path().empty();
}

// What the attributes and the identity are computed from.
struct Facts {
    bool link = false;
    bool ownerMayWrite = true;
    std::optional<FolderIdentity> identity;
};

std::uint32_t attributesOf(const std::string& name, const Facts& facts) {
    std::uint32_t value = attr::kDirectory;
    if (!name.empty() && name[0] == '.') {
        value |= attr::kHidden;
    }
    if (!facts.ownerMayWrite) {
        value |= attr::kReadOnly;
    }
    if (facts.link) {
        value |= attr::kReparsePoint;
    }
    return value;
}

[[noreturn]] void throwForErrno(int error) {
    throwFor(std::error_code(error, std::generic_category()));
}

FolderIdentity identityOf(const struct stat& st) {
    return FolderIdentity{static_cast<std::uint64_t>(st.st_dev),
                          static_cast<std::uint64_t>(st.st_ino)};
}

// Facts of a folder from its own stat and its target's; fails unless it is a folder.
template <typename Stat>
Facts factsFrom(Stat&& statAt) {
    struct stat st {};
    if (statAt(st, false) != 0) {
        throwForErrno(errno);
    }
    const bool link = S_ISLNK(st.st_mode);
    if (link && statAt(st, true) != 0) {
        throwForErrno(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        throwNotFound();
    }
    return Facts{link, (st.st_mode & S_IWUSR) != 0, identityOf(st)};
}

// Facts of a folder `name` relative to `dirFd`.
Facts readFacts(int dirFd, const char* name) {
    return factsFrom([&](struct stat& st, bool follow) {
        return ::fstatat(dirFd, name, &st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
    });
}

Facts readFacts(const std::string& path) {
    return factsFrom([&](struct stat& st, bool follow) { return StatAnyPath(path, st, follow); });
}

#ifdef O_PATH
constexpr int kLookOnly = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kLookOnly = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The identities of the folder open as `fd` and of every folder above it. Takes `fd`.
std::vector<FolderIdentity> lineageOf(int fd) {
    if (fd < 0) {
        throwForErrno(errno);
    }
    std::vector<FolderIdentity> lineage;
    for (;;) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) {
            const int error = errno;
            ::close(fd);
            throwForErrno(error);
        }
        // The root is its own parent.
        if (!lineage.empty() && lineage.back() == identityOf(st)) {
            break;
        }
        lineage.push_back(identityOf(st));
        const int up = ::openat(fd, "..", kLookOnly);
        ::close(fd);
        if (up < 0) {
            throwForErrno(errno);
        }
        fd = up;
    }
    ::close(fd);
    return lineage;
}

// An open directory, shared by its enumerator and the folders it yields, so that their
// facts are read relative to it.
class Directory {
  public:
    explicit Directory(DIR* dir) : dir_(dir) {}
    ~Directory() { ::closedir(dir_); }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    DIR* get() const { return dir_; }
    int fd() const { return ::dirfd(dir_); }

  private:
    DIR* dir_;
};

std::shared_ptr<Directory> openDirectory(const std::string& path) {
    const int fd = OpenPath(path, O_RDONLY | O_DIRECTORY);
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        throwForErrno(error);
    }
    return std::make_shared<Directory>(dir);
}

class RealFolder : public FolderObject {
  public:
    // A folder reached by its path; its facts are read at once, to fail for a missing one.
    explicit RealFolder(std::string path)
        : path_(withoutFinalSeparators(path)),
          name_(isRootPath(path_) ? std::string() : lastComponent(path_)),
          facts_(readFacts(path_)) {}

    // A folder found in `parent`; a plain folder's facts are read only when asked for.
    RealFolder(std::string path, std::string name, std::shared_ptr<Directory> parent,
               std::optional<Facts> facts)
        : path_(std::move(path)),
          name_(std::move(name)),
          parent_(std::move(parent)),
          facts_(std::move(facts)) {}

    std::uint32_t attributes() override { return attributesOf(name_, facts()); }
    bool isRootFolder() override { return isRootPath(path_); }
    std::string name() override { return name_; }
    std::unique_ptr<SubFolderEnumerator> subFolders() override;
    std::optional<FolderIdentity> identity() override { return facts().identity; }
    // A folder the directory read called a plain folder is no link: no stat needed.
    bool isLink() override { return facts_ && facts_->link; }
    std::vector<FolderIdentity> lineage() override {
        return lineageOf(parent_ ? ::openat(parent_->fd(), name_.c_str(), kLookOnly)
                                 : OpenPath(path_, kLookOnly));
    }

  private:
    const Facts& facts() {
        if (!facts_) {
            facts_ = readFacts(parent_->fd(), name_.c_str());
        }
        return *facts_;
    }

    std::string path_;
    std::string name_;
    std::shared_ptr<Directory> parent_;
    std::optional<Facts> facts_;
};

class RealSubFolders : public SubFolderEnumerator {
  public:
    RealSubFolders(std::string path, std::shared_ptr<Directory> dir)
        : prefix_(path.back() == '/' ? path : path + '/'), dir_(std::move(dir)) {}

    std::unique_ptr<FolderObject> next() override {
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir_->get());
            if (!entry) {
                if (errno != 0) {
                    throwForErrno(errno);
                }
                return nullptr;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            std::optional<Facts> facts;
            // The directory read tells plain folders apart without a stat; links and
            // unknown types need one.
            if (entry->d_type != DT_DIR) {
                if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN) {
                    continue;
                }
                try {
                    facts = readFacts(dir_->fd(), entry->d_name);
                } catch (const Failure&) {
                    continue;
                }
            }
            std::string nameText(name);
            return std::make_unique<RealFolder>(prefix_ + nameText, std::move(nameText), dir_,
                                                std::move(facts));
        }
    }

  private:
    std::string prefix_;
    std::shared_ptr<Directory> dir_;
};

std::unique_ptr<SubFolderEnumerator> RealFolder::subFolders() {
    return std::make_unique<RealSubFolders>(path_, openDirectory(path_));
}

#else  // _WIN32

[[noreturn]] void throwForWin32(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            throw Failure(errnum::kPermissionDenied, "Permission denied");
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_NOT_READY:
        case ERROR_FILENAME_EXCED_RANGE:
            throwNotFound();
        default:
            throw Failure(kAccessError, "Path/File access error: " + std::system_category().message(
                                                                         static_cast<int>(error)));
    }
}

// The bits the scripting runtime reports of a folder's attributes.
constexpr DWORD kReportedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT |
                                      FILE_ATTRIBUTE_COMPRESSED;

// "\\?\C:\" or "\\?\UNC\server\share": a drive or share root.
bool isRootOf(std::wstring extended) {
    while (extended.size() > 7 && extended.back() == L'\\') {
        extended.pop_back();
    }
    const std::wstring_view rest = std::wstring_view(extended).substr(4);
    if (rest.substr(0, 4) == L"UNC\\") {
        const auto server = rest.substr(4);
        const auto slash = server.find(L'\\');
        return slash != std::wstring_view::npos && slash > 0 && slash + 1 < server.size() &&
               server.find(L'\\', slash + 1) == std::wstring_view::npos;
    }
    return rest.size() >= 2 && rest.size() <= 3 && rest[1] == L':' &&
           (rest.size() == 2 || rest[2] == L'\\');
}

// The last component of an extended path.
std::string nameOf(const std::wstring& extended) {
    std::wstring trimmed = extended;
    while (!trimmed.empty() && trimmed.back() == L'\\') {
        trimmed.pop_back();
    }
    return fromWide(trimmed.substr(trimmed.find_last_of(L'\\') + 1));
}

// Volume and file index of what the path resolves to, links followed.
std::optional<FolderIdentity> identityOf(const std::wstring& extended) {
    const HANDLE handle =
        CreateFileW(extended.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!ok) {
        return std::nullopt;
    }
    return FolderIdentity{info.dwVolumeSerialNumber,
                          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

class RealFolder : public FolderObject {
  public:
    // A folder reached by its path; its attributes are read at once, to fail for a missing one.
    explicit RealFolder(const std::string& path)
        : path_(withoutFinalSeparators(path)), extended_(extendedPath(path_)) {
        if (extended_.empty()) {
            throwNotFound();
        }
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(extended_.c_str(), GetFileExInfoStandard, &data)) {
            throwForWin32(GetLastError());
        }
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            throwNotFound();
        }
        attributes_ = data.dwFileAttributes;
        root_ = isRootOf(extended_);
        name_ = root_ ? std::string() : nameOf(extended_);
    }

    // A folder found by the directory read, with the attributes it reported.
    RealFolder(std::string path, std::string name, DWORD attributes)
        : path_(std::move(path)),
          name_(std::move(name)),
          extended_(extendedPath(path_)),
          attributes_(attributes) {}

    std::uint32_t attributes() override { return attributes_ & kReportedAttributes; }
    bool isRootFolder() override { return root_; }
    std::string name() override { return name_; }
    std::unique_ptr<SubFolderEnumerator> subFolders() override;
    bool isLink() override { return (attributes_ & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    std::optional<FolderIdentity> identity() override {
        if (!identityRead_) {
            identity_ = identityOf(extended_);
            identityRead_ = true;
        }
        return identity_;
    }

  private:
    std::string path_;
    std::string name_;
    std::wstring extended_;
    DWORD attributes_ = 0;
    bool root_ = false;
    bool identityRead_ = false;
    std::optional<FolderIdentity> identity_;
};

class RealSubFolders : public SubFolderEnumerator {
  public:
    RealSubFolders(const std::string& path, const std::wstring& extended)
        : prefix_(!path.empty() && path.back() == kSeparator ? path : path + kSeparator) {
        std::wstring pattern = extended;
        if (pattern.empty() || pattern.back() != L'\\') {
            pattern += L'\\';
        }
        pattern += L'*';
        handle_ = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data_, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
        if (handle_ == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            // An empty root has not even "." and "..".
            if (error != ERROR_FILE_NOT_FOUND) {
                throwForWin32(error);
            }
        } else {
            pending_ = true;
        }
    }
    ~RealSubFolders() override {
        if (handle_ != INVALID_HANDLE_VALUE) {
            FindClose(handle_);
        }
    }
    RealSubFolders(const RealSubFolders&) = delete;
    RealSubFolders& operator=(const RealSubFolders&) = delete;

    std::unique_ptr<FolderObject> next() override {
        while (handle_ != INVALID_HANDLE_VALUE) {
            if (!pending_ && !FindNextFileW(handle_, &data_)) {
                const DWORD error = GetLastError();
                if (error != ERROR_NO_MORE_FILES) {
                    throwForWin32(error);
                }
                return nullptr;
            }
            pending_ = false;
            const std::wstring_view name = data_.cFileName;
            if (name == L"." || name == L".." ||
                (data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                continue;
            }
            std::string text = fromWide(data_.cFileName);
            return std::make_unique<RealFolder>(prefix_ + text, std::move(text),
                                                data_.dwFileAttributes);
        }
        return nullptr;
    }

  private:
    std::string prefix_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW data_{};
    bool pending_ = false;
};

std::unique_ptr<SubFolderEnumerator> RealFolder::subFolders() {
    return std::make_unique<RealSubFolders>(path_, extended_);
}

#endif

}  // namespace

std::unique_ptr<FolderObject> RealFileSystem::getFolder(const std::string& path) {
    if (path.empty()) {
        throwNotFound();
    }
    return std::make_unique<RealFolder>(path);
}

}  // namespace quorvane
