#include <filesystem>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/paths.h"

namespace quorvane {

// The new file keeps the attributes it was made with; Windows has no mode to carry over.
void ReplaceFileWith(const std::string& from, const std::string& to, bool) {
    std::error_code error;
    std::filesystem::rename(toFsPath(from), toFsPath(to), error);
    if (error) {
        throw std::system_error(error);
    }
}

}  // namespace quorvane
