#pragma once

#include <string>

namespace quorvane {

// A file:// URL that opens exactly `path`: reserved and control characters, spaces, "%" and
// bytes that are not UTF-8 are percent-encoded, so "#" and "?" stay part of the name; other
// characters stay as they are.
std::string FileUrl(const std::string& path);

}  // namespace quorvane
