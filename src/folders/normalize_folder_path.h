#pragma once

#include <string>

namespace quorvane {

enum class PathStyle { Windows, Posix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// Collapses doubled separators. Windows keeps the two separators that open a network path
// (\\server\share\); POSIX paths have no such form.
std::string NormalizeFolderPath(const std::string& path, PathStyle style = kNativePathStyle);

}  // namespace quorvane
