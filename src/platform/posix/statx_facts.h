#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/file_details.h"
#include "platform/file_stat.h"

namespace quorvane {

// The facts the program keeps of a statx of a file that is no link, as FileStatOf and
// ReadFileDetails give them.
FileStat FileStatOfStatx(const struct statx& st);
FileDetails FileDetailsOfStatx(const struct statx& st, bool withOwners);

// The statx that ReadFileDetails asks for: every basic fact and the birth time.
constexpr unsigned kDetailsStatxMask = STATX_BASIC_STATS | STATX_BTIME;

}  // namespace quorvane
