#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "listing/error_report.h"
#include "listing/file_facts.h"
#include "listing/object_factory.h"
#include "platform/file_system_object.h"
#include "platform/path_limits.h"
#include "ui/controls.h"

namespace quorvane {

inline constexpr const char* kWalkerLocation =
    "in Orrinstead2021/08/31.AddFolder.GetSubDirectories2016 ";

// What one walk shares across its levels.
struct WalkContext {
    const ObjectFactory& factory;
    EventPump& events;
    ErrorReporter& reporter;
    std::size_t pathLimit = kPlatformPathLimit;
    // Skip a folder whose name holds "?" or a character for which HasBadCharacter is true.
    bool skipUnrepresentableNames = kSkipUnrepresentableNames;
    // Every folder walked, so that none is walked twice, whatever path leads to it.
    std::set<FolderIdentity> walked = {};
    // The folders being listed, and these with every folder above them: a linked folder is
    // followed only when its target is neither inside nor above one of them.
    std::set<FolderIdentity> listed = {};
    std::set<FolderIdentity> aroundListed = {};
    // The attribute query behind the existence tests; a fake file-system object brings its own.
    std::function<bool(const std::string&)> isFolder = IsFolder;
    // Told of each folder that could not be read or walked, with the reason; the window
    // leaves such folders out silently.
    std::function<void(const std::string& folder, const std::string& reason)> unreadable = {};
    // Asked of each folder found below another, by its path without the final separator:
    // one it refuses is not walked, nor anything below it. None: every folder is taken.
    std::function<bool(FolderObject& folder, const std::string& path)> takesFolder = {};
};

// Notes `folder` as one of the folders being listed (the walk notes its own start folders).
void NoteListedFolder(FolderObject& folder, WalkContext& context);

// Extends `walkList` in place, breadth first, with every readable folder below its items,
// each folder once; drops an item whose subfolders cannot be read (denied or gone).
void GetSubDirectories2016(std::vector<std::string>& walkList, bool recurse, WalkContext& context);

// The rules by which a walk takes a folder it finds, shared with the listing's own walk.
// Whether a name may be walked: not "." or "..", within `pathLimit`, and representable
// where `skipUnrepresentable` asks for it.
bool IsWalkableName(const std::string& name, std::size_t pathLimit, bool skipUnrepresentable);
// Whether a folder below the start, with these attributes, is gone into: a hidden system
// folder is not, with all below it.
bool DescendsInto(std::uint32_t attributes);
// Whether a linked folder whose target has `lineage` (the target, then each folder above
// it) is followed: its target must be neither inside nor above a listed folder.
bool FollowsLinkTo(const std::vector<FolderIdentity>& lineage,
                   const std::set<FolderIdentity>& listed,
                   const std::set<FolderIdentity>& aroundListed);

// True when a folder name holds a control character, a code from 127 to 159, "?" or a byte
// sequence that is not UTF-8.
bool HasBadCharacter(const std::string& name);

}  // namespace quorvane
