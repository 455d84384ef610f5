/*
 * OutputPlace resolves a destination once, following a symbolic link to its canonical path. It
 * records the destination's kind, its identity and the identity of its parent folder, which must
 * exist. WorkingFile creates a new dot-prefixed file with a random suffix beside the destination,
 * registers it for removal, and writes through its handle. commit flushes that file and renames it
 * over the destination through a second handle that must refer to the same file. discard, which
 * also runs after a failed rename, closes the handle and removes the registered file.
 */
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "platform/failure.h"
#include "platform/output_place.h"
#include "platform/paths.h"
#include "platform/resolved_path.h"
#include "platform/signals.h"
#include "platform/temp_file_registry.h"
#include "platform/windows/windows_path.h"

// The working file is made new (never an existing name), written through its handle, and
// renamed by a handle that is first checked to be that very file. The library that writes
// workbooks opens it by its name in between, which Windows cannot give any other way.

namespace quorvane {

// A test hook, called with the working path after creation and again before commit reopens it;
// when null there is no call.
void (*WorkingFileStepHook)(const std::string& path) = nullptr;

namespace fs = std::filesystem;

namespace {

// The destination's name is cut to its first 200 bytes in the working name.
constexpr std::size_t kNameStemBytes = 200;

[[noreturn]] void throwLastError() {
    // Must be called straight after the failing call, while GetLastError still holds its code.
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category());
}

std::string randomName(const std::string& prefix) {
    static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // One engine per thread, seeded once, so threads never share generator state.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = prefix;
    for (int i = 0; i < 6; ++i) {
        // sizeof counts the terminator, so the minus one picks among the 36 letters and digits.
        // Six picks give 36^6 = 2176782336 possible suffixes.
        name += kCharacters[random() % (sizeof kCharacters - 1)];
    }
    return name;
}

// A new file at `path`, never one that is there already (nor a link there).
HANDLE createNew(const std::string& path) {
    // CREATE_NEW fails with ERROR_FILE_EXISTS when anything has the name. The full sharing mode
    // lets the workbook library open the file by name while this handle stays open.
    return CreateFileW(extendedPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool sameFile(HANDLE a, HANDLE b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    // False when either query fails; otherwise the volume serial and both halves of the file index
    // must match.
    return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
           x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

// The system's own form of a path ("\??\C:\..."), which a rename by handle takes.
std::wstring systemPath(const std::string& path) {
    std::wstring extended = extendedPath(path);
    if (extended.rfind(L"\\\\?\\", 0) == 0) {
        extended[1] = L'?';
    }
    return extended;
}

}  // namespace

OutputPlace::OutputPlace(const std::string& destination) : given_(destination) {
    std::error_code ec;
    fs::path target = toFsPath(destination);
    if (fs::is_symlink(target, ec)) {
        // If canonical fails, the link's own path is kept.
        const fs::path resolved = fs::canonical(target, ec);
        if (!ec) {
            target = resolved;
        }
    }
    path_ = fromFsPath(target);
    name_ = fromFsPath(target.filename());
    // A failed status query leaves a status that does not exist, so an unreadable destination is
    // treated as kNothing.
    const fs::file_status status = fs::status(target, ec);
    kind_ = !fs::exists(status)           ? Kind::kNothing
            : fs::is_regular_file(status) ? Kind::kFile
            : fs::is_directory(status)    ? Kind::kFolder
                                          : Kind::kOther;
    // A path ending in a separator, ".", or ".." names a folder, whatever the status says.
    if (name_.empty() || name_ == "." || name_ == "..") {
        kind_ = Kind::kFolder;
    }
    if (kind_ != Kind::kNothing) {
        identity_ = ResolvePath(path_).identity;
    }
    const fs::path parent = target.parent_path();
    // A bare name such as "report.xlsx" has an empty parent and is checked against "." instead. A
    // parent that is not a folder throws before anything is created.
    const ResolvedPath folder = ResolvePath(parent.empty() ? "." : fromFsPath(parent));
    if (folder.kind != ResolvedPath::Kind::kFolder) {
        throw Failure(errnum::kPathNotFound, "cannot open the folder " + fromFsPath(parent) + ": " +
                                                 std::strerror(ENOENT));
    }
    // Falls back to a default identity when the folder resolves without one.
    folderIdentity_ = folder.identity.value_or(FolderIdentity{});
}

OutputPlace::~OutputPlace() = default;

void OutputPlace::checkWritable() const {
    if (kind_ != Kind::kFile) {
        return;
    }
    // FILE_APPEND_DATA with OPEN_EXISTING tests write permission on an existing file without
    // changing or truncating it. Other kinds are not checked.
    const HANDLE handle = CreateFileW(extendedPath(path_).c_str(), FILE_APPEND_DATA,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw Failure(errnum::kPermissionDenied,
                      std::system_category().message(static_cast<int>(GetLastError())));
    }
    CloseHandle(handle);
}

bool OutputPlace::readExisting(const std::function<bool(const std::string& name)>& reader) const {
    // reader is called only for an existing regular file; otherwise the result is false without a
    // call.
    return kind_ == Kind::kFile && reader(path_);
}

WorkingFile::WorkingFile(std::shared_ptr<const OutputPlace> place) : place_(std::move(place)) {
    if (place_->kind() == OutputPlace::Kind::kFolder) {
        throw std::system_error(EISDIR, std::generic_category());
    }
    const fs::path target = toFsPath(place_->path());
    const std::string folder = fromFsPath(target.parent_path());
    // Example: a destination "out\r.xlsx" gives names made of "out", the separator, ".r.xlsx." and
    // six random characters.
    const std::string prefix = (folder.empty() ? std::string() : folder + kSeparator) + "." +
                               place_->name().substr(0, kNameStemBytes) + ".";
    // Name collisions are retried: attempts 0 to 99 try again, so at most 101 names are tried
    // before the error is thrown.
    for (int attempt = 0;; ++attempt) {
        path_ = randomName(prefix);
        // Ctrl+C between the creation and the registration would leave the file behind.
        const TerminationSignalsHeld held;
        const HANDLE handle = createNew(path_);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 100) {
                continue;
            }
            throwLastError();
        }
        handle_ = handle;
        registered_ = path_;
        try {
            RegisterTempFile(registered_);
        } catch (...) {
            CloseHandle(handle);
            handle_ = nullptr;
            DeleteFileW(extendedPath(path_).c_str());
            throw;
        }
        break;
    }
    // open_ marks that discard still has to remove the registered file.
    open_ = true;
    openName_ = path_;
    if (WorkingFileStepHook) {
        WorkingFileStepHook(path_);
    }
}

std::unique_ptr<WorkingFile> WorkingFile::Nameless(const std::string& folder) {
    // Windows cannot open a file again once its name is gone: it keeps one, removed at the end.
    std::unique_ptr<WorkingFile> file(new WorkingFile());
    // The file gets no handle and no place, so commit refuses it and discard only removes the
    // registered file.
    file->path_ = CreateRegisteredFile(fromFsPath(toFsPath(folder) / "Quorvane-"), ".xlsx");
    file->registered_ = file->path_;
    file->openName_ = file->path_;
    file->open_ = true;
    return file;
}

WorkingFile::~WorkingFile() {
    // discard closes the handle and removes a file that was not committed. A committed file is
    // left alone because open_ is already false.
    discard();
    if (handle_) {
        CloseHandle(static_cast<HANDLE>(handle_));
    }
}

std::string WorkingFile::destination() const {
    return place_ ? place_->path() : std::string();
}

void WorkingFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        // WriteFile takes a DWORD count, so writes go in pieces of at most 1 GiB. A partial write
        // is continued from where it stopped.
        const DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : DWORD(bytes.size());
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(handle_), bytes.data(), chunk, &written, nullptr)) {
            throwLastError();
        }
        bytes.remove_prefix(written);
    }
}

