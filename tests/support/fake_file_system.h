/*
 * Holds an in-memory folder tree, keyed by normalised path, and hands out file-system, folder and
 * enumerator objects that read that tree. Each `Object` looks its folder up again on every call,
 * resolving links each time, so changes made to the tree after an object exists are seen, and a
 * folder that no longer resolves throws a path-not-found `Failure`. `add` builds missing parents,
 * links live in the `target` field, and `Enumerator` walks a folder's `children` by index,
 * throwing the configured failure at the configured point. Identities are made up from a hash of
 * the resolved path.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/file_system_object.h"
#include "platform/paths.h"

namespace quorvane::test {

// An in-memory folder tree that stands behind the file-system object and the existence
// test. Paths use "/" (or the platform's separator); runs of separators and a final one do
// not matter when looking one up. A folder may be a link to another.
class FakeFolderTree {
  public:
    struct Folder {
        std::uint32_t attributes = attr::kDirectory;
        bool root = false;
        std::string target;                 // of a link: the folder it leads to
        std::vector<std::string> children;  // names, in enumeration order
        // Enumeration fails with this after yielding `failAfter` children, from the
        // `failFrom`-th enumeration of this folder on.
        std::optional<Failure> failure;
        std::size_t failAfter = 0;
        int failFrom = 1;
        std::optional<Failure> attributeFailure;
        int enumerations = 0;
    };

    // Adds the folder and any missing parents; a new folder becomes its parent's last child.
    Folder& add(const std::string& path) {
        // Normalising first makes `"/a//b/"` and `"/a/b"` the same entry.
        const std::string key = normal(path);
        // A folder added twice is returned as it is, so its name is not pushed twice onto its
        // parent's children.
        if (auto it = folders_.find(key); it != folders_.end()) {
            return it->second;
        }
        // For `add("/a/b")` on an empty tree, the slash at 2 recurses to `add("/a")`. Its slash at
        // 0 recurses to `add("/")`, which has no parent. Then `"a"` and `"b"` are appended as
        // children in turn.
        const auto slash = key.find_last_of('/');
        if (slash != std::string::npos && slash > 0) {
            add(key.substr(0, slash)).children.push_back(key.substr(slash + 1));
        } else if (slash == 0 && key.size() > 1) {
            add("/").children.push_back(key.substr(1));
        }
        return folders_[key];
    }

    // Adds a link at `path` to the folder `target`.
    void link(const std::string& path, const std::string& target) {
        // The link is itself an entry in the map; lookups through it are redirected by `resolve`.
        add(path).target = normal(target);
    }

    Folder& at(const std::string& path) { return folders_.at(normal(path)); }
    bool isFolder(const std::string& path) const {
        // Follows links, so a link whose target was never added is not a folder.
        return folders_.count(resolve(normal(path))) > 0;
    }

    // What the folders tell of their identity: nothing, as by default; who they are; or who
    // they and the folders above them are, as on Linux.
    enum class Identities { None, Own, WithLineage };
    Identities identities = Identities::None;

    std::unique_ptr<FileSystemObject> makeFileSystem() {
        // Counts each file system made, so a test can check how many times the code asked for one.
        ++fileSystems;
        return std::make_unique<FileSystem>(*this);
    }

    int fileSystems = 0;

  private:
    class Object : public FolderObject {
      public:
        Object(FakeFolderTree& tree, std::string key, std::string name)
            : tree_(tree), key_(std::move(key)), name_(std::move(name)) {}
        std::uint32_t attributes() override {
            Folder& f = folder();
            if (f.attributeFailure) {
                throw *f.attributeFailure;
            }
            return f.attributes;
        }
        bool isRootFolder() override { return folder().root; }
        std::string name() override { return name_; }
        std::unique_ptr<SubFolderEnumerator> subFolders() override {
            Folder& f = folder();
            // Counted before the enumerator exists, so with `failFrom` = 1 the very first
            // enumeration already fails.
            ++f.enumerations;
            return std::make_unique<Enumerator>(tree_, key_, f);
        }
        bool isLink() override {
            // Resolves only the parent and keeps the last name. With `/l` linking to `/t`, the key
            // `/l/x` checks the entry `/t/x` itself, not whatever `/t/x` might lead to.
            const auto slash = key_.find_last_of('/');
            const std::string entry =
                slash == std::string::npos || slash == 0
                    ? key_
                    : tree_.resolve(key_.substr(0, slash)) + key_.substr(slash);
            const auto it = tree_.folders_.find(entry);
            return it != tree_.folders_.end() && !it->second.target.empty();
        }
        std::optional<FolderIdentity> identity() override {
            if (tree_.identities == Identities::None) {
                return std::nullopt;
            }
            // Called only for its throw when the folder no longer resolves.
            folder();
            return identityOf(tree_.resolve(key_));
        }
        std::vector<FolderIdentity> lineage() override {
            std::vector<FolderIdentity> lineage;
            if (tree_.identities == Identities::WithLineage) {
                folder();
                std::string key = tree_.resolve(key_);
                // Climbs from the resolved folder to the root. `"/a/b"` gives the identities of
                // `"/a/b"`, `"/a"` and `"/"`; a key without a slash gives one identity.
                for (;;) {
                    lineage.push_back(identityOf(key));
                    const auto slash = key.find_last_of('/');
                    if (slash == std::string::npos || key == "/") {
                        break;
                    }
                    key = slash == 0 ? "/" : key.substr(0, slash);
                }
            }
            return lineage;
        }

      private:
        static FolderIdentity identityOf(const std::string& resolved) {
            // Two paths that reach the same folder through links resolve alike, so they get equal
            // identities.
            return {1, std::hash<std::string>{}(resolved)};
        }
        Folder& folder() {
            auto it = tree_.folders_.find(tree_.resolve(key_));
            if (it == tree_.folders_.end()) {
                throw Failure(errnum::kPathNotFound, "Path not found");
            }
            return it->second;
        }
        FakeFolderTree& tree_;
        std::string key_;
        std::string name_;
    };

    class Enumerator : public SubFolderEnumerator {
      public:
        Enumerator(FakeFolderTree& tree, std::string key, const Folder& folder)
            : tree_(tree), key_(std::move(key)), folder_(folder) {}
        std::unique_ptr<FolderObject> next() override {
            // `index_` does not move when this throws, so every later `next` throws again. With
            // `failAfter` = 0 the first call fails.
            if (folder_.failure && folder_.enumerations >= folder_.failFrom &&
                index_ == folder_.failAfter) {
                throw *folder_.failure;
            }
            if (index_ == folder_.children.size()) {
                return nullptr;
            }
            const std::string& name = folder_.children[index_++];
            // Children are named under the unresolved key, so a child reached through a link keeps
            // the link in its path.
            return std::make_unique<Object>(tree_, normal(key_ + "/" + name), name);
        }

      private:
        FakeFolderTree& tree_;
        std::string key_;
        const Folder& folder_;
        std::size_t index_ = 0;
    };

    class FileSystem : public FileSystemObject {
      public:
        explicit FileSystem(FakeFolderTree& tree) : tree_(tree) {}
        std::unique_ptr<FolderObject> getFolder(const std::string& path) override {
            const std::string key = normal(path);
            // The existence check uses the resolved path, but the object keeps the path as given.
            // For `"/"` the name is empty.
            if (!tree_.folders_.count(tree_.resolve(key))) {
                throw Failure(errnum::kPathNotFound, "Path not found");
            }
            return std::make_unique<Object>(tree_, key, key.substr(key.find_last_of('/') + 1));
        }

      private:
        FakeFolderTree& tree_;
    };

    // Turns the platform separator into `/`, collapses runs of slashes and drops a final slash,
    // except on `"/"` alone. An empty path stays empty.
    static std::string normal(const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == kSeparator) {
                c = '/';
            }
            if (c != '/' || out.empty() || out.back() != '/') {
                out += c;
            }
        }
        if (out.size() > 1 && out.back() == '/') {
            out.pop_back();
        }
        return out;
    }

    // The folder a path leads to, through the links on its way.
    std::string resolve(std::string key) const {
        std::size_t end = 0;
        do {
            end = key.find('/', end + 1);
            const auto it = folders_.find(key.substr(0, end));
            if (it != folders_.end() && !it->second.target.empty()) {
                const std::string& target = it->second.target;
                key = target + (end == std::string::npos ? "" : key.substr(end));
                end = key.size() == target.size() ? std::string::npos : target.size();
            }
        } while (end != std::string::npos);
        return key;
    }

    // Each key is a normalised path. A child's key is its parent's key plus `"/"` and its name.
    std::map<std::string, Folder> folders_;
};

}  // namespace quorvane::test
