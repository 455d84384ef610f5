#pragma once

#include <cstddef>
#include <string_view>

namespace quorvane {

// Where the part of `path` below `folder` starts when `path` lies strictly below it, as
// bytes; npos otherwise. A folder that ends in its separator (a root: "/", "C:\") keeps it.
std::size_t BelowStart(std::string_view path, std::string_view folder, char separator);

}  // namespace quorvane
