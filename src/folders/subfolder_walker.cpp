#include "folders/subfolder_walker.h"

#include <deque>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/character_codes.h"
#include "platform/failure.h"
#include "platform/paths.h"
#include "text/utf8.h"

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
    return DescendsInto(folder.attributes());
}

// A linked folder whose target lies inside a listed folder is walked under its own path; one
// that holds a listed folder would lead back into the listing. A platform that cannot tell
// where a target lies has each target walked once.
bool followsLink(FolderObject& sub, const WalkContext& context) {
    try {
        if (!sub.isLink()) {
            return true;
        }
        const auto lineage = sub.lineage();
        if (lineage.empty()) {
            const auto identity = sub.identity();
            return !identity || !context.walked.contains(*identity);
        }
        return FollowsLinkTo(lineage, context.listed, context.aroundListed);
    } catch (const std::exception&) {
        // Taken: the next level reads it again and names it if it cannot.
        return true;
    }
}

bool isNameTaken(const std::string& name, const WalkContext& context) {
    return IsWalkableName(name, context.pathLimit, context.skipUnrepresentableNames);
}

void tellUnreadable(const WalkContext& context, const std::string& path,
                    const std::string& reason) {
    if (context.unreadable) {
        context.unreadable(path, reason);
    }
}

// Removes, for each failed path, the first item of the list that equals it. Items are only
// marked during a pass so that the pass keeps its positions.
class FirstMatchRemoval {
  public:
    explicit FirstMatchRemoval(const std::vector<std::string>& list) : list_(list) {}

    void removeFirst(const std::string& path) {
        prepare();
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

    void removeAt(std::size_t position) {
        prepare();
        removed_[position] = true;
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
    void prepare() {
        if (removed_.empty()) {
            removed_.assign(list_.size(), false);
            for (std::size_t i = 0; i < list_.size(); ++i) {
                positions_[list_[i]].first.push_back(i);
            }
        }
    }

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

// One level of the walk: the list it goes through, and what it finds below.
struct LevelWalk {
    LevelWalk(WalkContext& context, std::vector<std::string>& items, bool first)
        : trap(context.reporter, kWalkerLocation), list(items), start(first) {}

    ErrorTrap trap;
    std::unique_ptr<FileSystemObject> fileSystem;
    std::vector<std::string>& list;
    bool start;
    std::vector<std::string> found;
    Level level;
    // What the level below told about `found`.
    Level below;
};

// Goes through the level's list: drops what cannot be walked and finds the folders below.
void passOver(LevelWalk& walk, WalkContext& context) {
    ErrorTrap& trap = walk.trap;
    std::unique_ptr<FileSystemObject>& fileSystem = walk.fileSystem;
    std::vector<std::string>& walkList = walk.list;
    std::vector<std::string>& found = walk.found;
    const bool start = walk.start;
    trap.run(100, [&] { fileSystem = context.factory.createFileSystem(kFileSystemClass); });
    const auto yield = [&] { context.events.processEvents(); };
    if (fileSystem) {
        // Waiting for a folder read ahead, the window goes on handling its events.
        fileSystem->expect(walkList, [&context] {
            try {
                context.events.processEvents();
            } catch (...) {
                // The walk's own next yield reports what keeps failing.
            }
        });
    }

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

    if (start && fileSystem) {
        for (const auto& path : walkList) {
            try {
                NoteListedFolder(*fileSystem->getFolder(path), context);
            } catch (const std::exception&) {
                // The pass below meets the same failure.
            }
        }
    }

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
                tellUnreadable(context, path, "File name too long");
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
            // A folder reached again, through a link or a mount, is walked only the first
            // time; below the start it is no row of its own either.
            if (const auto identity = use(folder).identity();
                identity && !context.walked.insert(*identity).second) {
                if (!start) {
                    removal.removeAt(i);
                }
                continue;
            }
            const auto subFolders = use(folder).subFolders();
            while (const auto sub = subFolders->next()) {
                yield();
                const std::string name = sub->name();
                if (isNameTaken(name, context) && followsLink(*sub, context) &&
                    (!context.takesFolder || context.takesFolder(*sub, path + name))) {
                    found.push_back(path + name + kSeparator);
                }
            }
        } catch (const Failure& failure) {
            if (failure.number() == errnum::kPermissionDenied ||
                failure.number() == errnum::kPathNotFound) {
                removal.removeFirst(path);
            }
            tellUnreadable(context, path, failure.what());
        } catch (const std::exception& e) {
            // Any other failure leaves the list as it is.
            tellUnreadable(context, path, e.what());
        } catch (...) {
            tellUnreadable(context, path, "Unknown error");
        }
    }
    if (fileSystem) {
        // Nothing more is read ahead for this level: a deep tree keeps no idle readers for
        // each level above the one being walked.
        fileSystem->expect({}, {});
    }
    removal.apply(walkList, level.tested);
    walk.level = std::move(level);
    // Until the level below tells otherwise, every folder found is tested again.
    walk.below = Level{std::vector<bool>(found.size(), false)};
}

// Appends to the level's list the folders found below it, and those that the deeper levels
// appended to them.
void copyFound(LevelWalk& walk, WalkContext& context) {
    ErrorTrap& trap = walk.trap;
    const Level& below = walk.below;
    std::vector<std::string>& found = walk.found;
    const auto yield = [&] { context.events.processEvents(); };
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
            if (!tested && !trap.test(158, [&] {
                    return mayDescend(*use(walk.fileSystem).getFolder(path));
                })) {
                continue;
            }
        }
        trap.run(160, [&] { walk.list.push_back(std::move(path)); });
    }
}

