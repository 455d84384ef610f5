#include "platform/file_digest.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

std::atomic<DigestPause> digestPause{nullptr};

// File systems whose files the kernel makes up as they are read: their sizes say nothing
// of what a read gives, and some reads never end.
bool madeAsRead(__fsword_t type) {
    // Not in every <linux/magic.h>.
    constexpr __fsword_t kConfigfsMagic = 0x62656570;
    static constexpr __fsword_t kTypes[] = {
        PROC_SUPER_MAGIC,
        SYSFS_MAGIC,
        DEBUGFS_MAGIC,
        TRACEFS_MAGIC,
        SECURITYFS_MAGIC,
        CGROUP_SUPER_MAGIC,
        CGROUP2_SUPER_MAGIC,
        kConfigfsMagic,
        EFIVARFS_MAGIC,
        DEVPTS_SUPER_MAGIC,
        PSTOREFS_MAGIC,
        // Where proc's namespace links lead.
        NSFS_MAGIC,
    };
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// Without waiting (a pipe put in the file's place must not hold the run), without following
// a link unless told to, and without touching the access time where the system lets us.
int openOnce(const std::string& path, int follow) {
    const int flags = O_RDONLY | O_NONBLOCK | follow;
    const int fd = OpenPath(path, flags | O_NOATIME);
    // O_NOATIME is for the file's owner only.
    return fd < 0 && errno == EPERM ? OpenPath(path, flags) : fd;
}

// The row's facts follow links, so a link is opened through; that what was opened is the
// file the row describes is checked on the open file itself.
int openForReading(const std::string& path) {
    const int fd = openOnce(path, O_NOFOLLOW);
    return fd >= 0 || errno != ELOOP ? fd : openOnce(path, 0);
}

// Whether the open file is the one `stat` describes, as it was then.
bool stillTheFile(int fd, const FileStat& stat) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        fail(errno);
    }
    return S_ISREG(now.st_mode) && static_cast<std::uint64_t>(now.st_dev) == stat.device &&
           static_cast<std::uint64_t>(now.st_ino) == stat.inode && now.st_size == stat.size &&
           now.st_mtim.tv_sec == stat.modifiedSeconds &&
           now.st_mtim.tv_nsec == stat.modifiedNanoseconds;
}

}  // namespace

void SetDigestPauseForTests(DigestPause pause) {
    digestPause.store(pause);
}

FileDigest Sha256OfFile(const std::string& path, const FileStat& stat,
                        std::atomic<std::int64_t>* bytesRead) {
    FileDigest result;
    if (!stat.known || !stat.regular) {
        return result;  // never opened: opening a device or a socket may do something
    }
    const Descriptor file(openForReading(path));
    if (file.get() < 0) {
        fail(errno);
    }
    struct statfs where {};
    if (::fstatfs(file.get(), &where) == 0 && madeAsRead(where.f_type)) {
        return result;
    }
    result.outcome = FileDigest::Outcome::kChanged;
    if (!stillTheFile(file.get(), stat)) {
        return result;
    }
    const DigestPause pause = digestPause.load();
    if (pause) {
        pause(path, 0);
    }
    (void)::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
    if (!context || !sha256() || EVP_DigestInit_ex(context.get(), sha256(), nullptr) != 1) {
        throw Failure(errnum::kAutomation, "SHA-256 is not available");
    }
    thread_local std::vector<unsigned char> buffer(kChunkBytes);
    // The size the row shows, and not a byte more: a file that grows is not read on and on.
    std::int64_t left = stat.size;
    while (left > 0) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::int64_t>(left, kChunkBytes));
        const ssize_t n = ::read(file.get(), buffer.data(), want);
        if (n == 0) {
            return result;  // shorter than its size: cut while it was read
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno);
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
        left -= n;
        if (bytesRead) {
            bytesRead->fetch_add(n, std::memory_order_relaxed);
        }
        if (pause) {
            pause(path, stat.size - left);
        }
    }
    if (!stillTheFile(file.get(), stat)) {
        return result;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    result.sha256.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        result.sha256 += kHex[digest[i] >> 4];
        result.sha256 += kHex[digest[i] & 15];
    }
    result.outcome = FileDigest::Outcome::kRead;
    return result;
}

}  // namespace quorvane
