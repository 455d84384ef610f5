#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// A file or folder a run could not list whole, and why.
struct Omission {
    enum class Kind {
        kFolder,    // the folder could not be read: none of its files is listed
        kFacts,     // the file's metadata could not be read
        kContents,  // the file could not be read for its checksum
        kRow,       // the file's row could not be written
        kCell,      // some cells of the file's row could not hold what they would show
    };
    Kind kind;
    std::string path;
    std::string reason;
};

// "reading the folder", "reading the file's facts", ...: what failed, for the report sheet.
std::string_view OmissionWhat(Omission::Kind kind);
// "cannot read folder "PATH": REASON", for standard error.
std::string OmissionMessage(const Omission& omission);

// A link that leads nowhere: it is listed as itself.
struct BrokenLink {
    std::string path;
    // As written in the link; "" when it could not be read.
    std::string target;
};

// What a run tells about itself on its report sheet.
struct RunReport {
    std::string commandLine;
    // The same, one argument at a time, for a reader that takes the options back.
    std::vector<std::string> arguments;
    // The paths listed, as resolved.
    std::vector<std::string> listed;
    std::int64_t startSeconds = 0;
    std::int64_t endSeconds = 0;
    // The rows written, and the size of those whose size was read.
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    // Each folder or file once, however many of its reads failed.
    std::int64_t foldersLeftOut = 0;
    std::int64_t filesLeftOut = 0;
    // Listed, but without some of their facts or their checksum.
    std::int64_t filesIncomplete = 0;
    std::vector<Omission> omissions;
    std::vector<BrokenLink> brokenLinks;
};

}  // namespace quorvane
