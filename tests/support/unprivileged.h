#pragma once

#include <unistd.h>

#include <stdexcept>

namespace quorvane::test {

// Drops root's power to read any folder while alive, so permissions apply in a test; does
// nothing for an ordinary user.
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

}  // namespace quorvane::test
