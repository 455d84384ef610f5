#include "listing/file_facts.h"

#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/failure.h"
#include "platform/paths.h"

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
    std::error_code ec;
    if (path.empty()) {
        return false;
    }
    (void)fs::last_write_time(toFsPath(path), ec);
    return !ec;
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
    std::error_code ec;
    const auto stamp =
        path.empty() ? fs::file_time_type() : fs::last_write_time(toFsPath(path), ec);
    if (path.empty() || ec) {
        throw Failure(errnum::kFileNotFound, "File not found");
    }
    const auto sys = std::chrono::file_clock::to_sys(stamp);
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(sys));
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &seconds) != 0) {
#else
    if (localtime_r(&seconds, &local) == nullptr) {
#endif
        throw Failure(errnum::kFileNotFound, "File not found: the time cannot be converted");
    }
    return LocalDateTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                         local.tm_hour,        local.tm_min,     local.tm_sec};
}

}  // namespace quorvane
