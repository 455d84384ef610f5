/*
 * Picks where output goes and writes it there by replacing the file rather than overwriting it.
 * OutputPlace follows links on the way to the destination, refuses links owned by anyone but the
 * effective user or root, and keeps the final folder open so that later steps work relative to it.
 * WorkingFile creates a hidden, randomly named file in that folder and registers it for removal
 * before taking the bytes. commit then checks that the name still holds that file, gives it the
 * old file's mode, syncs it and renames it over the destination. Nameless makes an unnamed or at
 * once unlinked scratch file whose content is only copied out.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

#include "platform/failure.h"
#include "platform/output_place.h"
#include "platform/posix/descriptor_names.h"
#include "platform/signals.h"
#include "platform/temp_file_registry.h"

namespace quorvane {

// When set, it is called with the working file's path right after the file is created, and again
// just before commit checks and renames it.
void (*WorkingFileStepHook)(const std::string& path) = nullptr;

namespace {

// Longest part of the destination's name kept in the working file's name.
constexpr std::size_t kNameStemBytes = 200;
// As the system's own limit on links followed in one path.
constexpr int kMaxLinks = 40;

// Throws the errno value as a std::system_error of the generic category.
[[noreturn]] void throwErrno(int error) {
    throw std::system_error(error, std::generic_category());
}

// Every refusal to use a path is reported as permission denied, with the reason as its text.
[[noreturn]] void refuse(const std::string& reason) {
    throw Failure(errnum::kPermissionDenied, reason);
}

// Everything before the last slash: "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The text after the last slash, which is empty when the path ends in one: "a/" gives "", and the
// constructor treats that as a folder.
std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Undoes folderOf's "." case, so joined(".", "x") is "x" and not "./x"; no second slash is added
// after a folder ending in one such as "/".
std::string joined(const std::string& folder, const std::string& name) {
    if (folder == ".") {
        return name;
    }
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Owns a file descriptor and closes it at the end of its scope unless release hands it on; -1
// means it holds none.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) {
            close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Gives up ownership, so the destructor will not close the returned descriptor.
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

// Where the link behind `link` (opened with O_PATH | O_NOFOLLOW) leads, taken from the very
// link that was opened, once its owner is known to be trusted.
std::string trustedLinkTarget(int link, const struct stat& st, const std::string& linkPath) {
    // Only links owned by the effective user or by root are followed; a link with any other owner
    // is refused.
    if (st.st_uid != geteuid() && st.st_uid != 0) {
        refuse("the link " + linkPath + " belongs to another user");
    }
    // The buffer doubles until a read comes back shorter than it, because a read that fills the
    // buffer may be cut short: a 300-byte target reads 256 bytes, then 300 of 512.
    std::string target(256, '\0');
    for (;;) {
        // The empty name reads the link held open as `link`, not whatever the name holds by now.
        const ssize_t n = readlinkat(link, "", target.data(), target.size());
        if (n < 0) {
            refuse(std::string("cannot read the link ") + linkPath + ": " + std::strerror(errno));
        }
        if (static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            break;
        }
        target.resize(target.size() * 2);
    }
    if (target.empty()) {
        refuse("the link " + linkPath + " is empty");
    }
    // A relative target is taken against the folder that holds the link: a link /a/b pointing to
    // "c" gives /a/c.
    return target.front() == '/' ? target : joined(folderOf(linkPath), target);
}

// Opens a folder; a link at its last step is followed under the rule above.
int openFolder(const std::string& path, int links) {
    // O_NOFOLLOW makes the open fail on a link at the last step instead of following it, so the
    // link's owner can be checked first.
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        return fd;
    }
    const int error = errno;
    // A link at the last step gives ELOOP or ENOTDIR; any other error, or a path that turns out
    // not to be a link, is refused with the first error.
    if (error == ELOOP || error == ENOTDIR) {
        Descriptor link(open(path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (link.fd >= 0 && fstat(link.fd, &st) == 0 && S_ISLNK(st.st_mode)) {
            // `links` counts the links followed across the whole recursion and the constructor's
            // loop, and stops at kMaxLinks.
            if (links >= kMaxLinks) {
                refuse(std::strerror(ELOOP));
            }
            return openFolder(trustedLinkTarget(link.fd, st, path), links + 1);
        }
    }
    refuse("cannot open the folder " + path + ": " + std::strerror(error));
}

// umask can only be read by setting it, so it is set to zero and put back at once; with a mask of
// 022 the mode is 0644.
mode_t defaultMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Appends six characters drawn from 62 letters and digits, using a generator that is seeded once
// per thread.
std::string randomName(const std::string& prefix) {
    static constexpr char kCharacters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) {
        name += kCharacters[random() % (sizeof kCharacters - 1)];
    }
    return name;
}

// Two stats describe the same file when both device and inode match.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

// Walks to the destination one link at a time. Each round opens the path's folder, and a link
// under the last name replaces the path with its target and starts the round again, so path_ ends
// as the place the name really leads to.
OutputPlace::OutputPlace(const std::string& destination) : given_(destination) {
    std::string path = destination;
    for (int links = 0;; ++links) {
        const std::string name = nameOf(path);
        const std::string folder = folderOf(path);
        Descriptor dir(openFolder(folder, links));
        // A name that is empty, "." or ".." leaves folder_ unset, so a WorkingFile made for it
        // fails with EISDIR.
        if (name.empty() || name == "." || name == "..") {
            kind_ = Kind::kFolder;
            path_ = path;
            return;
        }
        // Opened without following it and without reading it, only to learn what is there; ENOENT
        // means the destination does not exist yet, which is allowed.
        Descriptor entry(openat(dir.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (entry.fd < 0 && errno != ENOENT) {
            refuse(std::strerror(errno));
        }
        if (entry.fd >= 0 && fstat(entry.fd, &st) != 0) {
            refuse(std::strerror(errno));
        }
        if (entry.fd >= 0 && S_ISLNK(st.st_mode)) {
            if (links >= kMaxLinks) {
                refuse(std::strerror(ELOOP));
            }
            path = trustedLinkTarget(entry.fd, st, path);
            continue;
        }
        // folderIdentity_ is the open folder's device and inode, and it is recorded even when the
        // destination is new.
        struct stat folderStat {};
        if (fstat(dir.fd, &folderStat) != 0) {
            refuse(std::strerror(errno));
        }
        folderIdentity_ = {static_cast<std::uint64_t>(folderStat.st_dev),
                           static_cast<std::uint64_t>(folderStat.st_ino)};
        // kind_ and identity_ are only set here when something already exists under the name.
        if (entry.fd >= 0) {
            kind_ = S_ISREG(st.st_mode)   ? Kind::kFile
                    : S_ISDIR(st.st_mode) ? Kind::kFolder
                                          : Kind::kOther;
            identity_ = FolderIdentity{static_cast<std::uint64_t>(st.st_dev),
                                       static_cast<std::uint64_t>(st.st_ino)};
        }
        path_ = path;
        name_ = name;
        // The folder stays open in folder_ until the destructor closes it, and every later open,
        // rename and unlink goes through it.
        folder_ = dir.release();
        return;
    }
}

OutputPlace::~OutputPlace() {
    if (folder_ >= 0) {
        close(folder_);
    }
}

// Only an existing regular file is test-opened for writing; anything else passes without a test.
void OutputPlace::checkWritable() const {
    if (kind_ != Kind::kFile) {
        return;
    }
    // Never truncated here, and a pipe put there meanwhile is not waited on.
    const int fd =
        openat(folder_, name_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw Failure(errnum::kPermissionDenied, std::strerror(errno));
    }
    close(fd);
}

// Returns false without calling reader unless the name holds a regular file that can be opened;
// otherwise it returns the reader's result. When descriptor names work, the reader gets the name
// of the descriptor that was checked, not the path.
bool OutputPlace::readExisting(const std::function<bool(const std::string& name)>& reader) const {
    if (kind_ != Kind::kFile) {
        return false;
    }
    const Descriptor fd(
        openat(folder_, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    // O_NONBLOCK together with the S_ISREG check means a pipe or device put under the name since
    // the constructor is neither waited on nor read.
    if (fd.fd < 0 || fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    return reader(DescriptorNamesWork() ? DescriptorName(fd.fd) : path_);
}

// A name clash is retried with a new random name up to 100 times before the EEXIST is thrown.
WorkingFile::WorkingFile(std::shared_ptr<const OutputPlace> place) : place_(std::move(place)) {
    if (place_->folder_ < 0) {
        throwErrno(EISDIR);
    }
    // The working name is hidden and carries at most 200 bytes of the destination's name, e.g.
    // "report.csv" gives ".report.csv.aB3xY9".
    const std::string prefix = "." + place_->name_.substr(0, kNameStemBytes) + ".";
    const std::string folder = folderOf(place_->path_);
    for (int attempt = 0;; ++attempt) {
        name_ = randomName(prefix);
        // A signal between the creation and the registration would leave the file behind.
        const TerminationSignalsHeld held;
        // O_EXCL with O_NOFOLLOW refuses any file or link already under the name, and mode 0600
        // keeps the content private until commit sets the final mode.
        fd_ = openat(place_->folder_, name_.c_str(),
                     O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            if (errno == EEXIST && attempt < 100) {
                continue;
            }
            throwErrno(errno);
        }
        // Removed through the opened folder, even from a signal handler.
        registered_ = DescriptorNamesWork() ? DescriptorName(place_->folder_) + "/" + name_
                                            : joined(folder, name_);
        // If registration fails, the new file is removed at once, so no file is left that nothing
        // would clean up.
        try {
            RegisterTempFile(registered_);
        } catch (...) {
            unlinkat(place_->folder_, name_.c_str(), 0);
            close(fd_);
            fd_ = -1;
            throw;
        }
        break;
    }
    // open_ marks the file as neither committed nor discarded yet; commit and discard both check
    // it.
    open_ = true;
    path_ = joined(folder, name_);
    // openName_ names the open descriptor when descriptor names work, and otherwise is the path.
    openName_ = DescriptorNamesWork() ? DescriptorName(fd_) : path_;
    if (WorkingFileStepHook) {
        WorkingFileStepHook(path_);
    }
}

// The returned file has no place_, so commit refuses it with EBADF, and discard removes it by path
// only when it was registered.
std::unique_ptr<WorkingFile> WorkingFile::Nameless(const std::string& folder) {
    std::unique_ptr<WorkingFile> file(new WorkingFile());
    const Descriptor dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) {
        throwErrno(errno);
    }
    if (DescriptorNamesWork()) {
        // A file with no name at all is tried only when descriptor names work; if it fails, the
        // named loop below runs.
        file->fd_ = openat(dir.fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    }
    if (file->fd_ < 0) {
        // A file system without nameless files: a name that goes at once.
        for (int attempt = 0;; ++attempt) {
            file->name_ = randomName("Quorvane-");
            const TerminationSignalsHeld held;
            file->fd_ = openat(dir.fd, file->name_.c_str(),
                               O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (file->fd_ >= 0) {
                // When descriptor names work, the name is removed at once and the file is reached
                // only through its descriptor; otherwise it keeps its name and is registered for
                // removal.
                if (DescriptorNamesWork()) {
                    unlinkat(dir.fd, file->name_.c_str(), 0);
                } else {
                    file->path_ = joined(folder, file->name_);
                    file->registered_ = file->path_;
                    RegisterTempFile(file->registered_);
                }
                break;
            }
            if (errno != EEXIST || attempt >= 100) {
                throwErrno(errno);
            }
        }
    }
    file->open_ = true;
    file->openName_ = DescriptorNamesWork() ? DescriptorName(file->fd_) : file->path_;
    return file;
}

// A working file that was not committed is removed before its descriptor is closed.
WorkingFile::~WorkingFile() {
    discard();
    if (fd_ >= 0) {
        close(fd_);
    }
}

// Empty for a nameless file.
std::string WorkingFile::destination() const {
    return place_ ? place_->path_ : std::string();
}

// Loops over short writes and retries on EINTR, so either all the bytes are written or an error is
// thrown.
void WorkingFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// pread from offset zero copies the whole content in 64 KiB blocks and leaves the file's own write
// position where it was.
void WorkingFile::copyTo(std::ostream& out) const {
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
        const ssize_t n = pread(fd_, buffer, sizeof buffer, offset);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throwErrno(errno);
        }
        if (n == 0) {
            break;
        }
        // errno is cleared so that a stream failure that sets no errno is reported as EIO rather
        // than with a stale value.
        errno = 0;
        if (!out.write(buffer, n)) {
            throwErrno(errno ? errno : EIO);
        }
        offset += n;
    }
    errno = 0;
    if (!out.flush()) {
        throwErrno(errno ? errno : EIO);
    }
}

// The steps run in this order: identity check, mode and owner, fsync, then rename. Because the
// rename comes last, the destination is only replaced by synced content that already has its final
// mode.
void WorkingFile::commit(bool keepPrivate) {
    if (!open_ || !place_) {
        throwErrno(EBADF);
    }
    if (WorkingFileStepHook) {
        WorkingFileStepHook(path_);
    }
    const int dir = place_->folder_;
    const char* destination = place_->name_.c_str();
    // Someone who may change the folder could have put another file under the working name:
    // then that is not renamed into place. (After the rename nothing can be told: another
    // run writing the same list may rightly have renamed its own over it meanwhile.)
    struct stat mine {};
    struct stat named {};
    if (fstat(fd_, &mine) != 0 || fstatat(dir, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(mine, named)) {
        // What is under the name now is not ours to remove.
        open_ = false;
        UnregisterTempFile(registered_);
        throw Failure(errnum::kPermissionDenied,
                      "Cannot write " + place_->path_ +
                          ": another file was put in the place of the one being written");
    }
    int error = 0;
    if (!keepPrivate) {
        // The file that is there now is the one replaced; a link there is replaced, never
        // followed.
        struct stat old {};
        const bool existed =
            fstatat(dir, destination, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
        // The permission and special bits of the file being replaced are kept, e.g. 0640; a new
        // file gets 0666 less the umask.
        const mode_t mode = existed ? (old.st_mode & 07777) : defaultMode();
        if (fchmod(fd_, mode) != 0) {
            error = errno;
        }
        // The administrator writing over someone's file leaves it theirs.
        if (existed && geteuid() == 0) {
            (void)!fchown(fd_, old.st_uid, old.st_gid);
        }
    }
    if (!error && fsync(fd_) != 0) {
        error = errno;
    }
    if (!error && renameat(dir, name_.c_str(), dir, destination) != 0) {
        error = errno;
    }
    // Any failure removes the working file and throws the first error; because the rename is the
    // last step, the destination is left as it was.
    if (error) {
        discard();
        throwErrno(error);
    }
    // After the rename the working name no longer exists, so only the registration is dropped.
    open_ = false;
    UnregisterTempFile(registered_);
    (void)fsync(dir);
}

// Does nothing after a commit or an earlier discard, because open_ is cleared first.
void WorkingFile::discard() noexcept {
    if (!open_) {
        return;
    }
    open_ = false;
    // With a place, the name is removed relative to the held folder; a nameless file is removed by
    // its registered path, if it has one.
    if (place_ && !name_.empty()) {
        unlinkat(place_->folder_, name_.c_str(), 0);
    } else if (!registered_.empty()) {
        unlink(registered_.c_str());
    }
    if (!registered_.empty()) {
        UnregisterTempFile(registered_);
    }
}

}  // namespace quorvane
