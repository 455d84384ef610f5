#pragma once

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

// LibreOffice ("soffice --calc -n FILE") when it is on PATH, else the desktop's default
// handler for the file.
class DesktopSpreadsheetLauncher : public SpreadsheetLauncher {
  public:
    void openWorkbook(const std::string& path) override;
};

// The command that opens `path`, as DesktopSpreadsheetLauncher runs it; empty when there
// is no spreadsheet application.
std::vector<std::string> SpreadsheetOpenCommand(const std::string& path);

// Whether a spreadsheet application that opens .xlsx files is installed.
bool SpreadsheetAppInstalled();

// Full path of an executable found on PATH, or "".
std::string FindOnPath(const std::string& program);

// Starts a program without a shell and without waiting for it. Throws Failure on error.
void StartDetached(const std::vector<std::string>& argv);

}  // namespace quorvane
