#include "platform/real_file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/failure.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#ifndef _WIN32
#include <dirent.h>
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

#ifndef _WIN32
int failureNumber(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& f) {
        return f.number();
    }
    return 0;
}

// Names as the directory read yields them, "." and ".." left out.
std::vector<std::string> readdirOrder(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    closedir(dir);
    return names;
}

bool readingIsDenied(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator(folder, ec);
    return static_cast<bool>(ec);
}

class RealFileSystemTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    RealFileSystem fso;
};

TEST_F(RealFileSystemTest, GetFolderFailsWithPathNotFoundForAnythingButAFolder) {
    const std::string file = dir.file("file.txt", "x");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
    for (const std::string& path : {dir.str() + "/missing", dir.str() + "/missing/", file,
                                    file + "/", dir.str() + "/dangling", std::string()}) {
        EXPECT_EQ(failureNumber([&] { fso.getFolder(path); }), errnum::kPathNotFound) << path;
    }
}

TEST_F(RealFileSystemTest, AttributesNameAndRootFollowTheFolderAndItsLink) {
    struct Case {
        std::string relative;
        std::uint32_t attributes;
        std::string name;
    };
    dir.folder("plain");
    dir.folder(".hidden");
    dir.folder("locked");
    fs::permissions(dir.path() / "locked", fs::perms::owner_write, fs::perm_options::remove);
    fs::create_directory_symlink(dir.path() / "plain", dir.path() / "link");
    fs::create_directory_symlink(dir.path() / "locked", dir.path() / ".locked-link");
    const Case cases[] = {
        {"plain", 16, "plain"},    {"plain/", 16, "plain"}, {".hidden/", 18, ".hidden"},
        {"locked/", 17, "locked"}, {"link/", 1040, "link"}, {".locked-link", 1043, ".locked-link"},
    };
    for (const auto& c : cases) {
        const auto folder = fso.getFolder(dir.str() + "/" + c.relative);
        EXPECT_EQ(folder->attributes(), c.attributes) << c.relative;
        EXPECT_EQ(folder->name(), c.name) << c.relative;
        EXPECT_FALSE(folder->isRootFolder()) << c.relative;
    }
    for (const std::string& root :
         {std::string("/"), std::string("//"), dir.str() + "/../../../../../../../.."}) {
        EXPECT_TRUE(fso.getFolder(root)->isRootFolder()) << root;
    }
    EXPECT_EQ(fso.getFolder("/")->name(), "");
}

TEST_F(RealFileSystemTest, SubFoldersAreTheFoldersInDirectoryReadOrder) {
    const std::string odd = "odd \xFF\x01 name";
    for (const auto& name : {"one", "two", "three", "four", "five", ".six"}) {
        dir.folder(std::string("top/") + name);
    }
    dir.folder("top/" + odd);
    dir.file("top/file.txt");
    dir.folder("elsewhere");
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "top/folder-link");
    fs::create_symlink(dir.path() / "top/file.txt", dir.path() / "top/file-link");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "top/dangling");

    std::vector<std::string> expected;
    for (const auto& name : readdirOrder(dir.str() + "/top")) {
        if (fs::is_directory(dir.path() / "top" / name)) {
            expected.push_back(name);
        }
    }
    ASSERT_EQ(expected.size(), 8u);

    std::vector<std::string> names;
    std::set<FolderIdentity> identities;
    const auto subFolders = fso.getFolder(dir.str() + "/top/")->subFolders();
    while (const auto sub = subFolders->next()) {
        names.push_back(sub->name());
        identities.insert(sub->identity().value());
        const bool link = sub->name() == "folder-link";
        EXPECT_EQ(sub->attributes() & attr::kReparsePoint, link ? attr::kReparsePoint : 0u);
        if (link) {
            EXPECT_EQ(sub->identity(), fso.getFolder(dir.str() + "/elsewhere")->identity());
        }
    }
    EXPECT_THAT(names, ElementsAreArray(expected));
    EXPECT_EQ(identities.size(), names.size());
}

TEST_F(RealFileSystemTest, ListingFailsWhenDeniedOrGone) {
    const std::string gone = dir.folder("gone");
    const auto folder = fso.getFolder(gone);
    fs::remove(gone);
    EXPECT_EQ(failureNumber([&] { folder->subFolders(); }), errnum::kPathNotFound);

    const std::string locked = dir.folder("locked/inner");
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir.path() / "locked", fs::perms::none);
    test::Unprivileged unprivileged;
    ASSERT_TRUE(readingIsDenied(dir.path() / "locked"));
    EXPECT_EQ(failureNumber([&] { fso.getFolder(dir.str() + "/locked")->subFolders(); }),
              errnum::kPermissionDenied);
}

#endif

}  // namespace
}  // namespace quorvane
