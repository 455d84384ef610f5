#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/file_stat.h"

namespace quorvane {

// Seconds since 1970 of a Windows file time, rounded down (also before 1970).
std::int64_t SecondsSince1970(const FILETIME& time);

// A file whose facts or contents could not be read: the system's reason for `error`, without
// its final full stop, as "File not found" (53).
[[noreturn]] void ThrowUnreadable(DWORD error);

// The facts the program keeps of what the directory read or an open handle reports.
FileStat FileStatOf(DWORD attributes, const FILETIME& written, DWORD sizeHigh, DWORD sizeLow);

// The facts of a link that leads nowhere, as the directory read or a query of the link
// itself reports them.
FileStat BrokenLinkStatOf(DWORD attributes, const FILETIME& written, DWORD sizeHigh, DWORD sizeLow);

// What a link leads to, by opening it; unknown when it leads nowhere.
FileStat StatThroughLink(const std::wstring& extended);

}  // namespace quorvane
