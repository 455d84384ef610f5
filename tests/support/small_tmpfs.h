#pragma once

#include <cstddef>
#include <string>

namespace quorvane::test {

// A tmpfs of a few hundred KB mounted on a fresh folder: a disk that fills up, and one that
// holds any file time. Mounting needs root; where it is refused, `mounted()` is false,
// `why()` says so and the folder is a plain one.
class SmallTmpfs {
  public:
    explicit SmallTmpfs(std::size_t kilobytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    const std::string& path() const { return path_; }
    // Fills the file system with a file of that name until only `leftBytes` stay free.
    void fillUpTo(std::size_t leftBytes, const std::string& name = ".filler") const;

  private:
    std::string path_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace quorvane::test
