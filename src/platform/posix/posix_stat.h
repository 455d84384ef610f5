#pragma once

#include <sys/stat.h>

#include "platform/file_stat.h"

namespace quorvane {

// The facts the program keeps of a stat.
FileStat FileStatOf(const struct stat& st);

}  // namespace quorvane
