#pragma once

#include <sys/stat.h>

#include <string>

namespace quorvane {

// open(2) that also reaches paths longer than the system's path limit: such a path is
// opened piece by piece, each piece relative to the folder before it.
int OpenPath(const std::string& path, int flags);

// stat(2), or lstat(2) when `follow` is false, for a path of any length. 0 or -1 with errno.
int StatAnyPath(const std::string& path, struct stat& st, bool follow);

// What a symbolic link holds, for a path of any length; "" when it cannot be read.
std::string LinkTargetAnyPath(const std::string& path);

}  // namespace quorvane
