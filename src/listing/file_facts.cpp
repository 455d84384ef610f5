/*
 * Answers questions about a folder's files and about single paths on top of the platform layer.
 * Listings come from ReadFolderFilesInPieces and are filtered here by a Windows-style wildcard.
 * ListFolderFiles and GetFolderFiles gather every piece into one vector through
 * ListFolderFilesInPieces. Path kind, size and modification time come from KindOfPath and
 * StatPath. Read errors surface as SystemFailure or Failure exceptions, while a size that cannot
 * be read falls back to 0.
 */
#include "listing/file_facts.h"

#include <system_error>

#include "listing/calendar_time.h"
#include "platform/failure.h"
#include "platform/file_stat.h"
#include "platform/folder_reader.h"
#include "platform/paths.h"
#include "platform/system_error.h"

namespace quorvane {

namespace {

// Characters are compared exactly, so the match is case-sensitive. On a mismatch after a "*", the
// star is retried one character further into the name: "a*c" against "abxc" backtracks twice, to
// "xc" and then to "c", and then matches.
bool wildcardMatch(const char* name, const char* pattern) {
    // Iterative matcher with one backtrack point for the last "*".
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '?' || *pattern == *name) {
            ++name;
            ++pattern;
        } else if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (star) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    // The name is used up, so only stars may remain in the pattern: "ab*" matches "ab".
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

}  // namespace

bool MatchesPattern(const std::string& name, const std::string& pattern) {
    // Without this shortcut "*.*" would need a dot in the name, and "README" would fail it in
    // wildcardMatch.
    if (pattern == "*.*" || pattern == "*") {
        return true;
    }
    return wildcardMatch(name.c_str(), pattern.c_str());
}

std::vector<FolderFile> ListFolderFiles(const std::string& folder, const std::string& pattern,
                                        FolderFileFacts facts, FolderExtras* extras) {
    // The unlimited piece size lets one call of the callback hold the whole folder; if it is never
    // called, the result stays empty.
    std::vector<FolderFile> files;
    // One piece: the whole folder.
    ListFolderFilesInPieces(
        folder, pattern, facts, static_cast<std::size_t>(-1),
        [&](std::vector<FolderFile>& all) {
            files = std::move(all);
            return true;
        },
        extras);
    return files;
}

void ListFolderFilesInPieces(const std::string& folder, const std::string& pattern,
                             FolderFileFacts facts, std::size_t pieceSize,
                             const std::function<bool(std::vector<FolderFile>&)>& take,
                             FolderExtras* extras) {
    std::string dir = folder;
    // Keeps exactly one separator between folder and name; an empty folder becomes the separator
    // alone.
    if (dir.empty() || dir.back() != kSeparator) {
        dir += kSeparator;
    }
    const bool all = pattern == "*.*" || pattern == "*";
    std::error_code ec;
    const auto matching = [&](std::vector<FolderFile>& piece) {
        if (!all) {
            // Filtering works piece by piece, so take may get a piece smaller than pieceSize, even
            // an empty one.
            std::erase_if(piece,
                          [&](const FolderFile& f) { return !MatchesPattern(f.name, pattern); });
        }
        return take(piece);
    };
    ReadFolderFilesInPieces(dir, facts, pieceSize, matching, ec, extras);
    // Checked only after the read returns, so pieces already handed to take stay taken when this
    // throws.
    if (ec) {
        throw SystemFailure(ec, FailureContext::kFileSearch);
    }
}

std::vector<std::string> GetFolderFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    names.reserve(100);
    // false asks for names only, with no metadata read.
    for (auto& file : ListFolderFiles(folder, pattern, false)) {
        names.push_back(std::move(file.name));
    }
    return names;
}

bool IsExistingFile(const std::string& path) {
    return KindOfPath(path) == PathKind::kOther;
}

bool IsFolder(const std::string& path) {
    return KindOfPath(path) == PathKind::kFolder;
}

bool IsMissing(const std::string& path) {
    return KindOfPath(path) == PathKind::kMissing;
}

bool PathExists(const std::string& path) {
    return StatPath(path).known;
}

std::string FolderPart(const std::string& path) {
    // Only kSeparator is searched: with '/' as separator, "dir/sub/a.txt" gives "dir/sub/" here
    // and "a.txt" in FileNamePart.
    const auto pos = path.rfind(kSeparator);
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string FileNamePart(const std::string& path) {
    const auto pos = path.rfind(kSeparator);
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::int64_t FileSize2(const std::string& path) {
    return SizeFromStat(StatPath(path));
}

LocalDateTime FileModifiedTime(const std::string& path) {
    return ModifiedTimeFromStat(StatPath(path));
}

std::int64_t SizeFromStat(const FileStat& stat) {
    // An unreadable stat and an empty file both give 0.
    return stat.known ? stat.size : 0;
}

LocalDateTime ModifiedTimeFromStat(const FileStat& stat) {
    // Unlike SizeFromStat, an unknown stat throws rather than giving a default.
    if (!stat.known) {
        throw Failure(errnum::kFileNotFound, "File not found");
    }
    return LocalTimeOf(stat.modifiedSeconds);
}

}  // namespace quorvane
