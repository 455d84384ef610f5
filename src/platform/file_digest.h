#pragma once

#include <optional>
#include <string>

namespace quorvane {

// The SHA-256 of the file's contents, links followed, as 64 lower-case hex digits; nothing
// for what is not a regular file (a pipe, a device), which is never read. Throws Failure
// with the system's reason when the file cannot be read. Safe to call from several threads.
std::optional<std::string> Sha256OfFile(const std::string& path);

}  // namespace quorvane
