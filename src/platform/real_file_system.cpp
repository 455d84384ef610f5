/*
 * getFolder throws "Path not found" whatever path it is given.
 */
#include "platform/real_file_system.h"

#include "platform/failure.h"

namespace quorvane {

std::unique_ptr<FolderObject> RealFileSystem::getFolder(const std::string&) {
    throw Failure(errnum::kPathNotFound, "Path not found");
}

}  // namespace quorvane
