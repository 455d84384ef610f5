/*
 * Reads the details shown for one path: mode letters, attribute bits, creation and access times,
 * volume and file number and, on request, owner and group names. For a reparse point it first
 * fills a LinkFacts record from the link itself. It then opens the path again following the link,
 * so the main record describes what the link leads to while the mode stays the link's own. Owner
 * and group names come from one process-wide cache keyed by SID text and shared between threads
 * under a mutex. IsHiddenFile answers from the hidden attribute alone.
 */
#include "platform/file_details.h"

#include <aclapi.h>
#include <sddl.h>
#include <windows.h>

#include <iterator>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_stat.h"
#include "platform/windows/windows_path.h"
#include "platform/windows/windows_stat.h"

namespace quorvane {

namespace {

// Account names, looked up once per SID: a tree has few of them.
class AccountNames {
  public:
    // Returns the cached account name for a SID, or an empty string when the SID is null or cannot
    // be turned into text. The entry is inserted and filled under one lock, so two threads asking
    // for the same new SID make a single lookup and the second waits for its result. A failed
    // lookup is cached too, as the SID text.
    std::string of(PSID sid) {
        LPWSTR sidText = nullptr;
        if (!sid || !ConvertSidToStringSidW(sid, &sidText)) {
            return {};
        }
        const std::wstring key = sidText;
        // The text from ConvertSidToStringSidW is allocated by the system and goes back through
        // LocalFree once it is copied into the key.
        LocalFree(sidText);
        const std::lock_guard lock(mutex_);
        auto [it, fresh] = names_.try_emplace(key);
        if (fresh) {
            it->second = lookUp(sid, key);
        }
        return it->second;
    }

  private:
    static std::string lookUp(PSID sid, const std::wstring& sidText) {
        wchar_t name[256];
        wchar_t domain[256];
        DWORD nameSize = 256;
        DWORD domainSize = 256;
        SID_NAME_USE use{};
        // Both buffers hold 256 characters. On success the sizes come back as the lengths written,
        // so a zero domainSize means the account has no domain part and the name stands alone.
        if (!LookupAccountSidW(nullptr, sid, name, &nameSize, domain, &domainSize, &use)) {
            return fromWide(sidText);
        }
        const std::wstring account =
            domainSize > 0 ? std::wstring(domain) + L"\\" + name : std::wstring(name);
        return fromWide(account);
    }