// Each level goes through the folders the level above found, and then appends to that
// level's list what it kept and what the levels below appended to its own. The levels are
// kept on the heap, not the stack: a tree may be any number of levels deep. A level below
// the first runs as one statement of the level above.
void walkLevels(std::vector<std::string>& walkList, bool recurse, WalkContext& context) {
    std::deque<LevelWalk> levels;
    levels.emplace_back(context, walkList, true);
    passOver(levels.back(), context);
    while (recurse && !levels.back().found.empty()) {
        LevelWalk& above = levels.back();
        LevelWalk& level = levels.emplace_back(context, above.found, false);
        if (!above.trap.run(150, [&] { passOver(level, context); })) {
            levels.pop_back();
            break;
        }
    }
    while (levels.size() > 1) {
        LevelWalk& level = levels.back();
        LevelWalk& above = levels[levels.size() - 2];
        if (above.trap.run(150, [&] { copyFound(level, context); })) {
            above.below = std::move(level.level);
        }
        levels.pop_back();
    }
    copyFound(levels.front(), context);
}

}  // namespace

void NoteListedFolder(FolderObject& folder, WalkContext& context) {
    const auto lineage = folder.lineage();
    if (!lineage.empty()) {
        context.listed.insert(lineage.front());
        context.aroundListed.insert(lineage.begin(), lineage.end());
    }
}

void GetSubDirectories2016(std::vector<std::string>& walkList, bool recurse, WalkContext& context) {
    walkLevels(walkList, recurse, context);
}

bool IsWalkableName(const std::string& name, std::size_t pathLimit, bool skipUnrepresentable) {
    if (name == "." || name == ".." || name.size() >= pathLimit) {
        return false;
    }
    return !skipUnrepresentable || (!HasBadCharacter(name) && name.find('?') == std::string::npos);
}

bool DescendsInto(std::uint32_t attributes) {
    return attributes != attr::kHiddenSystemFolder && attributes != attr::kHiddenSystemLink;
}

bool FollowsLinkTo(const std::vector<FolderIdentity>& lineage,
                   const std::set<FolderIdentity>& listed,
                   const std::set<FolderIdentity>& aroundListed) {
    if (lineage.empty() || aroundListed.contains(lineage.front())) {
        return false;
    }
    for (const auto& above : lineage) {
        if (listed.contains(above)) {
            return false;
        }
    }
    return true;
}

bool HasBadCharacter(const std::string& name) {
    if (!isValidUtf8(name)) {
        return true;
    }
    for (const int code : AnsiCharacterCodes(name)) {
        if (code < 32 || (code >= 127 && code <= 159) || code == 63) {
            return true;
        }
    }
    return false;
}

}  // namespace quorvane
