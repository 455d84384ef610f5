#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace quorvane {

// Hands a finished workbook file to the user's spreadsheet application.
class SpreadsheetLauncher {
  public:
    virtual ~SpreadsheetLauncher() = default;
    // Opens the file as a new, untitled document without waiting. Throws Failure on error.
    virtual void openWorkbook(const std::string& path) = 0;
};

// How long a started program is watched: one that ends with an error within this time has
// shown nothing.
inline constexpr std::chrono::milliseconds kStartWatch{2000};

// LibreOffice ("soffice --calc -n FILE") when it is on PATH, else the desktop's default
// handler for the file.
class DesktopSpreadsheetLauncher : public SpreadsheetLauncher {
  public:
    explicit DesktopSpreadsheetLauncher(std::chrono::milliseconds watch = kStartWatch)
        : watch_(watch) {}
    void openWorkbook(const std::string& path) override;

  private:
    std::chrono::milliseconds watch_;
};

// The command that opens `path`, as DesktopSpreadsheetLauncher runs it; empty when there
// is no spreadsheet application.
std::vector<std::string> SpreadsheetOpenCommand(const std::string& path);

// Whether a spreadsheet application that opens .xlsx files in a window is installed.
bool SpreadsheetAppInstalled();

// False for a LibreOffice program installed without any window plugin (Debian's "nogui"
// build), which starts, shows nothing and ends with success. True when there is no such sign.
bool CanShowWindows(const std::string& program);

// Full path of an executable found on PATH, or "".
std::string FindOnPath(const std::string& program);

// Starts a program without a shell and without waiting for it to end, then watches it for
// `watch`. Throws Failure when it cannot start or ends within that time with an error.
void StartDetached(const std::vector<std::string>& argv,
                   std::chrono::milliseconds watch = std::chrono::milliseconds{0});

}  // namespace quorvane
