// windows.h first: the shell headers build on it.
#include <windows.h>

#include <shellapi.h>
#include <shlwapi.h>

#include <cstdlib>
#include <filesystem>

#include "platform/failure.h"
#include "platform/paths.h"
#include "platform/spreadsheet_launcher.h"
#include "platform/windows/windows_path.h"

namespace quorvane {

namespace {

// The program the user's choice for .xlsx files opens them with, by the association that
// ShellExecuteW follows; "" when there is none.
std::string associatedProgram() {
    wchar_t program[MAX_PATH];
    DWORD size = MAX_PATH;
    if (AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_EXECUTABLE, L".xlsx", L"open",
                          program, &size) != S_OK) {
        return {};
    }
    return fromWide(program);
}

}  // namespace

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) {
        return {};
    }
    const std::string entries = path;
    std::size_t start = 0;
    while (start <= entries.size()) {
        std::size_t end = entries.find(';', start);
        if (end == std::string::npos) {
            end = entries.size();
        }
        const std::string dir = entries.substr(start, end - start);
        if (!dir.empty()) {
            const auto candidate = toFsPath(dir) / toFsPath(program + ".exe");
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec)) {
                return fromFsPath(candidate);
            }
        }
        start = end + 1;
    }
    return {};
}

std::vector<std::string> SpreadsheetOpenCommand(const std::string& path) {
    const std::string program = associatedProgram();
    if (program.empty()) {
        return {};
    }
    return {program, path};
}

// Only the association counts: the workbook is opened through it, so a spreadsheet program
// merely on PATH would be found here and then not used.
bool SpreadsheetAppInstalled() {
    return !associatedProgram().empty();
}

bool CanShowWindows(const std::string&) {
    return true;
}

void StartDetached(const std::vector<std::string>& argv, std::chrono::milliseconds) {
    throw Failure(errnum::kFileNotFound,
                  argv.empty() ? "no program to start" : "starting programs is not supported here");
}

void DesktopSpreadsheetLauncher::openWorkbook(const std::string& path) {
    // Whatever the user chose to open .xlsx files with; it is not waited for.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", toWide(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        throw Failure(errnum::kCannotCreateObject,
                      result == SE_ERR_NOASSOC
                          ? "no spreadsheet application is set to open " + path
                          : "cannot open " + path + ": " +
                                std::system_category().message(static_cast<int>(GetLastError())));
    }
}

}  // namespace quorvane
