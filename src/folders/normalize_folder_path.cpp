#include "folders/normalize_folder_path.h"

namespace quorvane {

std::string NormalizeFolderPath(const std::string& path, PathStyle) { return path; }

}  // namespace quorvane
