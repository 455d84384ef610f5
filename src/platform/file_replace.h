#pragma once

#include <string>

namespace quorvane {

// Puts the finished file `from` in the place of `to`, so that `to` holds either its old
// bytes or the whole new file: `from` is flushed to disk, renamed over `to`, and the
// folder's entry is flushed too where the system can. Unless `keepPrivate`, the file first
// gets `to`'s old mode (the default mode for a new file) and, for root, its old owner.
// Throws std::system_error with the system's reason; `to` is then untouched.
void ReplaceFileWith(const std::string& from, const std::string& to, bool keepPrivate);

}  // namespace quorvane
