#pragma once

#include <sys/stat.h>

#include <functional>

#include "platform/file_stat.h"

namespace quorvane {

// The facts the program keeps of a stat.
FileStat FileStatOf(const struct stat& st);

// After a stat that followed links failed with `error`: the facts of the link itself, from
// `statLink`, when it is one that leads nowhere (ENOENT: to nothing; ELOOP: round in a
// loop); unknown otherwise.
FileStat BrokenLinkStat(int error, const std::function<int(struct stat&)>& statLink);

}  // namespace quorvane
