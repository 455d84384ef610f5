#pragma once

#include <cstddef>
#include <limits>

namespace quorvane {

// The system's own path limit: a path or name this long or longer is not walked. Linux
// opens a deeper folder relative to the one above it, so its walk has no limit.
#ifdef _WIN32
// Paths go to the system with the "\\?\" prefix, which lifts the 260-character limit.
inline constexpr std::size_t kPlatformPathLimit = 32767;
// Names the system's code page cannot represent cannot be opened there.
inline constexpr bool kSkipUnrepresentableNames = true;
#else
inline constexpr std::size_t kPlatformPathLimit = std::numeric_limits<std::size_t>::max();
inline constexpr bool kSkipUnrepresentableNames = false;
#endif

}  // namespace quorvane
