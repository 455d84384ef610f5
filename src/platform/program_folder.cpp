/*
 * Picks the program's data folder: the executable's folder when any marker file is there, else the
 * installed folder relative to it, else the executable's folder again.
 */
#include "platform/program_folder.h"

#include <filesystem>

#include "platform/paths.h"

#ifndef QUORVANE_DATA_FROM_BIN
#define QUORVANE_DATA_FROM_BIN "../share/quorvane"
#endif

namespace quorvane {

std::string ProgramDataFolder(const std::string& executableFolder) {
    namespace fs = std::filesystem;
    const fs::path beside = toFsPath(executableFolder);
    std::error_code ec;
    // An error from exists counts as absent, so an unreadable folder falls through to the
    // installed one.
    for (const char* file : {"Samples", "HAND-M.CUR", "x/o.cjs"}) {
        if (fs::exists(beside / fs::path(file), ec)) {
            return executableFolder;
        }
    }
    // lexically_normal folds the "..": with the default, an executable in /usr/bin gives
    // /usr/share/quorvane.
    const fs::path installed = (beside / fs::path(QUORVANE_DATA_FROM_BIN)).lexically_normal();
    if (fs::is_directory(installed, ec)) {
        return fromFsPath(installed);
    }
    return executableFolder;
}

}  // namespace quorvane
