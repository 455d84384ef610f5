#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_details.h"
#include "platform/file_stat.h"
#include "platform/file_system_object.h"

namespace quorvane {

struct FolderFile {
    std::string name;
    // Filled only when asked for, and left unknown when the file could not be read.
    FileStat stat;
    // Filled, when asked for, where the same call that gave the stat told them; otherwise
    // they are read by path (links, a system that does not tell). Apart, as most reads do
    // not ask for them and a read ahead holds thousands of files.
    std::unique_ptr<FileDetails> details;
};

// What a folder's read tells of each file beside its name. A bool asks for the stat alone.
struct FolderFileFacts {
    FolderFileFacts(bool withStat = false) : stat(withStat) {}  // NOLINT: a bool is the stat
    FolderFileFacts(bool withStat, bool withDetails, bool withOwners)
        : stat(withStat), details(withStat && withDetails), owners(withOwners) {}

    bool stat = false;
    // The details (see file_details.h), owners' names with `owners`: one call per file gives
    // both, where it would otherwise take two, the second by the file's whole path. Only
    // with the stat: a read that is not to tell a file's stat does not make that call.
    bool details = false;
    bool owners = false;
};

// A folder found in a folder as it was read.
struct SubFolder {
    std::string name;
    // Reached through a symbolic link (a reparse point), which leads to a folder.
    bool link = false;
    // The attribute bits the walk looks at (see file_system_object.h).
    std::uint32_t attributes = 0;
};

// What the same read tells beside the files, so that a walk reads each folder once.
struct FolderExtras {
    // The folder read, as opened; unknown when the system does not tell.
    std::optional<FolderIdentity> identity;
    // Its subfolders in the order the read yields them, links to folders included; complete
    // only when the read ended without an error.
    std::vector<SubFolder> folders;
};

// The entries of `folder` that are not folders (links followed; a link that leads nowhere
// with its own facts, whether or not `facts` asks for them), in the order the directory read
// yields them, handed to `take` in pieces of at most `pieceSize` as soon as they are read, so that
// a big folder is never held whole. With `facts.stat`, each file's metadata comes from one stat
// relative to the open folder; with `facts.details`, the details of a file that is no link
// come from that same call where the system allows. `take` may move the files out, and returns
// false to stop the reading. A folder that cannot be read sets `error` (see platform/system_error.h
// for what it means); a failure later ends the reading, and what was handed over before it stays
// handed over. With `extras`, the same read also tells the folder's identity and its subfolders.
void ReadFolderFilesInPieces(const std::string& folder, FolderFileFacts facts,
                             std::size_t pieceSize,
                             const std::function<bool(std::vector<FolderFile>&)>& take,
                             std::error_code& error, FolderExtras* extras = nullptr);

}  // namespace quorvane
