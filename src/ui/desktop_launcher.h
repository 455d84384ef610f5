#pragma once

#include <string>

namespace quorvane {

// Opens addresses and folders with the desktop's default handler, without waiting.
class DesktopLauncher {
  public:
    virtual ~DesktopLauncher() = default;
    virtual void openUrl(const std::string& url) = 0;
    virtual void openFolder(const std::string& path) = 0;
};

}  // namespace quorvane
