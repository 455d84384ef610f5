/*
 * Turns an argument into an absolute path and says what it names: a folder, a file, another object
 * such as a device, or a link that leads nowhere, with volume and file index when the target can
 * be opened. A missing path returns with only argument and absolute filled in; any other failure
 * to read it also carries the system's message as reason.
 */
#include "platform/resolved_path.h"

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/windows/windows_path.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(toFsPath(path), ec);
    if (ec) {
        p = toFsPath(path);
    }
    fs::path resolved;
    fs::path rest;
    // Each ".." is applied with canonical to everything read so far, so it climbs from where a
    // link actually leads instead of cutting a name from the text.
    for (const auto& part : p) {
        rest /= part;
        if (part == "..") {
            const fs::path real = fs::canonical(resolved / rest, ec);
            if (ec) {
                resolved /= rest;  // a path the system cannot resolve is taken as written
            } else {
                resolved = real;
            }
            rest.clear();
        }
    }
    // lexically_normal folds "." and any ".." that canonical could not resolve.
    std::string text = fromFsPath((resolved / rest).lexically_normal());
    // "C:\" keeps its separator.
    while (text.size() > 1 && text.back() == kSeparator && !(text.size() == 3 && text[1] == ':')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

ResolvedPath ResolvePath(const std::string& argument) {
    ResolvedPath resolved;
    resolved.argument = argument;
    // An empty argument stays empty and is then treated as not found.
    resolved.absolute = argument.empty() ? argument : absolutePath(argument);
    const std::wstring extended = extendedPath(resolved.absolute);
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (extended.empty() || !GetFileAttributesExW(extended.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        if (!extended.empty() && error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
            resolved.reason = std::system_category().message(static_cast<int>(error));
        }
        return resolved;
    }
    // Opened, not only looked at: a link is what it leads to, and one that cannot be opened
    // leads nowhere.
    const HANDLE handle =
        CreateFileW(extended.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    const bool opened = handle != INVALID_HANDLE_VALUE;
    const bool known = opened && GetFileInformationByHandle(handle, &info) != 0;
    if (opened) {
        CloseHandle(handle);
    }
    if (!known) {
        // A link that cannot be opened is broken; any other object that cannot be opened takes its
        // kind from its own attributes, with no identity.
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            resolved.kind = ResolvedPath::Kind::kBrokenLink;
            return resolved;
        }
        info.dwFileAttributes = data.dwFileAttributes;
    } else {
        resolved.identity =
            FolderIdentity{info.dwVolumeSerialNumber,
                           (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    }
    // A folder wins over a device; anything else is a file.
    resolved.kind =
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ResolvedPath::Kind::kFolder
        : (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0  ? ResolvedPath::Kind::kOther
                                                                : ResolvedPath::Kind::kFile;
    return resolved;
}

}  // namespace quorvane
