#pragma once

#include <string>

namespace quorvane {

// A new folder in the temporary folder that only this user may enter, for a library that
// keeps files beside the one it opens by name. Throws Failure with the system's reason.
std::string CreatePrivateFolder(const std::string& prefix);
// Removes a folder that was emptied; nothing when it cannot.
void RemovePrivateFolder(const std::string& folder) noexcept;

}  // namespace quorvane
