#pragma once

#include <QSettings>
#include <memory>

#include "platform/settings_store.h"

namespace quorvane {

// The settings store on QSettings: organisation "Tellwyn", application "Quorvane".
class QtSettingsStore : public SettingsStore {
  public:
    QtSettingsStore();
    // A store in its own file, for tests and throwaway profiles.
    explicit QtSettingsStore(const QString& iniFile);

    std::string getSetting(const std::string& key, const std::string& defaultText) override;
    void saveSetting(const std::string& key, const std::string& value) override;

  private:
    std::unique_ptr<QSettings> settings_;
};

}  // namespace quorvane
