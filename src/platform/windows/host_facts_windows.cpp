/*
 * Reports the computer's name and a Windows version string.
 */
#include <windows.h>

#include "platform/host_facts.h"
#include "platform/windows/windows_path.h"

namespace quorvane {

std::string HostName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    // On success size holds the number of characters written, without the terminator. A failure
    // gives an empty string.
    return GetComputerNameW(name, &size) ? fromWide(std::wstring(name, size)) : "";
}

std::string SystemName() {
    // GetVersionEx answers what the manifest claims; ntdll tells the real release.
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto get = ntdll ? reinterpret_cast<GetVersion>(
                                 reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                           : nullptr;
    // RtlGetVersion returns 0 on success; anything else gives plain "Windows". The result
    // otherwise reads as "Windows major.minor.build".
    if (!get || get(&info) != 0) {
        return "Windows";
    }
    return "Windows " + std::to_string(info.dwMajorVersion) + "." +
           std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
}

}  // namespace quorvane
