#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// Windows attribute bits, as the folder walker compares them.
namespace attr {
inline constexpr std::uint32_t kReadOnly = 1;
inline constexpr std::uint32_t kHidden = 2;
inline constexpr std::uint32_t kSystem = 4;
inline constexpr std::uint32_t kDirectory = 16;
inline constexpr std::uint32_t kArchive = 32;
inline constexpr std::uint32_t kReparsePoint = 1024;
// A hidden system folder, as Windows marks its own (22), and the same reached through a link
// (1046): the walk leaves both out, with everything below them.
inline constexpr std::uint32_t kHiddenSystemFolder = kHidden | kSystem | kDirectory;
inline constexpr std::uint32_t kHiddenSystemLink = kHiddenSystemFolder | kReparsePoint;
static_assert(kHiddenSystemFolder == 22 && kHiddenSystemLink == 1046);
}  // namespace attr

// Device and inode (or the platform's equivalent) of a folder's target.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FolderIdentity&) const = default;
};

class FolderObject;

// Enumerates the direct subfolders of a folder in the order the directory read yields them.
class SubFolderEnumerator {
  public:
    virtual ~SubFolderEnumerator() = default;
    // The next subfolder, or nullptr at the end. Throws Failure 70 (may not be read) or
    // 76 (gone).
    virtual std::unique_ptr<FolderObject> next() = 0;
};

class FolderObject {
  public:
    virtual ~FolderObject() = default;
    virtual std::uint32_t attributes() = 0;
    virtual bool isRootFolder() = 0;
    virtual std::string name() = 0;
    virtual std::unique_ptr<SubFolderEnumerator> subFolders() = 0;
    // Whether the folder is reached through a symbolic link (a reparse point).
    virtual bool isLink() { return (attributes() & attr::kReparsePoint) != 0; }
    // What the folder resolves to, when the platform can tell; used to stop link loops.
    virtual std::optional<FolderIdentity> identity() { return std::nullopt; }
    // The identities of the folder's target and of each folder above it, up to the root;
    // empty when the platform cannot tell.
    virtual std::vector<FolderIdentity> lineage() { return {}; }
};

// The file-system object the folder walker reads folders through.
class FileSystemObject {
  public:
    virtual ~FileSystemObject() = default;
    // Throws Failure 76 "Path not found" for a missing path.
    virtual std::unique_ptr<FolderObject> getFolder(const std::string& path) = 0;
    // Told that the subfolders of these folders will be asked for, in this order (some may be
    // passed over): an implementation may read them ahead, and run `whileWaiting` every few
    // milliseconds while a folder asked for is not read yet; an empty list ends what was read
    // ahead. Nothing by default.
    virtual void expect(const std::vector<std::string>& folders,
                        const std::function<void()>& whileWaiting) {
        static_cast<void>(folders);
        static_cast<void>(whileWaiting);
    }
};

}  // namespace quorvane
