/*
 * Makes a new folder under the user's temporary folder, named prefix plus up to six random decimal
 * digits, retrying when the name is taken; RemovePrivateFolder deletes it again.
 */
#include <windows.h>

#include <random>
#include <system_error>

#include "platform/failure.h"
#include "platform/private_folder.h"
#include "platform/windows/windows_path.h"

namespace quorvane {

std::string CreatePrivateFolder(const std::string& prefix) {
    // The user's temporary folder is the user's own: what is made in it inherits that.
    wchar_t temp[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW returns the size it needs when the buffer is too small, so a length above
    // MAX_PATH means nothing usable was written.
    if (length == 0 || length > MAX_PATH) {
        throw Failure(errnum::kPathFileAccessError, "cannot find the temporary folder");
    }
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring path =
            std::wstring(temp, length) + toWide(prefix) + std::to_wstring(random() % 1000000);
        if (CreateDirectoryW(path.c_str(), nullptr)) {
            return fromWide(path);
        }
        // Only a taken name is retried, up to 100 names; any other error ends the loop, and its
        // code gives the message below.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    throw Failure(errnum::kPathFileAccessError,
                  "cannot create a private folder in the temporary folder: " +
                      std::system_category().message(static_cast<int>(GetLastError())));
}

void RemovePrivateFolder(const std::string& folder) noexcept {
    RemoveDirectoryW(toWide(folder).c_str());
}

}  // namespace quorvane
