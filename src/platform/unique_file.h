#pragma once

#include <string>

namespace quorvane {

// Creates a new, empty file that only its owner may read, named `prefix`, six characters no
// other file there has, and `suffix`, and returns its path. Throws std::system_error with
// the system's reason when it cannot be created.
std::string CreateUniqueFile(const std::string& prefix, const std::string& suffix);

// Removes a file; safe to call from a signal handler.
void RemoveFileNow(const char* path) noexcept;

}  // namespace quorvane
