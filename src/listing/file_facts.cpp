#include "listing/file_facts.h"

#include <ctime>
#include <system_error>

#include "platform/failure.h"
#include "platform/file_stat.h"
#include "platform/folder_reader.h"
#include "platform/local_time.h"
#include "platform/paths.h"
#include "platform/system_error.h"

namespace quorvane {

namespace {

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
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

// The calendar date and time of `seconds` in UTC, for any 64-bit count.
LocalDateTime utcDateTime(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days to civil date, in eras of 400 years counted from 0000-03-01.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return LocalDateTime{year,
                         month,
                         day,
                         static_cast<int>(rest / 3600),
                         static_cast<int>(rest / 60 % 60),
                         static_cast<int>(rest % 60)};
}

}  // namespace

bool MatchesPattern(const std::string& name, const std::string& pattern) {
    if (pattern == "*.*" || pattern == "*") {
        return true;
    }
    return wildcardMatch(name.c_str(), pattern.c_str());
}

std::vector<FolderFile> ListFolderFiles(const std::string& folder, const std::string& pattern,
                                        bool withStat) {
    std::vector<FolderFile> files;
    // One piece: the whole folder.
    ListFolderFilesInPieces(folder, pattern, withStat, static_cast<std::size_t>(-1),
                            [&](std::vector<FolderFile>& all) {
                                files = std::move(all);
                                return true;
                            });
    return files;
}

void ListFolderFilesInPieces(const std::string& folder, const std::string& pattern, bool withStat,
                             std::size_t pieceSize,
                             const std::function<bool(std::vector<FolderFile>&)>& take) {
    std::string dir = folder;
    if (dir.empty() || dir.back() != kSeparator) {
        dir += kSeparator;
    }
    const bool all = pattern == "*.*" || pattern == "*";
    std::error_code ec;
    ReadFolderFilesInPieces(
        dir, withStat, pieceSize,
        [&](std::vector<FolderFile>& piece) {
            if (!all) {
                std::erase_if(
                    piece, [&](const FolderFile& f) { return !MatchesPattern(f.name, pattern); });
            }
            return take(piece);
        },
        ec);
    if (ec) {
        throw SystemFailure(ec, FailureContext::kFileSearch);
    }
}

std::vector<std::string> GetFolderFiles(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> names;
    names.reserve(100);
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
    return stat.known ? stat.size : 0;
}

LocalDateTime ModifiedTimeFromStat(const FileStat& stat) {
    if (!stat.known) {
        throw Failure(errnum::kFileNotFound, "File not found");
    }
    const auto t = static_cast<std::time_t>(stat.modifiedSeconds);
    std::tm local{};
    if (ToLocalTime(t, local)) {
        return LocalDateTime{std::int64_t{local.tm_year} + 1900,
                             local.tm_mon + 1,
                             local.tm_mday,
                             local.tm_hour,
                             local.tm_min,
                             local.tm_sec};
    }
    // Beyond what the C library converts (a year that does not fit an int): UTC will do,
    // since no reader shows such a time as a date anyway.
    return utcDateTime(stat.modifiedSeconds);
}

}  // namespace quorvane
