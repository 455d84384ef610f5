/*
 * Reads and writes settings as strings through one owned QSettings, either the platform's store
 * for the program or a named INI file; each save is synced at once and a failed sync throws
 * Failure.
 */
#include "platform/qt/qt_settings_store.h"

#include "platform/failure.h"

namespace quorvane {

QtSettingsStore::QtSettingsStore()
    : settings_(std::make_unique<QSettings>(QString::fromUtf8(kSettingsApplication),
                                            QString::fromUtf8(kSettingsSection))) {}

QtSettingsStore::QtSettingsStore(const QString& iniFile)
    : settings_(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

std::string QtSettingsStore::getSetting(const std::string& key, const std::string& defaultText) {
    const QString k = QString::fromStdString(key);
    // Checked first so that a stored empty value comes back empty rather than as the default.
    if (!settings_->contains(k)) {
        return defaultText;
    }
    return settings_->value(k).toString().toStdString();
}

void QtSettingsStore::saveSetting(const std::string& key, const std::string& value) {
    settings_->setValue(QString::fromStdString(key), QString::fromStdString(value));
    // Written through at once: the program saves nothing when it ends.
    settings_->sync();
    // status reports on the sync just done; the key and the store's file name go into the message.
    if (settings_->status() != QSettings::NoError) {
        throw Failure(errnum::kPermissionDenied, "Cannot save the setting \"" + key + "\" in " +
                                                     settings_->fileName().toStdString());
    }
}

}  // namespace quorvane
