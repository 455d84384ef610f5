#pragma once

#include <stdexcept>

#ifdef _WIN32
// Windows has no permission bits to deny reading: the tests that need them say so and skip.
#define QUORVANE_SKIP_WITHOUT_PERMISSIONS() \
    GTEST_SKIP() << "Windows has no POSIX permissions that deny reading a folder"
#else
#include <unistd.h>
#define QUORVANE_SKIP_WITHOUT_PERMISSIONS() static_cast<void>(0)
#endif

namespace quorvane::test {

// Drops root's power to read any folder while alive, so permissions apply in a test; does
// nothing for an ordinary user.
#ifdef _WIN32
// Never reached: the tests skip before.
class Unprivileged {
  public:
    ~Unprivileged() {}
};
#else
class Unprivileged {
  public:
    Unprivileged() : wasRoot_(geteuid() == 0) {
        if (wasRoot_ && seteuid(65534) != 0) {
            throw std::runtime_error("seteuid failed");
        }
    }
    ~Unprivileged() {
        if (wasRoot_) {
            (void)!seteuid(0);
        }
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

  private:
    bool wasRoot_;
};
#endif

}  // namespace quorvane::test
