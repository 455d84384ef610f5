/*
 * Tests RealFileSystem against real folders in a temporary directory. getFolder turns a path into
 * a folder object, and the tests check its attributes, name, root flag, identity, lineage and
 * subFolders iterator; refusals are read as Failure numbers through failureNumber. The POSIX tests
 * make links, hidden names and permission changes, using Unprivileged where a denial needs a
 * non-owner. The Windows tests cover attributes, drive roots and long paths, and the lineage test
 * runs on both systems.
 */
#include "platform/real_file_system.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/failure.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/paths.h"
#else
#include <dirent.h>
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;

// Returns the number of the Failure the action throws, or 0 when it throws nothing; any other
// exception goes uncaught.
int failureNumber(const std::function<void()>& action) {
    try {
        action();
    } catch (const Failure& f) {
        return f.number();
    }
    return 0;
}

#ifndef _WIN32
// Names as the directory read yields them, "." and ".." left out.
std::vector<std::string> readdirOrder(const std::string& path) {
    // Gives the order the directory itself yields, so the listing is checked against that order
    // and not against a sorted one.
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

// Building the iterator opens the folder, so an error here confirms that the lowered privileges
// really deny reading.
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
    // Attributes add up. A folder is 16, a leading dot adds 2 for hidden, a missing owner write
    // bit adds 1 for read-only, and a link adds 1024. So .locked-link is 1024 + 16 + 2 + 1 = 1043:
    // hidden from the link's own name, read-only from its target.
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
    // The plain root, a doubled slash and a path that climbs past the root by .. all count as the
    // root, and the root's name is empty.
    for (const std::string& root :
         {std::string("/"), std::string("//"), dir.str() + "/../../../../../../../.."}) {
        EXPECT_TRUE(fso.getFolder(root)->isRootFolder()) << root;
    }
    EXPECT_EQ(fso.getFolder("/")->name(), "");
}

// Only folders and links to folders are listed, in directory read order, including a name with
// unusual bytes. The file, the link to it and the dangling link are left out.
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
    // Six named folders, the odd one and folder-link.
    ASSERT_EQ(expected.size(), 8u);

    std::vector<std::string> names;
    std::set<FolderIdentity> identities;
    const auto subFolders = fso.getFolder(dir.str() + "/top/")->subFolders();
    while (const auto sub = subFolders->next()) {
        names.push_back(sub->name());
        // Every listed folder has an identity, all of them differ, and a link's identity is its
        // target's.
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

// A folder object made before its folder is removed fails when listed, not when made. A folder
// with no permissions fails for a non-owner.
TEST_F(RealFileSystemTest, ListingFailsWhenDeniedOrGone) {
    const std::string gone = dir.folder("gone");
    const auto folder = fso.getFolder(gone);
    fs::remove(gone);
    EXPECT_EQ(failureNumber([&] { folder->subFolders(); }), errnum::kPathNotFound);

    const std::string locked = dir.folder("locked/inner");
    // The temporary directory is opened to all, so the unprivileged user reaches the locked folder
    // and is refused only there.
    fs::permissions(dir.path(), fs::perms::all);
    fs::permissions(dir.path() / "locked", fs::perms::none);
    test::Unprivileged unprivileged;
    ASSERT_TRUE(readingIsDenied(dir.path() / "locked"));
    EXPECT_EQ(failureNumber([&] { fso.getFolder(dir.str() + "/locked")->subFolders(); }),
              errnum::kPermissionDenied);
}

#else

std::wstring wide(const std::string& path) {
    return toFsPath(path).wstring();
}

// Sets a folder's attributes, or says why it cannot: Wine keeps them only where the file
// system stores extended attributes.
bool setAttributes(const std::string& path, DWORD attributes) {
    // Reads the attributes back, since setting them can succeed without the file system keeping
    // them.
    return SetFileAttributesW(wide(path).c_str(), attributes) &&
           GetFileAttributesW(wide(path).c_str()) == attributes;
}

// The reported value is the sum of the Windows bits: 16 folder, 1 read-only, 2 hidden, 4 system
// and 32 archive, so the archived case gives 16 + 2 + 4 + 32 = 54. Here a leading dot adds
// nothing. getFolder and the parent's listing must agree.
TEST(RealFileSystemWindows, AttributesAreWhatWindowsReports) {
    test::TempDir dir;
    RealFileSystem fso;
    struct Case {
        const char* name;
        DWORD set;
        std::uint32_t reported;
    };
    const Case cases[] = {
        {"plain", FILE_ATTRIBUTE_DIRECTORY, 16},
        {"hidden-system", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM,
         22},
        {"archived",
         FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
             FILE_ATTRIBUTE_ARCHIVE,
         54},
        {"read-only", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY, 17},
        {".dot-is-not-hidden", FILE_ATTRIBUTE_DIRECTORY, 16},
    };
    std::string kept;  // the attributes this file system cannot keep
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.folder(c.name);
        if (!setAttributes(path, c.set)) {
            kept += std::string(" ") + c.name;
            continue;
        }
        EXPECT_EQ(fso.getFolder(path)->attributes(), c.reported);
        bool found = false;
        const auto subFolders = fso.getFolder(dir.str())->subFolders();
        while (const auto sub = subFolders->next()) {
            if (sub->name() == c.name) {
                found = true;
                EXPECT_EQ(sub->attributes(), c.reported);
            }
        }
        EXPECT_TRUE(found);
    }
    // Skipping only after the loop means every case the file system can keep is still checked.
    if (!kept.empty()) {
        GTEST_SKIP() << "this file system cannot keep the attributes of:" << kept;
    }
}

