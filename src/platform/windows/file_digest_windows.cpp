/*
 * Computes the SHA-256 of a regular disk file through the system's CNG provider, reading in chunks
 * and never past the size the listing gave. Before and after reading it checks that the open file
 * still has that listing's size and modification second. A mismatch or a short file leaves the
 * outcome as kChanged with no digest. Progress goes to an optional atomic byte counter and to a
 * pause callback that tests install.
 */
#include "platform/file_digest.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <vector>

#include "platform/failure.h"
#include "platform/windows/windows_path.h"
#include "platform/windows/windows_stat.h"

namespace quorvane {

namespace {

// 1 << 18 is 262144 bytes per read.
constexpr DWORD kChunkBytes = 1 << 18;

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    // Closes only a valid handle, so the result of a failed CreateFileW can be wrapped without a
    // check. Copying is disabled so that one handle is never closed twice.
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
        // NTSTATUS values of zero or more mean success. A failure caches nullptr for the whole
        // process and is not retried.
        return BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0
                   ? handle
                   : nullptr;
    }();
    return algorithm;
}

std::atomic<DigestPause> digestPause{nullptr};

// Whether the open file still has the size and time `stat` gives; the directory read tells
// no file number to compare.
bool stillTheFile(HANDLE file, const FileStat& stat) {
    BY_HANDLE_FILE_INFORMATION info{};
    // A failed query throws the system's reason instead of reporting a change.
    if (!GetFileInformationByHandle(file, &info)) {
        ThrowUnreadable(GetLastError());
    }
    const auto size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    return size == stat.size && SecondsSince1970(info.ftLastWriteTime) == stat.modifiedSeconds;
}

}  // namespace

void SetDigestPauseForTests(DigestPause pause) {
    digestPause.store(pause);
}

FileDigest Sha256OfFile(const std::string& path, const FileStat& stat,
                        std::atomic<std::int64_t>* bytesRead) {
    FileDigest result;
    if (!stat.known || !stat.regular) {
        return result;
    }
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
        return result;
    }
    // Set before the checks, so every return from here on reports a change unless hashing finishes
    // and the file still matches.
    result.outcome = FileDigest::Outcome::kChanged;
    if (!stillTheFile(file.get(), stat)) {
        return result;
    }
    // Loaded once, so a hook set while a file is being read is not used until the next file.
    const DigestPause pause = digestPause.load();
    if (pause) {
        pause(path, 0);
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!provider() || BCryptCreateHash(provider(), &hash, nullptr, 0, nullptr, 0, 0) < 0) {
        throw Failure(errnum::kAutomation, "SHA-256 is not available");
    }
    std::vector<unsigned char> buffer(kChunkBytes);
    DWORD error = ERROR_SUCCESS;
    // The size the row shows, and not a byte more.
    std::int64_t left = stat.size;
    bool cut = false;
    while (left > 0) {
        DWORD read = 0;
        // Example: a size of 600000 is read as 262144, 262144 and 75712 bytes.
        const auto want = static_cast<DWORD>(std::min<std::int64_t>(left, kChunkBytes));
        if (!ReadFile(file.get(), buffer.data(), want, &read, nullptr)) {
            error = GetLastError();
            break;
        }
        // The file ended before the listed size, so it shrank and no digest is given.
        if (read == 0) {
            cut = true;
            break;
        }
        BCryptHashData(hash, buffer.data(), read, 0);
        left -= read;
        if (bytesRead) {
            bytesRead->fetch_add(read, std::memory_order_relaxed);
        }
        if (pause) {
            pause(path, stat.size - left);
        }
    }
    unsigned char digest[32];
    // The hash is finished and destroyed before a read error is thrown, so the hash object is
    // released on every path.
    BCryptFinishHash(hash, digest, sizeof digest, 0);
    BCryptDestroyHash(hash);
    if (error != ERROR_SUCCESS) {
        ThrowUnreadable(error);
    }
    // A file that grew is caught here by the size comparison, because bytes past the listed size
    // are never read.
    if (cut || !stillTheFile(file.get(), stat)) {
        return result;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    // High nibble first: the 32 bytes become 64 lowercase hex characters. Example: byte 0xa7 gives
    // "a7".
    for (const unsigned char byte : digest) {
        result.sha256 += kHex[byte >> 4];
        result.sha256 += kHex[byte & 15];
    }
    result.outcome = FileDigest::Outcome::kRead;
    return result;
}

}  // namespace quorvane
