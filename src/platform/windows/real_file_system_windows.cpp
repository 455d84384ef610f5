/*
 * Gives the program a Windows view of folders: getFolder checks a path and returns a RealFolder,
 * whose subFolders lists its child folders as further RealFolders through a directory search. Each
 * folder keeps its UTF-8 path for building child paths and its "\\?\" form for every Win32 call.
 * Identity pairs volume serial and file index, read through a handle that follows links, and
 * lineage collects identities from the resolved target up to its root. Win32 errors leave as
 * SystemFailure.
 */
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

#include <windows.h>

#include "platform/failure.h"
#include "platform/paths.h"
#include "platform/system_error.h"
#include "platform/windows/windows_path.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwNotFound() {
    throw Failure(errnum::kPathNotFound, "Path not found");
}

// The path without its final separators; a root keeps its own.
std::string withoutFinalSeparators(const std::string& path) {
    // Example: "C:\a\\" gives "C:\a", "\\" gives "\", and "C:\\" gives "C:\" because its last
    // non-separator is the colon at index 1.
    const auto last = path.find_last_not_of(kSeparator);
    if (last == std::string::npos) {
        return path.empty() ? path : std::string(1, kSeparator);
    }
    if (last == 1 && path[1] == ':') {
        return path.substr(0, 3);
    }
    return path.substr(0, last + 1);
}

[[noreturn]] void throwForWin32(DWORD error) {
    throw SystemFailure(std::error_code(static_cast<int>(error), std::system_category()),
                        FailureContext::kFolderObject);
}

// The bits the scripting runtime reports of a folder's attributes.
constexpr DWORD kReportedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                      FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_REPARSE_POINT |
                                      FILE_ATTRIBUTE_COMPRESSED;

// "\\?\C:\" or "\\?\UNC\server\share": a drive or share root.
bool isRootOf(std::wstring extended) {
    // Never trimmed below seven characters, the length of "\\?\C:\", so a drive root keeps its
    // separator.
    while (extended.size() > 7 && extended.back() == L'\\') {
        extended.pop_back();
    }
    const std::wstring_view rest = std::wstring_view(extended).substr(4);
    // After the "\\?\" prefix, a share root is "UNC\server\share" with both names non-empty and
    // nothing after: "\\?\UNC\srv\data\" passes, "\\?\UNC\srv\data\x" does not.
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
    // With no backslash, npos + 1 is 0 and the whole text is the name; "\\?\C:\a\b\" gives "b".
    return fromWide(trimmed.substr(trimmed.find_last_of(L'\\') + 1));
}

HANDLE openForFacts(const std::wstring& extended) {
    // Access 0 opens only to read facts; FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a
    // folder, and a link is followed since FILE_FLAG_OPEN_REPARSE_POINT is not given.
    return CreateFileW(extended.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

std::optional<FolderIdentity> identityOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info)) {
        return std::nullopt;
    }
    return FolderIdentity{info.dwVolumeSerialNumber,
                          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Volume and file index of what the path resolves to, links followed.
std::optional<FolderIdentity> identityOf(const std::wstring& extended) {
    const HANDLE handle = openForFacts(extended);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    auto identity = identityOfHandle(handle);
    CloseHandle(handle);
    return identity;
}

// The extended path of the folder above `extended`, or "" at a root.
std::wstring parentOf(std::wstring extended) {
    // A root has no parent; this stops the walk at a share instead of going on to "\\?\UNC\srv\".
    if (isRootOf(extended)) {
        return {};
    }
    while (!extended.empty() && extended.back() == L'\\') {
        extended.pop_back();
    }
    const auto slash = extended.find_last_of(L'\\');
    // A slash before index 4 is the prefix's own. "\\?\C:\a\b" gives "\\?\C:\a\", then "\\?\C:\",
    // a root, then "".
    if (slash == std::wstring::npos || slash < 4) {
        return {};
    }
    extended.resize(slash + 1);
    return extended;
}

// The identities of the folder a path leads to, links resolved, and of every folder above
// it, up to its drive or share root.
std::vector<FolderIdentity> lineageOf(const std::wstring& extended) {
    const HANDLE handle = openForFacts(extended);
    if (handle == INVALID_HANDLE_VALUE) {
        throwForWin32(GetLastError());
    }
    // When the buffer is short, the call returns the size needed, null included, so length >= size
    // calls again with that size; on success it returns the length without the null.
    std::wstring target(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, target.data(),
                                             static_cast<DWORD>(target.size()), VOLUME_NAME_DOS);
    if (length >= target.size()) {
        target.resize(length);
        length = GetFinalPathNameByHandleW(handle, target.data(), static_cast<DWORD>(target.size()),
                                           VOLUME_NAME_DOS);
    }
    // Taken before identityOfHandle and CloseHandle can change it.
    const DWORD error = GetLastError();
    const auto identity = identityOfHandle(handle);
    CloseHandle(handle);
    if (length == 0 || length >= target.size() || !identity) {
        // A failed call reports its own error; a path still too long or an unreadable identity
        // reports path not found.
        throwForWin32(length == 0 ? error : ERROR_PATH_NOT_FOUND);
    }
    target.resize(length);
    std::vector<FolderIdentity> lineage{*identity};
    // Parents are taken from the resolved target, which VOLUME_NAME_DOS gives in the "\\?\C:\" or
    // "\\?\UNC\" form that parentOf reads.
    for (std::wstring above = parentOf(target); !above.empty(); above = parentOf(above)) {
        const auto id = identityOf(above);
        if (!id) {
            throwForWin32(GetLastError());
        }
        lineage.push_back(*id);
    }
    return lineage;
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
        // A file at the path counts as not found.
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
    // Read from the entry's own attributes, so a link shows even though identity and lineage go
    // through it.
    bool isLink() override { return (attributes_ & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
    std::vector<FolderIdentity> lineage() override { return lineageOf(extended_); }
    std::optional<FolderIdentity> identity() override {
        // The flag, not identity_, marks the read as done, so a failed read is kept as nullopt and
        // not retried.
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

// The constructor already reads the first entry; pending_ marks it as not yet handed out by next.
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
    // Copying is deleted so the one search handle is closed once.
    RealSubFolders(const RealSubFolders&) = delete;
    RealSubFolders& operator=(const RealSubFolders&) = delete;

    std::unique_ptr<FolderObject> next() override {
        while (handle_ != INVALID_HANDLE_VALUE) {
            // The first pass after the constructor uses the entry it read instead of fetching
            // another.
            if (!pending_ && !FindNextFileW(handle_, &data_)) {
                const DWORD error = GetLastError();
                if (error != ERROR_NO_MORE_FILES) {
                    throwForWin32(error);
                }
                return nullptr;
            }
            pending_ = false;
            const std::wstring_view name = data_.cFileName;
            // Dot entries and files are skipped, so only child folders come out.
            if (name == L"." || name == L".." ||
                (data_.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                continue;
            }
            std::string text = fromWide(data_.cFileName);
            // Built from the listed attributes with no further look at the disk; such a child is
            // never marked a root.
            return std::make_unique<RealFolder>(prefix_ + text, std::move(text),
                                                data_.dwFileAttributes);
        }
        // Reached only when the constructor found no entries and kept no handle.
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

}  // namespace

std::unique_ptr<FolderObject> RealFileSystem::getFolder(const std::string& path) {
    if (path.empty()) {
        throwNotFound();
    }
    return std::make_unique<RealFolder>(path);
}

}  // namespace quorvane
