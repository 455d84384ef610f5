#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_details.h"
#include "platform/folder_reader.h"

namespace quorvane {

// Whether `folder`, with its final separator, is a root: "/", or on Windows also "C:\" and
// "\\server\share\". Its separator is then part of its name.
bool IsRootFolder(std::string_view folder);

// One file of a listing with what has been read of it.
struct FileRow {
    std::string path;
    // Where the name starts in `path`, after the folder's separator.
    std::size_t nameStart = 0;
    FileStat stat;
    std::optional<FileDetails> details;
    // Lower-case hex; "" when not read.
    std::string sha256;
    // Why the details or the checksum could not be read; "" when they were, or not asked for.
    std::string detailsFailure;
    std::string sha256Failure;

    std::string_view name() const { return std::string_view(path).substr(nameStart); }
    // The folder without its final separator, as layout 2 shows it; a root keeps it.
    std::string_view folder() const {
        const std::string_view withSeparator = std::string_view(path).substr(0, nameStart);
        return nameStart == 0 || IsRootFolder(withSeparator)
                   ? withSeparator
                   : withSeparator.substr(0, nameStart - 1);
    }
};

// The text after the name's last ".", without it; "" for a name without one or whose only
// "." leads it (".profile").
std::string_view ExtensionOf(std::string_view name);

}  // namespace quorvane
