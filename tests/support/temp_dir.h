#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::test {

// A fresh folder below the temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    // The fresh folder below `parent` instead.
    explicit TempDir(const std::filesystem::path& parent);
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

// The bytes of a file, "" when it cannot be read.
std::string FileContent(const std::string& path);

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder);

}  // namespace quorvane::test
