#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// Whether the system names each open descriptor (/proc/self/fd/N): a name that leads to the
// open file itself, whatever becomes of the name it was opened by.
bool DescriptorNamesWork();
std::string DescriptorName(int fd);
// Whether `path` is such a name (of the file itself, not of something below it).
bool IsDescriptorName(std::string_view path);

}  // namespace quorvane
