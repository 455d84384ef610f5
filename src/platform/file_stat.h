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
};

// One stat of `path`, links followed; unknown when it fails.
FileStat StatPath(const std::string& path);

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
