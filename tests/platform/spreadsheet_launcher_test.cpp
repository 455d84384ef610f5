#include "platform/spreadsheet_launcher.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/temp_dir.h"

namespace quorvane {
namespace {

// Puts stand-in programs on PATH for the length of a test.
class FakePath {
  public:
    FakePath() : saved_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        setenv("PATH", dir_.str().c_str(), 1);
    }
    ~FakePath() { setenv("PATH", saved_.c_str(), 1); }

    // A program that writes its arguments, one a line, to `<name>.args`.
    void program(const std::string& name) {
        const std::string path = dir_.file(
            name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + dir_.str() + "/" + name + ".args\"\n");
        chmod(path.c_str(), 0755);
    }
    std::string argsOf(const std::string& name) {
        const std::string file = dir_.str() + "/" + name + ".args";
        for (int i = 0; i < 200; ++i) {  // the program runs detached
            std::ifstream in(file);
            std::stringstream text;
            text << in.rdbuf();
            if (!text.str().empty()) {
                return text.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return {};
    }
    const test::TempDir& dir() const { return dir_; }

  private:
    test::TempDir dir_;
    std::string saved_;
};

TEST(SpreadsheetLauncher, OpensTheWorkbookAsANewCalcDocument) {
    FakePath path;
    path.program("soffice");
    path.program("xdg-open");
    EXPECT_TRUE(SpreadsheetAppInstalled());
    DesktopSpreadsheetLauncher().openWorkbook("/tmp/a b;$(x).xlsx");
    // Passed as one argument, never through a shell.
    EXPECT_EQ(path.argsOf("soffice"), "--calc\n-n\n/tmp/a b;$(x).xlsx\n");
}

TEST(SpreadsheetLauncher, FallsBackToTheDesktopHandler) {
    FakePath path;
    path.program("xdg-open");
    DesktopSpreadsheetLauncher().openWorkbook("/tmp/list.xlsx");
    EXPECT_EQ(path.argsOf("xdg-open"), "/tmp/list.xlsx\n");
}

TEST(SpreadsheetLauncher, WithoutAnyApplicationNothingIsInstalledAndOpeningFails) {
    FakePath path;
    EXPECT_FALSE(SpreadsheetAppInstalled());
    EXPECT_THROW(DesktopSpreadsheetLauncher().openWorkbook("/tmp/list.xlsx"), std::exception);
}

TEST(SpreadsheetLauncher, StartDetachedReportsAProgramThatCannotStart) {
    EXPECT_THROW(StartDetached({"/nonexistent/program"}), std::exception);
}

}  // namespace
}  // namespace quorvane
