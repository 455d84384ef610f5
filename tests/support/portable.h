#pragma once

#include <algorithm>
#include <string>

#include "platform/paths.h"

// Symbolic links: Wine cannot make them, and Windows asks for a privilege to.
#ifdef _WIN32
#define QUORVANE_SKIP_WITHOUT_LINKS() \
    GTEST_SKIP() << "symbolic links cannot be made here (Windows asks for a privilege)"
#else
#define QUORVANE_SKIP_WITHOUT_LINKS() static_cast<void>(0)
#endif

namespace quorvane::test {

// A test path written with "/", in the platform's separator.
inline std::string NativePath(std::string path) {
    std::replace(path.begin(), path.end(), '/', kSeparator);
    return path;
}

}  // namespace quorvane::test
