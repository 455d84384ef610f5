#pragma once

#include <windows.h>

#include <string>

#include "platform/file_stat.h"

namespace quorvane {

// The facts the program keeps of what the directory read or an open handle reports.
FileStat FileStatOf(DWORD attributes, const FILETIME& written, DWORD sizeHigh, DWORD sizeLow);

// What a link leads to, by opening it; unknown when it leads nowhere.
FileStat StatThroughLink(const std::wstring& extended);

}  // namespace quorvane
