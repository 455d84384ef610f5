#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

// What one stat of a file tells: valid only when `known`.
struct FileStat {
    bool known = false;
    bool regular = false;
    std::int64_t size = 0;
    // Seconds since 1970-01-01 UTC, rounded down.
    std::int64_t modifiedSeconds = 0;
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
