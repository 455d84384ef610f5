/*
 * Opens web addresses and folders with the desktop's default handler through Qt. A folder that
 * cannot be opened becomes a Failure carrying kFileNotFound, the path and a reason. On Unix other
 * than macOS, xdg-open is started directly when it is found, and the error it reports is passed on
 * as that reason.
 */
#include "ui/qt/qt_desktop_launcher.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/failure.h"
#include "platform/spreadsheet_launcher.h"

namespace quorvane {

void QtDesktopLauncher::openUrl(const std::string& url) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

void QtDesktopLauncher::openFolder(const std::string& path) {
    const auto cannotOpen = [&path](const std::string& why) {
        throw Failure(errnum::kFileNotFound,
                      "The folder " + path + " could not be opened (" + why + ").");
    };
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // What Qt would run, watched: xdg-open that finds no file manager says so at once.
    const std::string opener = FindOnPath("xdg-open");
    if (!opener.empty()) {
        try {
            StartDetached({opener, path}, kStartWatch);
        } catch (const Failure& failure) {
            cannotOpen(failure.what());
        }
        // A started opener ends the call, so Qt's own opener below is not tried as well.
        return;
    }
#endif
    // Reached on Windows, on macOS, or when xdg-open is not on the path; openUrl returning false
    // is the only failure seen here.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)))) {
        cannotOpen("no program to show folders is installed");
    }
}

}  // namespace quorvane
