/*
 * Turns a command-line argument into an absolute path and describes what it names. Each ".." is
 * resolved against the real folders before it, following links as the system would. A stat that
 * follows links then gives the kind and the device and inode identity. A link that leads nowhere
 * is told apart from a missing path.
 */
#include "platform/resolved_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "platform/posix/deep_path.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(toFsPath(path), ec);
    if (ec) {
        // When the absolute path cannot be made, the argument is used as written.
        p = toFsPath(path);
    }
    fs::path resolved;
    fs::path rest;
    for (const auto& part : p) {
        rest /= part;
        // Each ".." is resolved together with the parts before it, so "/a/link/.." ends in the
        // parent of the link's target rather than in "/a".
        if (part == "..") {
            const fs::path real = fs::canonical(resolved / rest, ec);
            if (ec) {
                resolved /= rest;  // a path the system cannot resolve is taken as written
            } else {
                resolved = real;
            }
            rest.clear();
        }
    }
    std::string text = fromFsPath((resolved / rest).lexically_normal());
    // Final separators are dropped, but a lone root keeps its own.
    while (text.size() > 1 && text.back() == kSeparator) {
        text.pop_back();
    }
    return text;
}

}  // namespace

ResolvedPath ResolvePath(const std::string& argument) {
    ResolvedPath resolved;
    resolved.argument = argument;
    resolved.absolute = argument.empty() ? argument : absolutePath(argument);
    struct stat st {};
    if (resolved.absolute.empty()) {
        return resolved;
    }
    if (StatAnyPath(resolved.absolute, st, true) != 0) {
        const int error = errno;
        // A missing or looping target with a link at the path itself is a broken link. ENOENT and
        // ENOTDIR otherwise leave only the paths filled in, and other errors keep their text as
        // the reason.
        if ((error == ENOENT || error == ELOOP) && StatAnyPath(resolved.absolute, st, false) == 0 &&
            S_ISLNK(st.st_mode)) {
            resolved.kind = ResolvedPath::Kind::kBrokenLink;
        } else if (error != ENOENT && error != ENOTDIR) {
            resolved.reason = std::strerror(error);
        }
        return resolved;
    }
    resolved.kind = S_ISDIR(st.st_mode)   ? ResolvedPath::Kind::kFolder
                    : S_ISREG(st.st_mode) ? ResolvedPath::Kind::kFile
                                          : ResolvedPath::Kind::kOther;
    resolved.identity = FolderIdentity{static_cast<std::uint64_t>(st.st_dev),
                                       static_cast<std::uint64_t>(st.st_ino)};
    return resolved;
}

}  // namespace quorvane
