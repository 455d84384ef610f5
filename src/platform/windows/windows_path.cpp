/*
 * Converts between UTF-8 and UTF-16 by measuring first and filling second, and turns a path into
 * its absolute prefixed form for the wide calls.
 */
#include "platform/windows/windows_path.h"

#include <windows.h>

namespace quorvane {

std::wstring toWide(const std::string& utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // Passing the length keeps any terminating null out of the count; a failed conversion gives 0
    // and so an empty result.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::string fromWide(const std::wstring& wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::wstring extendedPath(const std::string& path) {
    std::wstring wide = toWide(path);
    if (wide.empty()) {
        return {};
    }
    if (wide.rfind(LR"(\\?\)", 0) == 0) {
        return wide;
    }
    // The full path resolves "." and "..", which the prefix would take literally.
    const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) {
        return {};
    }
    std::wstring full(n, L'\0');
    const DWORD written = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    // On success GetFullPathNameW returns the length without the null, so written >= n means the
    // path needed more room on the second call.
    if (written == 0 || written >= n) {
        return {};
    }
    full.resize(written);
    if (full.rfind(LR"(\\.\)", 0) == 0) {
        return full;  // a device, not a file
    }
    // Example: "\\srv\data\x" becomes "\\?\UNC\srv\data\x", and "C:\a\..\b" becomes "\\?\C:\b".
    if (full.rfind(LR"(\\)", 0) == 0) {
        return LR"(\\?\UNC\)" + full.substr(2);
    }
    return LR"(\\?\)" + full;
}

}  // namespace quorvane
