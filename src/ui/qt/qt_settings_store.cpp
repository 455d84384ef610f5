#include "ui/qt/qt_settings_store.h"

#include "platform/failure.h"

namespace quorvane {

QtSettingsStore::QtSettingsStore() = default;

QtSettingsStore::QtSettingsStore(const QString& iniFile) : iniFile_(iniFile) {}

std::unique_ptr<QSettings> QtSettingsStore::open() const {
    // A fresh object for each call reads the store as it is now, also what another program
    // wrote meanwhile, and has a status of its own.
    if (iniFile_.isEmpty()) {
        return std::make_unique<QSettings>(QString::fromUtf8(kSettingsApplication),
                                           QString::fromUtf8(kSettingsSection));
    }
    return std::make_unique<QSettings>(iniFile_, QSettings::IniFormat);
}

std::string QtSettingsStore::getSetting(const std::string& key, const std::string& defaultText) {
    const auto settings = open();
    const QString k = QString::fromStdString(key);
    if (!settings->contains(k)) {
        return defaultText;
    }
    return settings->value(k).toString().toStdString();
}

void QtSettingsStore::saveSetting(const std::string& key, const std::string& value) {
    const auto settings = open();
    settings->setValue(QString::fromStdString(key), QString::fromStdString(value));
    // Written through at once: the program saves nothing when it ends.
    settings->sync();
    // A format error is about what was read; the value is written all the same.
    if (settings->status() == QSettings::AccessError) {
        throw Failure(errnum::kPermissionDenied, "Cannot save the setting \"" + key + "\" in " +
                                                     settings->fileName().toStdString());
    }
}

}  // namespace quorvane
