#pragma once

#include <string>
#include <vector>

#include "folders/subfolder_walker.h"

namespace quorvane {

// The rows the add-folder command appends for a chosen folder: the folder itself, then
// every folder below it breadth first, each ending in the separator.
std::vector<std::string> CollectFolderRows(const std::string& chosenFolder, WalkContext& context);

}  // namespace quorvane
