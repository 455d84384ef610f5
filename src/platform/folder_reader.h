#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace quorvane {

// What one stat of a file tells: valid only when `known`.
struct FileStat {
    bool known = false;
    bool regular = false;
    std::int64_t size = 0;
    // Seconds since 1970-01-01 UTC, rounded down.
    std::int64_t modifiedSeconds = 0;
};

struct FolderFile {
    std::string name;
    // Filled only when asked for, and left unknown when the file could not be read.
    FileStat stat;
};

// The entries of `folder` that are not folders (links followed; links that lead nowhere
// left out), in the order the directory read yields them, handed to `take` in pieces of at
// most `pieceSize` as soon as they are read, so that a big folder is never held whole. With
// `withStat`, each file's metadata comes from one stat relative to the open folder. `take`
// may move the files out, and returns false to stop the reading. A folder that cannot be
// read sets `error`; a failure later ends the reading, and what was handed over before it
// stays handed over.
void ReadFolderFilesInPieces(const std::string& folder, bool withStat, std::size_t pieceSize,
                             const std::function<bool(std::vector<FolderFile>&)>& take,
                             std::error_code& error);

// One stat of `path`, links followed; unknown when it fails.
FileStat StatPath(const std::string& path);

}  // namespace quorvane
