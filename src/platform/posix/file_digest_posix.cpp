#include "platform/file_digest.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/failure.h"
#include "platform/posix/deep_path.h"

namespace quorvane {

namespace {

// Read at a time: large enough that the calls cost nothing next to the hashing.
constexpr std::size_t kChunkBytes = 1 << 18;

[[noreturn]] void fail(int error) {
    throw Failure(errnum::kFileNotFound, std::strerror(error));
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// Fetched once for the whole run, not at each file's start; kept to the end.
const EVP_MD* sha256() {
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return md;
}

}  // namespace

std::optional<std::string> Sha256OfFile(const std::string& path) {
    // Without waiting: a pipe put in the file's place after the folder was read must not
    // hold the run.
    const Descriptor file(OpenPath(path, O_RDONLY | O_NONBLOCK));
    if (file.get() < 0) {
        fail(errno);
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) {
        fail(errno);
    }
    if (!S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    (void)::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!context || !sha256() || EVP_DigestInit_ex(context.get(), sha256(), nullptr) != 1) {
        throw Failure(errnum::kAutomation, "SHA-256 is not available");
    }
    thread_local std::vector<unsigned char> buffer(kChunkBytes);
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

}  // namespace quorvane
