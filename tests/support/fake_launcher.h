#pragma once

#include <string>
#include <vector>

#include "platform/desktop_launcher.h"

namespace quorvane::test {

class FakeDesktopLauncher : public DesktopLauncher {
  public:
    std::vector<std::string> urls;
    std::vector<std::string> folders;
    void openUrl(const std::string& url) override { urls.push_back(url); }
    void openFolder(const std::string& path) override { folders.push_back(path); }
};

}  // namespace quorvane::test
