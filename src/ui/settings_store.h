#pragma once

#include <string>

namespace quorvane {

// Every value lives under application "Tellwyn", section "Quorvane".
inline constexpr const char* kSettingsApplication = "Tellwyn";
inline constexpr const char* kSettingsSection = "Quorvane";

// The per-user settings store: one text per key. Failures throw Failure.
class SettingsStore {
  public:
    virtual ~SettingsStore() = default;
    // The stored text, or `defaultText` when the key was never written.
    virtual std::string getSetting(const std::string& key, const std::string& defaultText) = 0;
    virtual void saveSetting(const std::string& key, const std::string& value) = 0;
};

// Defaults in the text form a read returns them in.
inline constexpr const char* kDefaultOne = "1";
inline constexpr const char* kDefaultFalse = "False";

}  // namespace quorvane
