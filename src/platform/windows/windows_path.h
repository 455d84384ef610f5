#pragma once

#include <string>

namespace quorvane {

// UTF-8 text to UTF-16 and back, at the edge of the wide Win32 calls.
std::wstring toWide(const std::string& utf8);
std::string fromWide(const std::wstring& wide);

// The absolute form of `path` for the wide calls, with the "\\?\" prefix that lifts the
// 260-character limit ("\\?\UNC\" for a share). "" when the path cannot be made absolute.
std::wstring extendedPath(const std::string& path);

}  // namespace quorvane
