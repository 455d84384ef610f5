/*
 * Creates a new empty file named prefix, six random lowercase letters or digits, then suffix,
 * failing rather than opening one that exists, and returns its name.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

#include "platform/unique_file.h"
#include "platform/windows/windows_path.h"

namespace quorvane {

std::string CreateUniqueFile(const std::string& prefix, const std::string& suffix) {
    static constexpr char kCharacters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    for (int attempt = 0;; ++attempt) {
        std::string path = prefix;
        for (int i = 0; i < 6; ++i) {
            // sizeof counts the closing null, so the minus one keeps the choice to the 36
            // characters.
            path += kCharacters[random() % (sizeof kCharacters - 1)];
        }
        path += suffix;
        // _O_EXCL, as the C runtime's fopen ignores "x".
        const int fd =
            _wopen(toWide(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
        if (fd >= 0) {
            _close(fd);
            return path;
        }
        // Only a taken name is retried, 101 tries in all, attempt 0 through 100.
        if (errno != EEXIST || attempt == 100) {
            throw std::system_error(errno, std::generic_category());
        }
    }
}

void RemoveFileNow(const char* path) noexcept {
    // Narrow: the manifest makes UTF-8 the code page, and nothing is allocated.
    std::remove(path);
}

}  // namespace quorvane
