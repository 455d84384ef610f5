/*
 * Lists one folder's entries with a single FindFirstFileExW scan and hands them to FolderPieces in
 * batches of pieceSize. Plain files are described from the find data. Each reparse point is opened
 * to see what it leads to: links to files are listed as files, links that lead nowhere as broken
 * links, and folders and links to folders are left out. When extras is given it also receives the
 * folder's volume and file number and each subfolder entry with its attributes. Errors are
 * reported through the error argument, not thrown.
 */
#include <windows.h>

#include "platform/folder_pieces.h"
#include "platform/folder_reader.h"
#include "platform/windows/windows_path.h"
#include "platform/windows/windows_stat.h"

namespace quorvane {

namespace {

std::error_code systemError(DWORD code) {
    return std::error_code(static_cast<int>(code), std::system_category());
}

// Volume and file index of the folder a path leads to.
std::optional<FolderIdentity> identityOf(const std::wstring& extended) {
    // Access 0 with FILE_FLAG_BACKUP_SEMANTICS opens a directory just to query it, following
    // links. Any failure gives nullopt.
    const HANDLE handle =
        CreateFileW(extended.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) {
        return std::nullopt;
    }
    return FolderIdentity{info.dwVolumeSerialNumber,
                          (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace

// The find data holds no owners or access times: the details are read by path.
void ReadFolderFilesInPieces(const std::string& folder, FolderFileFacts facts,
                             std::size_t pieceSize,
                             const std::function<bool(std::vector<FolderFile>&)>& take,
                             std::error_code& error, FolderExtras* extras) {
    FolderPieces pieces(pieceSize, take);
    error.clear();
    std::wstring base = extendedPath(folder);
    if (base.empty()) {
        error = systemError(ERROR_PATH_NOT_FOUND);
        return;
    }
    // The trailing backslash lets base + "*" form the search pattern and base + name form each
    // child's path.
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
        // ERROR_FILE_NOT_FOUND while base is still a directory means there are no entries at all,
        // and the function returns with error cleared. Any other code, or that code for something
        // that is not a directory, sets an error, with file-not-found reported as path-not-found.
        if (code != ERROR_FILE_NOT_FOUND || attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            error = systemError(code == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : code);
        }
        return;
    }
    if (extras) {
        extras->identity = identityOf(base);
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..") {
            continue;
        }
        FileStat stat;
        const bool reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        // Recorded before any entry is skipped, so subfolders reached through links are included
        // too, flagged by reparse.
        if (extras && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            extras->folders.push_back(
                SubFolder{fromWide(data.cFileName), reparse, data.dwFileAttributes});
        }
        if (reparse) {
            // A link is what it leads to; one to a folder is left out, and one that leads
            // nowhere is listed as itself.
            stat = StatThroughLink(base + data.cFileName);
            if (!stat.known) {
                stat = BrokenLinkStatOf(data.dwFileAttributes, data.ftLastWriteTime,
                                        data.nFileSizeHigh, data.nFileSizeLow);
            } else if (!stat.regular) {
                continue;
            }
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            continue;
        } else {
            stat = FileStatOf(data.dwFileAttributes, data.ftLastWriteTime, data.nFileSizeHigh,
                              data.nFileSizeLow);
        }
        if (!pieces.add(FolderFile{fromWide(data.cFileName),
                                   facts.stat || stat.brokenLink ? stat : FileStat{}, nullptr})) {
            // take asked to stop: the scan ends with no finish and no error.
            FindClose(handle);
            return;
        }
    } while (FindNextFileW(handle, &data));
    // Read at once, as the code left by the failing FindNextFileW. ERROR_NO_MORE_FILES is the
    // normal end and the only case that calls finish.
    const DWORD code = GetLastError();
    FindClose(handle);
    if (code != ERROR_NO_MORE_FILES) {
        error = systemError(code);
    } else {
        pieces.finish();
    }
}

}  // namespace quorvane