void WorkingFile::copyTo(std::ostream& out) const {
    // Opened again by name for reading, so the writing handle's position is left as it is.
    const HANDLE handle =
        CreateFileW(extendedPath(path_).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throwLastError();
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(handle, buffer.data(), DWORD(buffer.size()), &n, nullptr)) {
            const DWORD error = GetLastError();
            CloseHandle(handle);
            throw std::system_error(static_cast<int>(error), std::system_category());
        }
        if (n == 0) {
            break;
        }
        // Cleared so that a stale errno is not reported for a stream failure. EIO is used when the
        // stream sets none.
        errno = 0;
        if (!out.write(buffer.data(), n)) {
            CloseHandle(handle);
            throw std::system_error(errno ? errno : EIO, std::generic_category());
        }
    }
    CloseHandle(handle);
    errno = 0;
    if (!out.flush()) {
        throw std::system_error(errno ? errno : EIO, std::generic_category());
    }
}

void WorkingFile::commit(bool) {
    // Needs an open working file with a destination. Nameless files and files already committed or
    // discarded get EBADF.
    if (!open_ || !place_) {
        throw std::system_error(EBADF, std::generic_category());
    }
    if (WorkingFileStepHook) {
        WorkingFileStepHook(path_);
    }
    // The name is opened once more, to rename by handle: only if it is still this file.
    const HANDLE renamer =
        CreateFileW(extendedPath(path_).c_str(), DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    // Because of FILE_FLAG_OPEN_REPARSE_POINT, a link put at the name is opened as itself and
    // fails the identity check. On a mismatch the name is unregistered, not removed, since the
    // file there may not be the one written.
    if (renamer == INVALID_HANDLE_VALUE || !sameFile(renamer, static_cast<HANDLE>(handle_))) {
        if (renamer != INVALID_HANDLE_VALUE) {
            CloseHandle(renamer);
        }
        open_ = false;
        UnregisterTempFile(registered_);
        throw Failure(errnum::kPermissionDenied,
                      "Cannot write " + place_->path() +
                          ": another file was put in the place of the one being written");
    }
    DWORD error = 0;
    // A flush failure skips the rename and is thrown below like a rename failure.
    if (!FlushFileBuffers(static_cast<HANDLE>(handle_))) {
        error = GetLastError();
    }
    const std::wstring target = systemPath(place_->path());
    // FILE_RENAME_INFO ends in a one-character FileName array, so adding the name's bytes to its
    // size leaves room for the whole name.
    std::vector<unsigned char> info(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(info.data());
    // ReplaceIfExists overwrites the destination. A null RootDirectory means FileName is a full
    // path, in the system form that systemPath gives.
    rename->ReplaceIfExists = TRUE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.c_str(), target.size() * sizeof(wchar_t));
    if (!error && !SetFileInformationByHandle(renamer, FileRenameInfo, rename,
                                              static_cast<DWORD>(info.size()))) {
        error = GetLastError();
    }
    CloseHandle(renamer);
    if (error) {
        // After a failure the working file is removed before the error is thrown.
        discard();
        throw std::system_error(static_cast<int>(error), std::system_category());
    }
    open_ = false;
    // Unregistered so that cleanup does not delete the file now at the destination. The writing
    // handle stays open until discard or destruction.
    UnregisterTempFile(registered_);
}

void WorkingFile::discard() noexcept {
    // noexcept because the destructor calls it. A second call does nothing more, since handle_ is
    // cleared and open_ is reset.
    if (handle_) {
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
    if (open_) {
        open_ = false;
        RemoveRegisteredFile(registered_);
    }
}

}  // namespace quorvane
