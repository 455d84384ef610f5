#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "platform/folder_reader.h"

namespace quorvane {

// The files of a folder as it is read, handed on a piece at a time; shared by each system's
// folder reader.
class FolderPieces {
  public:
    FolderPieces(std::size_t size, const std::function<bool(std::vector<FolderFile>&)>& take)
        : size_(size), take_(take) {}

    // Adds a file, and hands on a full piece; false when the reading is to stop.
    bool add(FolderFile file) {
        files_.push_back(std::move(file));
        return files_.size() < size_ || handOn();
    }
    // Hands on what is left at the end of the folder.
    void finish() {
        if (!files_.empty()) {
            handOn();
        }
    }

  private:
    bool handOn() {
        const bool goOn = take_(files_);
        files_.clear();
        return goOn;
    }

    const std::size_t size_;
    const std::function<bool(std::vector<FolderFile>&)>& take_;
    std::vector<FolderFile> files_;
};

}  // namespace quorvane
