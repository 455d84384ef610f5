#include "folders/subfolder_walker.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/failure.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace quorvane {

namespace {

template <typename T>
T& use(const std::unique_ptr<T>& object) {
    return Require(object.get());
}

// Hidden + system, and the same on a reparse point: such folders are left out with their
// subtree, unless they are a root. Only the exact values count.
bool mayDescend(FolderObject& folder) {
    if (folder.isRootFolder()) {
        return true;
    }
    const auto attributes = folder.attributes();
    return attributes != 22 && attributes != 1046;
}

// A link whose target this walk has already enumerated would only repeat it, or loop.
bool isLinkToWalked(FolderObject& sub, const WalkContext& context) {
    try {
        if (!sub.isLink()) {
            return false;
        }
        const auto identity = sub.identity();
        return identity && context.walked.contains(*identity);
    } catch (const std::exception&) {
        // Taken: the next level tests it again, and its failure must not drop the parent.
        return false;
    }
}

bool isNameTaken(const std::string& name, std::size_t limit) {
    return name.size() < limit && !HasBadCharacter(name) && name.find('?') == std::string::npos &&
           name != "." && name != "..";
}

// Removes, for each failed path, the first item of the list that equals it. Items are only
// marked during a pass so that the pass keeps its positions.
class FirstMatchRemoval {
  public:
    explicit FirstMatchRemoval(const std::vector<std::string>& list) : list_(list) {}

    void removeFirst(const std::string& path) {
        if (removed_.empty()) {
            removed_.assign(list_.size(), false);
            for (std::size_t i = 0; i < list_.size(); ++i) {
                positions_[list_[i]].first.push_back(i);
            }
        }
        auto it = positions_.find(path);
        if (it == positions_.end()) {
            return;
        }
        auto& [positions, next] = it->second;
        while (next < positions.size() && removed_[positions[next]]) {
            ++next;
        }
        if (next < positions.size()) {
            removed_[positions[next++]] = true;
        }
    }

    // Drops the marked items from the list and from `flags`, which runs beside it.
    void apply(std::vector<std::string>& list, std::vector<bool>& flags) const {
        if (removed_.empty()) {
            return;
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (!removed_[i]) {
                if (kept != i) {
                    list[kept] = std::move(list[i]);
                    flags[kept] = flags[i];
                }
                ++kept;
            }
        }
        list.resize(kept);
        flags.resize(kept);
    }

  private:
    const std::vector<std::string>& list_;
    std::vector<bool> removed_;
    std::unordered_map<std::string_view, std::pair<std::vector<std::size_t>, std::size_t>>
        positions_;
};

// What one level tells the level above. Its list then holds its own items that were kept,
// followed by the folders that the deeper levels appended, which passed the copy step there.
struct Level {
    // Per kept own item: it passed the existence and attribute tests without a failure, so
    // the copy step above need not test it again.
    std::vector<bool> tested;
};

Level walkLevel(std::vector<std::string>& walkList, bool recurse, WalkContext& context) {
    ErrorTrap trap(context.reporter, kWalkerLocation);
    std::unique_ptr<FileSystemObject> fileSystem;
    trap.run(100, [&] { fileSystem = context.factory.createFileSystem(kFileSystemClass); });
    std::vector<std::string> found;
    const auto yield = [&] { context.events.processEvents(); };

    // Once the first folder of the pass is entered, the folder check replaces the error
    // report: a failing step ends that folder's turn silently.
    bool folderCheck = false;
    const auto step = [&](int line, auto&& statement) {
        if (folderCheck) {
            statement();
        } else {
            trap.run(line, statement);
        }
    };
    const auto test = [&](int line, auto&& condition) {
        return folderCheck ? condition() : trap.test(line, condition);
    };

    Level level{std::vector<bool>(walkList.size(), false)};
    FirstMatchRemoval removal(walkList);
    for (std::size_t i = 0; i < walkList.size(); ++i) {
        const std::string& path = walkList[i];
        try {
            bool isFolder = false;
            bool descends = false;
            if (!test(108, [&] { return isFolder = context.isFolder(path); })) {
                continue;
            }
            if (!test(110, [&] { return path.size() < context.pathLimit; })) {
                continue;
            }
            std::unique_ptr<FolderObject> folder;
            step(112, [&] { folder = use(fileSystem).getFolder(path); });
            step(114, yield);
            if (!test(116, [&] { return descends = mayDescend(use(folder)); })) {
                continue;
            }
            level.tested[i] = isFolder && descends;
            folderCheck = true;
            if (const auto identity = use(folder).identity()) {
                context.walked.insert(*identity);
            }
            const auto subFolders = use(folder).subFolders();
            while (const auto sub = subFolders->next()) {
                yield();
                const std::string name = sub->name();
                if (isNameTaken(name, context.pathLimit) && !isLinkToWalked(*sub, context)) {
                    found.push_back(path + name + kSeparator);
                }
            }
        } catch (const Failure& failure) {
            if (failure.number() == errnum::kPermissionDenied ||
                failure.number() == errnum::kPathNotFound) {
                removal.removeFirst(path);
            }
        } catch (...) {
            // Any other failure leaves the list as it is.
        }
    }
    removal.apply(walkList, level.tested);

    Level below{std::vector<bool>(found.size(), false)};
    if (recurse && !found.empty()) {
        trap.run(150, [&] { below = walkLevel(found, true, context); });
    }

    // A folder that passed the tests in the pass below, or was copied by a deeper level, is
    // not tested again: that would stat each folder once more per level above it.
    for (std::size_t i = 0; i < found.size(); ++i) {
        std::string& path = found[i];
        const bool own = i < below.tested.size();
        const bool tested = !own || below.tested[i];
        if (own) {
            if (!tested && !trap.test(154, [&] { return context.isFolder(path); })) {
                continue;
            }
            trap.run(156, yield);
            if (!tested &&
                !trap.test(158, [&] { return mayDescend(*use(fileSystem).getFolder(path)); })) {
                continue;
            }
        }
        trap.run(160, [&] { walkList.push_back(std::move(path)); });
    }
    return level;
}

}  // namespace

void GetSubDirectories2016(std::vector<std::string>& walkList, bool recurse, WalkContext& context) {
    walkLevel(walkList, recurse, context);
}

bool HasBadCharacter(const std::string& name) {
    if (!isValidUtf8(name)) {
        return true;
    }
    for (const char32_t code : decodeUtf8(name)) {
        if (code < 32 || (code >= 127 && code <= 159) || code == 63) {
            return true;
        }
    }
    return false;
}

}  // namespace quorvane
