/*
 * Creates a file through mkostemps, which fills the six X before the suffix and creates the file
 * exclusively, then closes it at once so that only the path is returned.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "platform/unique_file.h"

namespace quorvane {

std::string CreateUniqueFile(const std::string& prefix, const std::string& suffix) {
    std::string path = prefix + "XXXXXX" + suffix;
    // The suffix length tells mkostemps where the X end; O_CLOEXEC keeps the descriptor from any
    // started program.
    const int fd = mkostemps(path.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    close(fd);
    return path;
}

void RemoveFileNow(const char* path) noexcept {
    unlink(path);
}

}  // namespace quorvane
