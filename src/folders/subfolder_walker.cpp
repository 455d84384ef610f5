#include "folders/subfolder_walker.h"

namespace quorvane {

void GetSubDirectories2016(std::vector<std::string>&, bool, WalkContext&) {}

bool HasBadCharacter(const std::string&) { return false; }

}  // namespace quorvane
