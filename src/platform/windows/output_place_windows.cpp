#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_replace.h"
#include "platform/output_place.h"
#include "platform/paths.h"
#include "platform/resolved_path.h"
#include "platform/temp_file_registry.h"
#include "platform/windows/windows_path.h"

// Windows keeps its files by path: a folder that another user may change is rare there (a
// user's folders are their own), so the working file is named, and renamed, by its path.

namespace quorvane {

void (*WorkingFileStepHook)(const std::string& path) = nullptr;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kNameStemBytes = 200;

[[noreturn]] void throwErrno(int error) {
    throw std::system_error(error, std::generic_category());
}

}  // namespace

OutputPlace::OutputPlace(const std::string& destination) : given_(destination) {
    std::error_code ec;
    fs::path target = toFsPath(destination);
    if (fs::is_symlink(target, ec)) {
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec) {
            target = resolved;
        }
    }
    path_ = fromFsPath(target);
    name_ = fromFsPath(target.filename());
    const fs::file_status status = fs::status(target, ec);
    kind_ = !fs::exists(status)           ? Kind::kNothing
            : fs::is_regular_file(status) ? Kind::kFile
            : fs::is_directory(status)    ? Kind::kFolder
                                          : Kind::kOther;
    if (name_.empty() || name_ == "." || name_ == "..") {
        kind_ = Kind::kFolder;
    }
    if (kind_ != Kind::kNothing) {
        identity_ = ResolvePath(path_).identity;
    }
    const fs::path parent = target.parent_path();
    const ResolvedPath folder = ResolvePath(parent.empty() ? "." : fromFsPath(parent));
    if (folder.kind != ResolvedPath::Kind::kFolder) {
        throw Failure(errnum::kPathNotFound, "cannot open the folder " + fromFsPath(parent) + ": " +
                                                 std::strerror(ENOENT));
    }
    folderIdentity_ = folder.identity.value_or(FolderIdentity{});
}

OutputPlace::~OutputPlace() = default;

void OutputPlace::checkWritable() const {
    if (kind_ != Kind::kFile) {
        return;
    }
    const int fd = _wopen(toWide(path_).c_str(), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (fd < 0) {
        throw Failure(errnum::kPermissionDenied, std::strerror(errno));
    }
    _close(fd);
}

bool OutputPlace::readExisting(const std::function<bool(const std::string& name)>& reader) const {
    return kind_ == Kind::kFile && reader(path_);
}

WorkingFile::WorkingFile(std::shared_ptr<const OutputPlace> place) : place_(std::move(place)) {
    if (place_->kind() == OutputPlace::Kind::kFolder) {
        throwErrno(EISDIR);
    }
    const fs::path target = toFsPath(place_->path());
    const std::string folder = fromFsPath(target.parent_path());
    const std::string prefix = (folder.empty() ? std::string() : folder + kSeparator) + "." +
                               place_->name().substr(0, kNameStemBytes) + ".";
    path_ = CreateRegisteredFile(prefix, "");
    registered_ = path_;
    fd_ = _wopen(toWide(path_).c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) {
        const int error = errno;
        RemoveRegisteredFile(path_);
        throwErrno(error);
    }
    open_ = true;
    openName_ = path_;
    if (WorkingFileStepHook) {
        WorkingFileStepHook(path_);
    }
}

std::unique_ptr<WorkingFile> WorkingFile::Nameless(const std::string& folder) {
    // Windows cannot open a file again once its name is gone: it keeps one, removed at the end.
    std::unique_ptr<WorkingFile> file(new WorkingFile());
    file->path_ = CreateRegisteredFile(fromFsPath(toFsPath(folder) / "Quorvane-"), ".xlsx");
    file->registered_ = file->path_;
    file->openName_ = file->path_;
    file->open_ = true;
    return file;
}

WorkingFile::~WorkingFile() {
    discard();
}

std::string WorkingFile::destination() const {
    return place_ ? place_->path() : std::string();
}

void WorkingFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const unsigned chunk = bytes.size() > (1u << 30) ? (1u << 30) : unsigned(bytes.size());
        const int n = _write(fd_, bytes.data(), chunk);
        if (n < 0) {
            throwErrno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void WorkingFile::copyTo(std::ostream& out) const {
    std::ifstream in(toFsPath(path_), std::ios::binary);
    if (!in) {
        throwErrno(errno ? errno : EIO);
    }
    errno = 0;
    if (!(out << in.rdbuf()) || !out.flush()) {
        throwErrno(errno ? errno : EIO);
    }
}

void WorkingFile::commit(bool keepPrivate) {
    if (!open_ || !place_) {
        throwErrno(EBADF);
    }
    if (WorkingFileStepHook) {
        WorkingFileStepHook(path_);
    }
    if (fd_ >= 0) {
        _close(fd_);
        fd_ = -1;
    }
    try {
        ReplaceFileWith(path_, place_->path(), keepPrivate);
    } catch (...) {
        discard();
        throw;
    }
    open_ = false;
    UnregisterTempFile(registered_);
}

void WorkingFile::discard() noexcept {
    if (fd_ >= 0) {
        _close(fd_);
        fd_ = -1;
    }
    if (open_) {
        open_ = false;
        RemoveRegisteredFile(registered_);
    }
}

}  // namespace quorvane
