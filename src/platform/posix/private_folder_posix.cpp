/*
 * Creates a uniquely named folder under TMPDIR, or under /tmp when TMPDIR is unset or empty, and
 * removes it again; rmdir removes only a folder that is empty.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/failure.h"
#include "platform/private_folder.h"

namespace quorvane {

std::string CreatePrivateFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's with a unique suffix, in place in the buffer.
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp makes it 0700.
    if (!::mkdtemp(path.data())) {
        throw Failure(errnum::kPathFileAccessError,
                      "cannot create a private folder in the temporary folder: " +
                          std::string(std::strerror(errno)));
    }
    return path;
}

void RemovePrivateFolder(const std::string& folder) noexcept {
    ::rmdir(folder.c_str());
}

}  // namespace quorvane
