/*
 * Declares the Qt implementation of DesktopLauncher for opening addresses and folders.
 */
#pragma once

#include "ui/desktop_launcher.h"

namespace quorvane {

class QtDesktopLauncher : public DesktopLauncher {
  public:
    void openUrl(const std::string& url) override;
    void openFolder(const std::string& path) override;
};

}  // namespace quorvane
