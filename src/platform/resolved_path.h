#pragma once

#include <optional>
#include <string>

#include "platform/file_system_object.h"

namespace quorvane {

// A path from the command line as the system sees it, looked at once: its absolute form,
// what it is and what it leads to. Everything after the command line's edge works with this.
struct ResolvedPath {
    enum class Kind {
        kMissing,
        kFolder,
        // A regular file.
        kFile,
        // A device, a pipe, a socket.
        kOther,
        // A link that leads nowhere: listed as itself.
        kBrokenLink,
    };

    // As given.
    std::string argument;
    // Absolute, without final separators (a root keeps its own); a ".." goes up from where
    // the system resolves what comes before it (through a link, that is the target's parent).
    std::string absolute;
    // Links followed; missing also when the system may not look.
    Kind kind = Kind::kMissing;
    // Why it is missing when the system said more than that it is not there ("Permission
    // denied"); "" otherwise.
    std::string reason;
    // Device and file number (volume and file index on Windows) of what it leads to.
    std::optional<FolderIdentity> identity;

    bool isFolder() const { return kind == Kind::kFolder; }
    bool leadsToSameAs(const ResolvedPath& other) const {
        return identity && other.identity && *identity == *other.identity;
    }
};

ResolvedPath ResolvePath(const std::string& argument);

}  // namespace quorvane
