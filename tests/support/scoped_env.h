/*
 * Sets an environment variable for one scope through the C library (setenv, or _putenv_s on
 * Windows), and on destruction either restores the old value or removes the variable when it was
 * unset before.
 */
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace quorvane::test {

// Sets an environment variable while alive, and puts the old value back.
class ScopedEnv {
  public:
    // saved_ stays empty when the variable was unset, so the destructor can tell unset apart from
    // set to an empty value.
    ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) {
            saved_ = old;
        }
        set(name_.c_str(), value.c_str());
    }
    ~ScopedEnv() {
        if (saved_) {
            set(name_.c_str(), saved_->c_str());
        } else {
#ifdef _WIN32
            _putenv_s(name_.c_str(), "");
#else
            unsetenv(name_.c_str());
#endif
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    static void set(const char* name, const char* value) {
#ifdef _WIN32
        _putenv_s(name, value);
#else
        setenv(name, value, 1);
#endif
    }

    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace quorvane::test
