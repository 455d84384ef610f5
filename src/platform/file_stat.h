#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// What one stat of a file tells: valid only when `known`.
struct FileStat {
    bool known = false;
    bool regular = false;
    std::int64_t size = 0;
    // Seconds since 1970-01-01 UTC, rounded down, and the nanoseconds past that second.
    std::int64_t modifiedSeconds = 0;
    std::int32_t modifiedNanoseconds = 0;
    // Which file it is on which device: a file read later must still be this one. 0 where
    // the system's listing does not tell (Windows).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The facts are those of a link that leads nowhere (to nothing, to itself, round in a
    // loop): its size is what the system gives for the link.
    bool brokenLink = false;
};

// One stat of `path`, links followed; unknown when it fails.
FileStat StatPath(const std::string& path);
// The same, but a link that leads nowhere gives its own facts, marked as such.
FileStat StatPathOrBrokenLink(const std::string& path);
// Where a link points, as written in it; "" when it cannot be read.
std::string LinkTarget(const std::string& path);

// What is at a path, links followed.
enum class PathKind {
    kFolder,
    // Anything else that exists: a file, a device, a pipe.
    kOther,
    // Nothing, or a link that leads nowhere.
    kMissing,
    // The system would not say (no right to look, an input/output error).
    kUnknown,
};
PathKind KindOfPath(const std::string& path);

}  // namespace quorvane
