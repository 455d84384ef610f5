#pragma once

#include <QSettings>
#include <QString>
#include <memory>

#include "ui/settings_store.h"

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
    std::unique_ptr<QSettings> open() const;

    QString iniFile_;  // empty: the user's own store
};

}  // namespace quorvane
