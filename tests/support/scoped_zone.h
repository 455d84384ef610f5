#pragma once

#include <ctime>
#include <string>

#include "support/scoped_env.h"

namespace quorvane::test {

// The local time zone while alive, by its IANA name (which Windows' C library does not
// know); the C library reads TZ again only when told to.
class ScopedZone {
  public:
    explicit ScopedZone(const std::string& zone) : env_("TZ", zone) { tzset(); }

  private:
    // Destroyed after env_ has put TZ back.
    struct Reread {
        ~Reread() { tzset(); }
    } reread_;
    ScopedEnv env_;
};

}  // namespace quorvane::test