    std::mutex mutex_;
    std::map<std::wstring, std::string> names_;
};

AccountNames& accounts() {
    // Built on first call, which C++ makes thread-safe; every caller shares this one cache for the
    // life of the process.
    static AccountNames names;
    return names;
}

// As PowerShell shows it: directory, archive, read-only, hidden, system, reparse point.
std::string modeText(DWORD attributes) {
    // One slot per letter, in the order of the table below, and a set bit puts its letter in its
    // slot. Example: a hidden directory gives "d--h--".
    std::string text = "------";
    const struct {
        DWORD bit;
        char letter;
    } letters[] = {{FILE_ATTRIBUTE_DIRECTORY, 'd'}, {FILE_ATTRIBUTE_ARCHIVE, 'a'},
                   {FILE_ATTRIBUTE_READONLY, 'r'},  {FILE_ATTRIBUTE_HIDDEN, 'h'},
                   {FILE_ATTRIBUTE_SYSTEM, 's'},    {FILE_ATTRIBUTE_REPARSE_POINT, 'l'}};
    for (std::size_t i = 0; i < std::size(letters); ++i) {
        if (attributes & letters[i].bit) {
            text[i] = letters[i].letter;
        }
    }
    return text;
}

}  // namespace

FileDetails ReadFileDetails(const std::string& path, bool withOwners) {
    const std::wstring extended = extendedPath(path);
    if (extended.empty()) {
        // Sets the last error so that ThrowUnreadable reports a path-not-found reason for a path
        // that cannot be converted.
        SetLastError(ERROR_PATH_NOT_FOUND);
        ThrowUnreadable(GetLastError());
    }
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // This query does not follow links, so for a reparse point the attributes, size and times it
    // returns are the link's own.
    if (!GetFileAttributesExW(extended.c_str(), GetFileExInfoStandard, &data)) {
        ThrowUnreadable(GetLastError());
    }
    // Kept apart from data, whose creation and access times are overwritten below with those of
    // the target.
    const DWORD ownAttributes = data.dwFileAttributes;
    FileDetails details;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        details.link.emplace();
        LinkFacts& link = *details.link;
        link.target = LinkTarget(path);
        // Joins the two 32-bit halves. Example: high 1 and low 5 give 4294967301.
        link.size = static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) |
                                              data.nFileSizeLow);
        link.modifiedSeconds = SecondsSince1970(data.ftLastWriteTime);
        link.createdSeconds = SecondsSince1970(data.ftCreationTime);
        link.accessedSeconds = SecondsSince1970(data.ftLastAccessTime);
        link.modeBits = ownAttributes;
        link.mode = modeText(ownAttributes);
        // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself rather than what it leads to. If this
        // open fails, the link's device and inode stay unset and nothing is thrown.
        const HANDLE own = CreateFileW(
            extended.c_str(), FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (own != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info{};
            if (GetFileInformationByHandle(own, &info)) {
                link.device = info.dwVolumeSerialNumber;
                link.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
            }
            CloseHandle(own);
        }
    }
    // What it leads to, for a link: its times and which file it is.
    const HANDLE handle = CreateFileW(extended.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // The handle is closed before the result is checked, so a failed query throws with nothing
    // left open.
    if (handle != INVALID_HANDLE_VALUE) {
        BY_HANDLE_FILE_INFORMATION info{};
        const bool ok = GetFileInformationByHandle(handle, &info) != 0;
        CloseHandle(handle);
        if (!ok) {
            ThrowUnreadable(GetLastError());
        }
        // Only creation and access times are taken from the target; the mode and attribute bits
        // below still come from ownAttributes.
        data.ftCreationTime = info.ftCreationTime;
        data.ftLastAccessTime = info.ftLastAccessTime;
        details.device = info.dwVolumeSerialNumber;
        details.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    } else if (!details.link) {
        // Which file it is stays unknown (0); its other details are read.
    } else if (const DWORD error = GetLastError(); error != ERROR_FILE_NOT_FOUND &&
                                                   error != ERROR_PATH_NOT_FOUND &&
                                                   error != ERROR_CANT_RESOLVE_FILENAME) {
        // Any other failure to open a link's target, such as denied access, is thrown. Only
        // missing-target errors count as a link that leads nowhere.
        ThrowUnreadable(error);
    } else {
        // A link that leads nowhere keeps its own times and identity, as its row does.
        details.device = details.link->device;
        details.inode = details.link->inode;
    }
    details.createdSeconds = SecondsSince1970(data.ftCreationTime);
    details.accessedSeconds = SecondsSince1970(data.ftLastAccessTime);
    details.mode = modeText(ownAttributes);
    details.modeBits = ownAttributes;
    if (withOwners) {
        // A link's own owner is the one of what it leads to: Windows asks through the link.
        PSID owner = nullptr;
        // GetNamedSecurityInfoW allocates the descriptor that owner and group point into, so the
        // names are read before LocalFree releases it. On failure both names stay empty and
        // nothing is thrown.
        PSID group = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (GetNamedSecurityInfoW(extended.c_str(), SE_FILE_OBJECT,
                                  OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION, &owner,
                                  &group, nullptr, nullptr, &descriptor) == ERROR_SUCCESS) {
            details.owner = accounts().of(owner);
            details.group = accounts().of(group);
            if (details.link) {
                details.link->owner = details.owner;
                details.link->group = details.group;
            }
            LocalFree(descriptor);
        }
    }
    return details;
}

bool IsHiddenFile(const std::string& path, std::string_view) {
    const std::wstring extended = extendedPath(path);
    const DWORD attributes =
        extended.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(extended.c_str());
    // A path that cannot be converted or queried counts as not hidden.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
}

}  // namespace quorvane
