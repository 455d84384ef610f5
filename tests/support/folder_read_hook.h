#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "listing/folder_prefetch.h"

namespace quorvane::test {

// Sets how many folders are read at once and what runs before each read, for one scope.
class ScopedFolderReadHook {
  public:
    ScopedFolderReadHook(std::size_t readers, std::function<void(const std::string&)> beforeRead)
        : saved_(FolderReadTesting()) {
        FolderReadTesting() = FolderReadHook{readers, std::move(beforeRead)};
    }
    ~ScopedFolderReadHook() { FolderReadTesting() = saved_; }
    ScopedFolderReadHook(const ScopedFolderReadHook&) = delete;
    ScopedFolderReadHook& operator=(const ScopedFolderReadHook&) = delete;

  private:
    FolderReadHook saved_;
};

}  // namespace quorvane::test
