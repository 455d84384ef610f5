#include "platform/file_digest.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <system_error>
#include <vector>

#include "platform/failure.h"
#include "platform/windows/windows_path.h"
#include "platform/windows/windows_stat.h"

namespace quorvane {

namespace {

constexpr DWORD kChunkBytes = 1 << 18;

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

// The system's SHA-256 provider, opened once; its handle may be shared between threads.
BCRYPT_ALG_HANDLE provider() {
    static const BCRYPT_ALG_HANDLE algorithm = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        return BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0
                   ? handle
                   : nullptr;
    }();
    return algorithm;
}

}  // namespace

std::optional<std::string> Sha256OfFile(const std::string& path) {
    const std::wstring extended = extendedPath(path);
    if (extended.empty()) {
        ThrowUnreadable(ERROR_PATH_NOT_FOUND);
    }
    const Handle file(CreateFileW(extended.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        ThrowUnreadable(GetLastError());
    }
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        return std::nullopt;
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!provider() || BCryptCreateHash(provider(), &hash, nullptr, 0, nullptr, 0, 0) < 0) {
        throw Failure(errnum::kAutomation, "SHA-256 is not available");
    }
    std::vector<unsigned char> buffer(kChunkBytes);
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file.get(), buffer.data(), kChunkBytes, &read, nullptr)) {
            error = GetLastError();
            break;
        }
        if (read == 0) {
            break;
        }
        BCryptHashData(hash, buffer.data(), read, 0);
    }
    unsigned char digest[32];
    BCryptFinishHash(hash, digest, sizeof digest, 0);
    BCryptDestroyHash(hash);
    if (error != ERROR_SUCCESS) {
        ThrowUnreadable(error);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

}  // namespace quorvane
