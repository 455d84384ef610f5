#pragma once

#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/spreadsheet_launcher.h"
#include "ui/desktop_launcher.h"

namespace quorvane::test {

class FakeDesktopLauncher : public DesktopLauncher {
  public:
    std::vector<std::string> urls;
    std::vector<std::string> folders;
    void openUrl(const std::string& url) override { urls.push_back(url); }
    std::string folderFailure;  // when set, showing a folder fails with this text
    void openFolder(const std::string& path) override {
        folders.push_back(path);
        if (!folderFailure.empty()) {
            throw Failure(errnum::kFileNotFound, folderFailure);
        }
    }
};

// A spreadsheet application that starts and ends at once with an error.
class FailingSpreadsheetLauncher : public SpreadsheetLauncher {
  public:
    void openWorkbook(const std::string&) override {
        throw Failure(errnum::kFileNotFound, "soffice ended at once with exit status 1");
    }
};

}  // namespace quorvane::test
