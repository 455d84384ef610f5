#pragma once

#include <stdexcept>
#include <string>

namespace quorvane {

// Error numbers that callers tell apart; the rest only carry their text.
namespace errnum {
inline constexpr int kInvalidCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kObjectNotSet = 91;
inline constexpr int kFileNotFound = 53;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kCannotCreateObject = 429;
inline constexpr int kAutomation = 1004;
}  // namespace errnum

// A failed operation: its number and the description an error report shows.
class Failure : public std::runtime_error {
  public:
    Failure(int number, const std::string& description)
        : std::runtime_error(description), number_(number) {}
    int number() const { return number_; }

  private:
    int number_;
};

// The same failure, its description naming the path it concerns, so that a report does.
inline Failure NamingPath(const Failure& failure, const std::string& path) {
    return Failure(failure.number(), std::string(failure.what()) + ": \"" + path + "\"");
}

// The object, or the failure of using one that was never obtained.
template <typename T>
T& Require(T* object) {
    if (!object) {
        throw Failure(errnum::kObjectNotSet, "Object variable or With block variable not set");
    }
    return *object;
}

}  // namespace quorvane
