/*
 * Makes uniquely named folders under the temporary folder or a given parent, creates files and
 * subfolders below them, and removes the whole tree on destruction, even parts a test made
 * unreadable. Paths are written with "/" and converted to the platform's form on the way in. They
 * go back to strings through fromFsPath. Two free helpers read a file's bytes and list a folder's
 * names.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "platform/paths.h"

namespace quorvane::test {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& parent) {
    std::random_device device;
    // create_directory returns false when the random name is already taken, so another number is
    // drawn, up to 100 tries.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = parent / ("quorvane-test-" + std::to_string(device()));
        if (fs::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything removable again, also folders a test made unreadable.
    for (auto it = fs::recursive_directory_iterator(
             path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Permissions are added to each entry before the iterator steps into it, so an unreadable
        // folder becomes readable in time to be walked, and remove_all can later empty it. Errors
        // are collected in ec and end the walk quietly.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::str() const {
    return fromFsPath(path_);
}

std::string TempDir::file(const std::string& relative, const std::string& content) const {
    // make_preferred turns the "/" separators into the platform's separator. Missing parent
    // folders are created first. The content is written in binary so no newline translation
    // happens.
    const fs::path p = (path_ / toFsPath(relative)).make_preferred();
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return fromFsPath(p);
}

std::string TempDir::folder(const std::string& relative) const {
    const fs::path p = (path_ / toFsPath(relative)).make_preferred();
    fs::create_directories(p);
    return fromFsPath(p);
}

std::string FileContent(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.push_back(e.path().filename().string());
    }
    // Sorted by byte comparison, which gives a stable order whatever the folder's listing order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quorvane::test
