#pragma once

#include <ctime>

namespace quorvane {

// The C library's thread-safe conversion to the user's local time; false when it fails.
inline bool ToLocalTime(std::time_t time, std::tm& local) {
#ifdef _WIN32
    return localtime_s(&local, &time) == 0;
#else
    return localtime_r(&time, &local) != nullptr;
#endif
}

}  // namespace quorvane
