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

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/deep_path.h"
#include "platform/system_error.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwNotFound() {
    throw Failure(errnum::kPathNotFound, "Path not found");
}

// The path without its final separators; a root keeps its own.
std::string withoutFinalSeparators(const std::string& path) {
    const auto last = path.find_last_not_of(kSeparator);
    if (last == std::string::npos) {
        return path.empty() ? path : std::string(1, kSeparator);
    }
    return path.substr(0, last + 1);
}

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
    throw SystemFailure(std::error_code(error, std::generic_category()),
                        FailureContext::kFolderObject);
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

}  // namespace

std::unique_ptr<FolderObject> RealFileSystem::getFolder(const std::string& path) {
    if (path.empty()) {
        throwNotFound();
    }
    return std::make_unique<RealFolder>(path);
}

}  // namespace quorvane
