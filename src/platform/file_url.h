#pragma once

#include <string>

namespace quorvane {

// A file:// URL that opens exactly `path`: every byte outside the unreserved set and the
// separator is percent-encoded, so spaces, "#", "%" and "?" stay part of the name.
std::string FileUrl(const std::string& path);

}  // namespace quorvane
