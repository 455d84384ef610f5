/*
 * Hands URLs and folders to the desktop through QDesktopServices; a folder path becomes a file URL
 * first, and neither call's result is checked.
 */
#include "platform/qt/qt_desktop_launcher.h"

#include <QDesktopServices>
#include <QUrl>

namespace quorvane {

void QtDesktopLauncher::openUrl(const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void QtDesktopLauncher::openFolder(const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

}  // namespace quorvane
