#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// How long a folder's read waits before it starts.
using ReadDelay = std::function<std::chrono::microseconds(const std::string& folder)>;

// Delays that make folder reads finish out of their order, each for one run: the first reads
// slowest and each later one shorter, or scattered by the folder's path.
inline std::vector<ReadDelay> OutOfOrderDelays() {
    auto turn = std::make_shared<std::atomic<std::size_t>>(0);
    return {
        [turn](const std::string&) { return std::chrono::microseconds(2000 / (1 + (*turn)++)); },
        [](const std::string& folder) {
            return std::chrono::microseconds(std::hash<std::string>{}(folder) % 1500);
        },
    };
}

}  // namespace quorvane::test
