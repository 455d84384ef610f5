#pragma once

#include <filesystem>
#include <string>

namespace quorvane::test {

// A fresh folder below the temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const;
    // Creates a file (and its folders) below this folder; returns its full path.
    std::string file(const std::string& relative, const std::string& content = "") const;
    std::string folder(const std::string& relative) const;

  private:
    std::filesystem::path path_;
};

}  // namespace quorvane::test
