#pragma once

#include "platform/file_system_object.h"

namespace quorvane {

// The file-system object on the machine's own file system.
class RealFileSystem : public FileSystemObject {
  public:
    std::unique_ptr<FolderObject> getFolder(const std::string& path) override;
};

}  // namespace quorvane
