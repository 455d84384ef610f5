#include "ui/qt/qt_settings_store.h"

#include <QFile>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "platform/failure.h"
#include "support/temp_dir.h"

using namespace quorvane;

namespace {

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

bool saveFails(QtSettingsStore& store, const std::string& key, const std::string& value) {
    try {
        store.saveSetting(key, value);
        return false;
    } catch (const Failure& f) {
        return f.number() == errnum::kPermissionDenied;
    }
}

}  // namespace

class QtSettingsStoreTest : public QObject {
    Q_OBJECT
  private slots:
    void storeLivesUnderTheApplicationAndTheSection() {
        test::TempDir dir;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.str()));
        QtSettingsStore store;
        store.saveSetting("Option", "3");
        std::ifstream file(dir.str() + "/Tellwyn/Quorvane.conf");
        QVERIFY(file.is_open());
        std::string line;
        bool found = false;
        while (std::getline(file, line)) {
            found = found || line == "Option=3";
        }
        QVERIFY(found);
    }

    void valueWrittenFromOutsideIsReadAtOnce() {
        test::TempDir dir;
        const std::string ini = dir.str() + "/settings.ini";
        QtSettingsStore store(QString::fromStdString(ini));
        QCOMPARE(store.getSetting("LastFolderDot", ""), std::string());
        writeFile(ini, "[General]\nLastFolderDot=/home/ann/Pictures\n");
        QCOMPARE(store.getSetting("LastFolderDot", ""), std::string("/home/ann/Pictures"));
        writeFile(ini, "[General]\nLastFolderDot=/srv/shared/Scans\nOption=2\n");
        QCOMPARE(store.getSetting("LastFolderDot", ""), std::string("/srv/shared/Scans"));
        // A save keeps what another program wrote meanwhile.
        store.saveSetting("Option", "4");
        QCOMPARE(QtSettingsStore(QString::fromStdString(ini)).getSetting("LastFolderDot", ""),
                 std::string("/srv/shared/Scans"));
    }

    void onlyASaveThatFailedIsReported() {
        test::TempDir dir;
        // A file where the store's folder should be: no save can succeed, not even as root.
        const std::string blocked = dir.file("blocked", "not a folder");
        QtSettingsStore store(QString::fromStdString(blocked + "/settings.ini"));
        QVERIFY(saveFails(store, "Option", "2"));
        std::filesystem::remove(blocked);
        std::filesystem::create_directory(blocked);
        QVERIFY(!saveFails(store, "Option", "3"));
        QCOMPARE(store.getSetting("Option", "1"), std::string("3"));

        // A file the store cannot parse is still written.
        const std::string garbled = dir.str() + "/garbled.ini";
        writeFile(garbled, "[General\nOption=1\n");
        QtSettingsStore read(QString::fromStdString(garbled));
        QVERIFY(!saveFails(read, "Option", "4"));
        QVERIFY(!saveFails(read, "Option", "2"));
        QCOMPARE(read.getSetting("Option", "1"), std::string("2"));
    }
};

QTEST_MAIN(QtSettingsStoreTest)
#include "qt_settings_store_test.moc"
