#pragma once

#include <string>

namespace quorvane {

// The folder that holds the program's own files (Samples, HAND-M.CUR, x/o.cjs): the folder
// of the executable when any of them is there (the build folder, a portable copy), else the
// installed data folder, ../share/quorvane/ relative to it, when that exists.
std::string ProgramDataFolder(const std::string& executableFolder);

}  // namespace quorvane
