#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/file_stat.h"

namespace quorvane {

struct FileDigest {
    enum class Outcome {
        // `sha256` holds the checksum.
        kRead,
        // Not a regular file (a pipe, a socket, a device, a broken link), or one on a file
        // system whose files are made as they are read (proc, sysfs, ...): never read.
        kNotRead,
        // The file is no longer what `stat` describes, or changed while it was read.
        kChanged,
    };
    Outcome outcome = Outcome::kNotRead;
    // 64 lower-case hex digits.
    std::string sha256;
};

// The SHA-256 of the file at `path` that `stat` describes (one stat of the path, links
// followed, made for the file's row), so that the checksum is of the contents the row's
// size and time tell of: the file opened must be the same file with the same size and time,
// before and after it is read, and no more than that size is read. Throws Failure with the
// system's reason when the file cannot be read. Safe to call from several threads.
// `bytesRead`, when given, grows by each piece as it is read, so that another thread can
// tell how far a long read has got.
FileDigest Sha256OfFile(const std::string& path, const FileStat& stat,
                        std::atomic<std::int64_t>* bytesRead = nullptr);

// Called, when set, after the open file was found to be the one described and before its
// first byte is read (`read` 0), and again after each piece (`read` the bytes so far): a
// test's seam to change the file, or hold its reading, right then.
using DigestPause = void (*)(const std::string& path, std::int64_t read);
void SetDigestPauseForTests(DigestPause pause);

}  // namespace quorvane
