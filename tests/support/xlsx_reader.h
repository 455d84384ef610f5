#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <map>
#include <string>
#include <vector>

// The readers run on the host (Python, LibreOffice), and a Windows program under Wine can
// start a host program but not wait for it or read its output.
#ifdef _WIN32
#define QUORVANE_SKIP_WITHOUT_READERS()                                                          \
    GTEST_SKIP() << "the workbook readers run on the host, which a Windows program cannot wait " \
                    "for"
#else
#define QUORVANE_SKIP_WITHOUT_READERS() static_cast<void>(0)
#endif

namespace quorvane::test {

// A workbook as a real client reads it back (openpyxl).
struct ReadCell {
    std::string type;   // "s" text, "n" number, "d" date-time, "f" formula
    std::string value;  // text; number as printed by Python; date-time as YYYY-MM-DD HH:MM:SS
    std::string link;   // hyperlink target, "" when none
};

struct ReadSheet {
    std::string title;
    std::map<std::string, ReadCell> cells;  // "A1" -> cell
    std::map<std::string, double> widths;   // "A" -> width, for columns with a width set
    int maxRow = 0;
};

struct ReadWorkbook {
    std::vector<ReadSheet> sheets;
    std::string activeSheet;
};

// Reads `path` with openpyxl; throws with the reader's message when it fails.
ReadWorkbook ReadXlsx(const std::string& path);

// Converts `path` with LibreOffice headless to CSV (one sheet, the active one) and
// returns the CSV text; throws when the conversion fails.
std::string ConvertWithLibreOffice(const std::string& path, const std::string& outDir);
// Has LibreOffice load `path` and save it again as .xlsx in `outDir` (another folder);
// returns the new file's path.
std::string ResaveWithLibreOffice(const std::string& path, const std::string& outDir);

// Where each link of the workbook leads, as Python's urllib resolves it: cell ("A1") to the
// target's path for a file link, or to "scheme:" for any other.
std::map<std::string, std::string> ReadLinkTargets(const std::string& path);

// Runs a command line without a shell and returns its exit code and output.
struct CommandResult {
    int exitCode = -1;
    std::string out;
};
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnv = {});

#ifndef _WIN32
// Starts a command line without a shell, with `extraEnv` added and its output and errors
// going to `outFd`; returns its process id without waiting for it.
pid_t StartCommand(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                   int outFd);
#endif

}  // namespace quorvane::test
