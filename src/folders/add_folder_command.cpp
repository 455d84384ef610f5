/*
 * Lists the chosen folder and every folder below it, then collapses doubled separators in each
 * row.
 */
#include "folders/add_folder_command.h"

#include "folders/normalize_folder_path.h"
#include "platform/paths.h"

namespace quorvane {

std::vector<std::string> CollectFolderRows(const std::string& chosenFolder, WalkContext& context) {
    // If the chosen folder already ends in a separator, this doubles it, and the normalizing loop
    // below collapses it.
    std::vector<std::string> walkList{chosenFolder + kSeparator};
    GetSubDirectories2016(walkList, true, context);
    for (auto& row : walkList) {
        row = NormalizeFolderPath(row);
    }
    return walkList;
}

}  // namespace quorvane
