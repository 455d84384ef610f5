#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "listing/error_report.h"
#include "listing/file_facts.h"
#include "platform/controls.h"
#include "platform/file_system_object.h"
#include "platform/object_factory.h"

namespace quorvane {

inline constexpr const char* kWalkerLocation =
    "in Orrinstead2021/08/31.AddFolder.GetSubDirectories2016 ";

// The platform's own path limit: a path or name this long or longer is not walked.
#ifdef _WIN32
inline constexpr std::size_t kPlatformPathLimit = 260;
#else
inline constexpr std::size_t kPlatformPathLimit = 4096;
#endif

// What one walk shares across its levels.
struct WalkContext {
    const ObjectFactory& factory;
    EventPump& events;
    ErrorReporter& reporter;
    std::size_t pathLimit = kPlatformPathLimit;
    // Folders already walked, so a link back to one of them is not followed again.
    std::set<FolderIdentity> walked = {};
    // The attribute query behind the existence tests; a fake file-system object brings its own.
    std::function<bool(const std::string&)> isFolder = IsFolder;
};

// Extends `walkList` in place, breadth first, with every readable folder below its items;
// drops an item whose subfolders cannot be read (denied or gone).
void GetSubDirectories2016(std::vector<std::string>& walkList, bool recurse, WalkContext& context);

// True when a folder name holds a control character, a code from 127 to 159, "?" or a byte
// sequence that is not UTF-8.
bool HasBadCharacter(const std::string& name);

}  // namespace quorvane
