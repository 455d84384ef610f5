/*
 * Turns Windows attribute queries into FileStat records and supplies helpers the other platform
 * files share: time conversion and the failure thrown for unreadable paths. Plain entries are
 * described from one attribute query. Reparse points are opened, following the link, and described
 * from the handle. A link whose target cannot be opened can instead be reported as a broken link
 * with its own facts. KindOfPath classifies a path as folder, other or missing in the same two
 * steps.
 */
#include <windows.h>

#include <system_error>

#include "platform/file_stat.h"
#include "platform/system_error.h"
#include "platform/windows/windows_path.h"
#include "platform/windows/windows_stat.h"

namespace quorvane {

namespace {

// Opens what the path leads to, links followed, for its facts only.
HANDLE openForFacts(const std::wstring& extended) {
    // Desired access 0 asks for no read or write rights, only the facts.
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a directory, and leaving out
    // FILE_FLAG_OPEN_REPARSE_POINT makes the open go through links.
    return CreateFileW(extended.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

std::int64_t SecondsSince1970(const FILETIME& time) {
    // Windows counts in 100-nanosecond steps from 1601-01-01.
    constexpr std::int64_t kTicksPerSecond = 10000000;
    // The distance between the two epochs, counted in 100-nanosecond ticks.
    constexpr std::int64_t kTicksTo1970 = 116444736000000000;
    const auto ticks =
        static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime) -
        kTicksTo1970;
    // Division truncates toward zero, so times before the Unix epoch are rounded down by hand.
    // Example: ticks of -5 give -1, not 0.
    return ticks >= 0 ? ticks / kTicksPerSecond
                      : -((-ticks + kTicksPerSecond - 1) / kTicksPerSecond);
}

void ThrowUnreadable(DWORD error) {
    std::string reason = std::system_category().message(static_cast<int>(error));
    // System messages end in a period and a line break, so "Access is denied.\r\n" becomes "Access
    // is denied". Every code is thrown as kFileNotFound, whatever it is.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    throw Failure(errnum::kFileNotFound, reason);
}

FileStat FileStatOf(DWORD attributes, const FILETIME& written, DWORD sizeHigh, DWORD sizeLow) {
    FileStat stat;
    stat.known = true;
    // Anything that is neither a directory nor a device counts as regular, and only regular
    // entries carry a size; a directory's size is 0.
    stat.regular = (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    stat.size =
        stat.regular ? static_cast<std::int64_t>((std::uint64_t{sizeHigh} << 32) | sizeLow) : 0;
    stat.modifiedSeconds = SecondsSince1970(written);
    return stat;
}

FileStat BrokenLinkStatOf(DWORD attributes, const FILETIME& written, DWORD sizeHigh,
                          DWORD sizeLow) {
    FileStat stat = FileStatOf(attributes, written, sizeHigh, sizeLow);
    stat.regular = false;
    stat.brokenLink = true;
    // Unlike FileStatOf, the size is kept even when the attributes say directory, so a broken link
    // shows its own recorded size.
    stat.size = static_cast<std::int64_t>((std::uint64_t{sizeHigh} << 32) | sizeLow);
    return stat;
}

FileStat StatThroughLink(const std::wstring& extended) {
    const HANDLE handle = openForFacts(extended);
    // A target that cannot be opened, for any reason, gives a default FileStat, which
    // StatPathOrBrokenLink treats as not known.
    if (handle == INVALID_HANDLE_VALUE) {
        return {};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    return ok ? FileStatOf(info.dwFileAttributes, info.ftLastWriteTime, info.nFileSizeHigh,
                           info.nFileSizeLow)
              : FileStat{};
}

FileStat StatPath(const std::string& path) {
    const std::wstring extended = extendedPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // An unconvertible path or a failed query gives a default FileStat.
    if (extended.empty() || !GetFileAttributesExW(extended.c_str(), GetFileExInfoStandard, &data)) {
        return {};
    }
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link is described by what it leads to, so a broken one also gives a default FileStat
        // here.
        return StatThroughLink(extended);
    }
    return FileStatOf(data.dwFileAttributes, data.ftLastWriteTime, data.nFileSizeHigh,
                      data.nFileSizeLow);
}

FileStat StatPathOrBrokenLink(const std::string& path) {
    const std::wstring extended = extendedPath(path);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (extended.empty() || !GetFileAttributesExW(extended.c_str(), GetFileExInfoStandard, &data)) {
        return {};
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return FileStatOf(data.dwFileAttributes, data.ftLastWriteTime, data.nFileSizeHigh,
                          data.nFileSizeLow);
    }
    // The link's own attribute data, read without following it, becomes a broken-link record only
    // when the target cannot be described.
    const FileStat stat = StatThroughLink(extended);
    return stat.known ? stat
                      : BrokenLinkStatOf(data.dwFileAttributes, data.ftLastWriteTime,
                                         data.nFileSizeHigh, data.nFileSizeLow);
}

// Reading a reparse point's target takes a device control call of its own; the report
// shows the link without it.
std::string LinkTarget(const std::string&) {
    return {};
}

PathKind KindOfPath(const std::string& path) {
    const std::wstring extended = extendedPath(path);
    if (extended.empty()) {
        return PathKind::kMissing;
    }
    const auto failed = [] {
        // Reads the last error at the moment it runs, so it must be called straight after the
        // failing call. Errors classified as missing give kMissing and all others give kUnknown.
        const std::error_code error(static_cast<int>(GetLastError()), std::system_category());
        return ClassifySystemError(error) == SystemErrorKind::kMissing ? PathKind::kMissing
                                                                       : PathKind::kUnknown;
    };
    // One query answers for all but links, which are opened to find where they lead.
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(extended.c_str(), GetFileExInfoStandard, &data)) {
        return failed();
    }
    DWORD attributes = data.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        const HANDLE handle = openForFacts(extended);
        if (handle == INVALID_HANDLE_VALUE) {
            return failed();
        }
        BY_HANDLE_FILE_INFORMATION info{};
        const bool ok = GetFileInformationByHandle(handle, &info) != 0;
        CloseHandle(handle);
        if (!ok) {
            // The handle is already closed, so this failure is reported as kUnknown without
            // reading the last error.
            return PathKind::kUnknown;
        }
        attributes = info.dwFileAttributes;
    }
    // Decided by the directory bit alone, after a link has been followed; files, devices and
    // anything else are kOther.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::kFolder : PathKind::kOther;
}

}  // namespace quorvane
