/*
 * Builds and recognises /proc/self/fd/N names, and checks only once per process whether that
 * folder can be searched.
 */
#include "platform/posix/descriptor_names.h"

#include <unistd.h>

#include <algorithm>

namespace quorvane {

namespace {

constexpr std::string_view kPrefix = "/proc/self/fd/";

}  // namespace

bool DescriptorNamesWork() {
    static const bool works = access("/proc/self/fd", X_OK) == 0;
    return works;
}

std::string DescriptorName(int fd) {
    return std::string(kPrefix) + std::to_string(fd);
}

bool IsDescriptorName(std::string_view path) {
    // The bare prefix names the folder itself, not a descriptor.
    if (path.substr(0, kPrefix.size()) != kPrefix || path.size() == kPrefix.size()) {
        return false;
    }
    const std::string_view number = path.substr(kPrefix.size());
    // Digits only, so "/proc/self/fd/3/x" and "/proc/self/fd/3a" are refused.
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace quorvane
