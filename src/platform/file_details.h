#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// A link's own facts, the link not followed, and where it points.
struct LinkFacts {
    // As written in the link.
    std::string target;
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int32_t modifiedNanoseconds = 0;
    std::optional<std::int64_t> createdSeconds;
    std::int64_t accessedSeconds = 0;
    std::uint32_t modeBits = 0;
    std::string mode;
    std::uint64_t ownerId = 0;
    std::uint64_t groupId = 0;
    std::string owner;
    std::string group;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// What a file's metadata tells beyond its size and modification time. Reading it costs
// one more call per file, so only the columns that show it ask for it.
struct FileDetails {
    // Seconds since 1970-01-01 UTC, rounded down. The birth time only where the file system
    // keeps one.
    std::optional<std::int64_t> createdSeconds;
    std::int64_t accessedSeconds = 0;
    // Names, or the number (the SID on Windows) where no name exists.
    std::string owner;
    std::string group;
    // "-rw-r--r--" on Linux; on Windows the attribute letters "darhsl", "-" for each unset.
    std::string mode;
    // The numbers behind them: st_mode, uid and gid on Linux; the attributes on Windows,
    // which has no owner numbers (0).
    std::uint32_t modeBits = 0;
    std::uint64_t ownerId = 0;
    std::uint64_t groupId = 0;
    // Which file it is: device and inode on Linux, the volume's serial number and the file
    // index on Windows.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // Set when the path is a link, whatever it leads to.
    std::optional<LinkFacts> link;
};

// The details of the file at `path`, links followed (a link that leads nowhere: its own);
// owners and groups only when asked for
// (a name lookup). Throws Failure with the system's reason.
FileDetails ReadFileDetails(const std::string& path, bool withOwners);

// Whether the file counts as hidden: a name starting with "." on Linux, the hidden
// attribute on Windows. False when the system cannot tell.
bool IsHiddenFile(const std::string& path, std::string_view name);

}  // namespace quorvane
