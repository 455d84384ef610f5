#include "listing/file_facts.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/failure.h"
#include "platform/paths.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quorvane {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwSearchFailure(const std::error_code& ec) {
    if (ec == std::errc::permission_denied) {
        throw Failure(errnum::kPermissionDenied, "Permission denied");
    }
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
        throw Failure(errnum::kFileNotFound, "File not found");
    }
    throw Failure(errnum::kFileNotFound, "File not found: " + ec.message());
}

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

// The modification time in whole seconds since 1970 UTC; none when it cannot be read. Whole
// seconds from stat never overflow, whatever year a file system holds.
std::optional<std::int64_t> modifiedSeconds(const std::string& path) {
#ifdef _WIN32
    std::error_code ec;
    const auto stamp = fs::last_write_time(toFsPath(path), ec);
    if (ec) {
        return std::nullopt;
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(stamp))
                   .time_since_epoch())
        .count();
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(st.st_mtim.tv_sec);
#endif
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

std::vector<std::string> GetFolderFiles(const std::string& folder, const std::string& pattern) {
    std::string dir = folder;
    if (dir.empty() || dir.back() != kSeparator) {
        dir += kSeparator;
    }
    std::vector<std::string> names;
    names.reserve(100);
    std::error_code ec;
    fs::directory_iterator it(toFsPath(dir), ec);
    if (ec) {
        throwSearchFailure(ec);
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) {
            throwSearchFailure(ec);
        }
        // The entry's type comes from the directory read itself; only links need a stat.
        std::error_code typeEc;
        if (it->is_directory(typeEc) || typeEc || !it->exists(typeEc) || typeEc) {
            continue;
        }
        std::string name = fromFsPath(it->path().filename());
        if (MatchesPattern(name, pattern)) {
            names.push_back(std::move(name));
        }
    }
    if (ec) {
        throwSearchFailure(ec);
    }
    return names;
}

bool IsExistingFile(const std::string& path) {
    std::error_code ec;
    const auto status = fs::status(toFsPath(path), ec);
    return !ec && fs::exists(status) && !fs::is_directory(status);
}

bool IsFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(toFsPath(path), ec);
}

bool PathExists(const std::string& path) {
    return !path.empty() && modifiedSeconds(path).has_value();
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
    std::error_code ec;
    const auto size = fs::file_size(toFsPath(path), ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

LocalDateTime FileModifiedTime(const std::string& path) {
    const auto seconds = path.empty() ? std::nullopt : modifiedSeconds(path);
    if (!seconds) {
        throw Failure(errnum::kFileNotFound, "File not found");
    }
    const std::time_t t = *seconds;
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &t) == 0) {
#else
    if (localtime_r(&t, &local) != nullptr) {
#endif
        return LocalDateTime{std::int64_t{local.tm_year} + 1900,
                             local.tm_mon + 1,
                             local.tm_mday,
                             local.tm_hour,
                             local.tm_min,
                             local.tm_sec};
    }
    // Beyond what the C library converts (a year that does not fit an int): UTC will do,
    // since no reader shows such a time as a date anyway.
    return utcDateTime(*seconds);
}

}  // namespace quorvane
