#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "listing/folder_prefetch.h"
#include "platform/file_system_object.h"

namespace quorvane {

// A file-system object that reads the folders a walk expects ahead of it, several at once,
// and answers their subfolders from what was read: on a slow disk or a network share the
// walk then waits for the slowest of several reads, not for each in turn. Everything else,
// and any folder not read ahead, goes to the object it wraps.
class ReadAheadFileSystem : public FileSystemObject {
  public:
    explicit ReadAheadFileSystem(std::unique_ptr<FileSystemObject> inner);
    ~ReadAheadFileSystem() override;

    std::unique_ptr<FolderObject> getFolder(const std::string& path) override;
    void expect(const std::vector<std::string>& folders,
                const std::function<void()>& whileWaiting) override;

    // The subfolders read ahead for `path`, when it is the next expected folder of that path
    // and its read went through; nothing otherwise.
    std::optional<std::vector<SubFolder>> takeRead(const std::string& path);
    FileSystemObject& inner() { return *inner_; }

  private:
    std::unique_ptr<FileSystemObject> inner_;
    std::unique_ptr<FolderPrefetch> prefetch_;
    std::vector<std::string> expected_;
    std::function<void()> whileWaiting_;
    std::size_t next_ = 0;
};

}  // namespace quorvane
