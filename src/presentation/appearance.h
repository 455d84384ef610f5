#pragma once

#include <QCursor>
#include <QIcon>
#include <string>

class QWidget;

namespace quorvane {

class PointerControl;

// Skins the main window when the program folder holds the skin file "x/o.cjs".
// A failure throws, for the start-up's error report.
void ApplySkin(QWidget& form, const std::string& programFolder);

// Whether the directory search for normal files finds `path`: a file (links followed) that
// is neither a folder nor hidden. Names starting with "." are the hidden ones here.
bool IsNormalFile(const std::string& path);

// Makes the pointer the custom cursor over the command buttons and the arrow over the
// window's background, the options frame and the folder list, except while busy.
void InstallPointerHandlers(QWidget& form, PointerControl& pointer);

// The program's own icon.
QIcon ProgramIcon();

// Loads a cursor picture (.cur), with the hot spot the file names. Throws Failure when the
// file is not a picture.
QCursor LoadCursorPicture(const std::string& path);

}  // namespace quorvane