TEST(RealFileSystemWindows, DriveRootsAreRootFolders) {
    RealFileSystem fso;
    // A drive letter with or without a separator, and a path that climbs back to it, are roots
    // with an empty name.
    for (const std::string root : {"C:\\", "C:", "C:\\Windows\\.."}) {
        SCOPED_TRACE(root);
        const auto folder = fso.getFolder(root);
        EXPECT_TRUE(folder->isRootFolder());
        EXPECT_EQ(folder->name(), "");
    }
    EXPECT_FALSE(fso.getFolder("C:\\Windows")->isRootFolder());
    EXPECT_EQ(fso.getFolder("C:\\Windows\\")->name(), "Windows");
    EXPECT_EQ(failureNumber([&] { fso.getFolder("Q:\\nowhere"); }), errnum::kPathNotFound);
}

// Each segment is 59 letters and a two-byte character, so five of them pass 300 bytes. Dropping
// the five bytes of inner leaves the parent with its trailing separator, which must list exactly
// one folder.
TEST(RealFileSystemWindows, NamesAndPathsBeyondTheOldLimit) {
    test::TempDir dir;
    RealFileSystem fso;
    // Five folders of 60 characters: past 260 characters in all.
    std::string relative;
    for (int i = 0; i < 5; ++i) {
        relative += std::string(59, static_cast<char>('a' + i)) + "\xC3\xA9/";
    }
    const std::string deep = dir.folder(relative + "inner");
    ASSERT_GT(deep.size(), 300u);
    const auto folder = fso.getFolder(deep.substr(0, deep.size() - 5));
    const auto subFolders = folder->subFolders();
    const auto inner = subFolders->next();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->name(), "inner");
    EXPECT_EQ(inner->attributes(), 16u);
    EXPECT_EQ(subFolders->next(), nullptr);
    EXPECT_EQ(fso.getFolder(deep)->name(), "inner");
}

#endif

// Where a folder's target lies, on either system: the walk follows a link only to a target
// outside every listed folder, and needs each system's folder object to tell.
TEST(RealFileSystemLineage, RunsFromTheTargetUpToTheRoot) {
    test::TempDir dir;
    RealFileSystem fso;
    const std::string inner = dir.folder("outer/inner");
    const auto idOf = [&](const std::string& path) { return fso.getFolder(path)->identity(); };
    const auto lineage = fso.getFolder(inner)->lineage();
    ASSERT_GE(lineage.size(), 4u);
    EXPECT_EQ(lineage[0], idOf(inner));
    EXPECT_EQ(lineage[1], idOf(dir.str() + "/outer"));
    EXPECT_EQ(lineage[2], idOf(dir.str()));
    EXPECT_EQ(std::set<FolderIdentity>(lineage.begin(), lineage.end()).size(), lineage.size());

    std::error_code ec;
    fs::create_directory_symlink(dir.path() / "outer" / "inner", dir.path() / "link", ec);
    if (ec) {
        GTEST_SKIP() << "a folder link cannot be made here: " << ec.message();
    }
    // A link's lineage is its target's.
    const auto linked = fso.getFolder(dir.str() + "/link");
    EXPECT_TRUE(linked->isLink());
    EXPECT_EQ(linked->lineage(), lineage);
}

}  // namespace
}  // namespace quorvane
