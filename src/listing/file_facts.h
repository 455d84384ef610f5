#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/folder_reader.h"
#include "workbook/spreadsheet.h"

namespace quorvane {

// Names of the files directly in `folder` that match `pattern` ("*.*" matches every name),
// hidden files included, folders left out, in the order the directory read yields them.
// Throws Failure 53 "File not found" for a missing folder, 70 for one that may not be read.
std::vector<std::string> GetFolderFiles(const std::string& folder, const std::string& pattern);
// The same files with their names; with `facts`, each with its metadata (and details), read
// as the folder is read (one call per file); with `extras`, the folder's identity and
// subfolders.
std::vector<FolderFile> ListFolderFiles(const std::string& folder, const std::string& pattern,
                                        FolderFileFacts facts, FolderExtras* extras = nullptr);

// The same files in pieces of at most `pieceSize`, each handed to `take` as it is read;
// `take` returns false to stop. Throws as ListFolderFiles does, after the pieces read before
// the failure.
// With `extras`, the same read also tells the folder's subfolders and identity.
void ListFolderFilesInPieces(const std::string& folder, const std::string& pattern,
                             FolderFileFacts facts, std::size_t pieceSize,
                             const std::function<bool(std::vector<FolderFile>&)>& take,
                             FolderExtras* extras = nullptr);

// True for any existing path that is not a folder.
bool IsExistingFile(const std::string& path);
// True for an existing folder (links followed).
bool IsFolder(const std::string& path);
// True when the path's modification time can be read.
bool PathExists(const std::string& path);
// True when nothing is at the path (a link that leads nowhere counts as nothing); false
// also when the system may not look.
bool IsMissing(const std::string& path);

// The path up to and including its last separator; "" when it has none.
std::string FolderPart(const std::string& path);
// The text after the last separator; the whole path when it has none.
std::string FileNamePart(const std::string& path);

// The size in bytes from the file's metadata; 0 when it cannot be read.
std::int64_t FileSize2(const std::string& path);
// The last modification time in local time. Throws Failure 53 "File not found".
LocalDateTime FileModifiedTime(const std::string& path);
// The same two facts from a stat already made: 0, and Failure 53, when it failed.
std::int64_t SizeFromStat(const FileStat& stat);
LocalDateTime ModifiedTimeFromStat(const FileStat& stat);

// Windows-style wildcard match of a file name: "*" and "?", and "*.*" matches everything.
bool MatchesPattern(const std::string& name, const std::string& pattern);

}  // namespace quorvane
