/*
 * Tests QtSettingsStore: where a store made without a path writes, that a save raises a Failure
 * with errnum::kPermissionDenied only when the write really fails, and that a store given an ini
 * path sees changes other programs make to that file. On Windows the values are checked in the
 * user's registry with the reg tool. Elsewhere QSettings::setPath sends the native user-scope
 * files into a temporary folder, and the test searches the .conf file found there. The registry
 * tests delete the key before and after they run, so one run never sees another's values.
 */
#include "ui/qt/qt_settings_store.h"

#include <QFile>
#include <QProcess>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "platform/failure.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include <windows.h>

#include <sddl.h>
#endif

using namespace quorvane;

namespace {

// The file ends up holding exactly `content`, written in binary and truncated. The temporary
// stream closes at the end of the statement, so the file is complete before the next getSetting
// reads it.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Gives true only for a Failure numbered kPermissionDenied. A save that succeeds gives false, and
// so does a Failure with any other number, so asserting saveFails also rejects a failure of the
// wrong kind. Other exception types pass through to the test.
bool saveFails(QtSettingsStore& store, const std::string& key, const std::string& value) {
    try {
        store.saveSetting(key, value);
        return false;
    } catch (const Failure& f) {
        return f.number() == errnum::kPermissionDenied;
    }
}

#ifdef _WIN32
// Sets the access rules of a key of the user's registry, in the system's own notation.
bool setKeyRules(const wchar_t* key, const wchar_t* rules) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // When the rules text cannot be converted, nothing is allocated, so the function returns
    // before LocalFree.
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(rules, SDDL_REVISION_1, &descriptor,
                                                              nullptr)) {
        return false;
    }
    HKEY handle = nullptr;
    // The key is opened, or created if it is missing, with only WRITE_DAC, the right needed to
    // replace its access list.
    bool done = RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, WRITE_DAC, nullptr, &handle,
                                nullptr) == ERROR_SUCCESS;
    // The short circuit skips RegSetKeySecurity when the key could not be opened, and `done` stays
    // false.
    done =
        done && RegSetKeySecurity(handle, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
    // The handle is closed only if it was opened. The descriptor is freed on both paths, since the
    // conversion succeeded.
    if (handle) {
        RegCloseKey(handle);
    }
    LocalFree(descriptor);
    return done;
}
#endif

}  // namespace

class QtSettingsStoreTest : public QObject {
    Q_OBJECT
  private slots:
    void storeLivesUnderTheApplicationAndTheSection() {
#ifdef _WIN32
        // The user's registry, one string value per key, read back by the system's own tool.
        const QString key = QStringLiteral("HKCU\\Software\\Tellwyn\\Quorvane");
        // Clears values left by earlier runs so the query lists only what this test writes. The
        // exit status is ignored because the key may not exist yet.
        QProcess::execute(QStringLiteral("reg"),
                          {QStringLiteral("delete"), key, QStringLiteral("/f")});
        QtSettingsStore store;
        store.saveSetting("Option", "3");
        store.saveSetting("LastFolderDot", "C:\\Users\\ann\\Scans");
        QProcess reg;
        // /s also lists subkeys, so a value stored one level deeper would add a line and fail the
        // comparison below.
        reg.start(QStringLiteral("reg"), {QStringLiteral("query"), key, QStringLiteral("/s")});
        QVERIFY(reg.waitForFinished());
        QCOMPARE(reg.exitCode(), 0);
        QStringList values;
        for (const QString& line :
             QString::fromLocal8Bit(reg.readAllStandardOutput()).split(u'\n')) {
            // Lines are trimmed, blank ones dropped and runs of spaces collapsed, so each value
            // compares as "Name REG_SZ data" whatever column spacing reg prints.
            const QString text = line.trimmed();
            if (!text.isEmpty()) {
                values.append(text.simplified());
            }
        }
        QVERIFY(!values.isEmpty());
        // The first remaining line names the key itself. Taking it out leaves only the value
        // lines.
        QCOMPARE(values.takeFirst(),
                 QStringLiteral("HKEY_CURRENT_USER\\Software\\Tellwyn\\Quorvane"));
        // Sorting removes any dependence on the order reg prints values in; after sorting,
        // LastFolderDot comes before Option.
        values.sort();
        QCOMPARE(values, QStringList({QStringLiteral("LastFolderDot REG_SZ C:\\Users\\ann\\Scans"),
                                      QStringLiteral("Option REG_SZ 3")}));
        // A second, new store reads "3" rather than the default "1", which shows the value reached
        // the registry.
        QCOMPARE(QtSettingsStore().getSetting("Option", "1"), std::string("3"));
        QProcess::execute(QStringLiteral("reg"),
                          {QStringLiteral("delete"), key, QStringLiteral("/f")});
#else
        test::TempDir dir;
        // From here on a store made without a path writes its native file below the temporary
        // folder, in a folder and .conf file named after the organization and the application.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir.str()));
        QtSettingsStore store;
        store.saveSetting("Option", "3");
        std::ifstream file(dir.str() + "/Tellwyn/Quorvane.conf");
        QVERIFY(file.is_open());
        std::string line;
        bool found = false;
        while (std::getline(file, line)) {
            // A match on any line is enough, since the file also holds a group header and may hold
            // other lines.
            found = found || line == "Option=3";
        }
        QVERIFY(found);
#endif
    }

#ifdef _WIN32
    // The user's key may be locked by a policy: the stored choice is still read, and only the
    // save says that it failed.
    void aKeyThatCannotBeWrittenIsReportedOnSave() {
        const wchar_t* key = L"Software\\Tellwyn\\Quorvane";
        // The whole key tree is deleted so that the first save creates the key again with its
        // default rules.
        RegDeleteTreeW(HKEY_CURRENT_USER, key);
        QtSettingsStore store;
        // The key now exists, and Option has the known value "2" to read back after the refused
        // save.
        store.saveSetting("Option", "2");
        // Anyone may read; nobody may set a value or make a key.
        QVERIFY(setKeyRules(key, L"D:(D;;0x0006;;;WD)(A;;KA;;;WD)"));
        HKEY probe = nullptr;
        // If the key can still be opened for KEY_SET_VALUE, the deny rule has no effect on this
        // system, and the checks of a refused save are left out.
        const bool enforced =
            RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_SET_VALUE, &probe) != ERROR_SUCCESS;
        if (probe) {
            RegCloseKey(probe);
        }
        // When saves are refused, "2" must still be read, not the attempted "3" and not the
        // default "1".
        if (enforced) {
            QVERIFY(saveFails(store, "Option", "3"));
            QCOMPARE(store.getSetting("Option", "1"), std::string("2"));
        }
        // Full access is restored, and the same store must save again without being recreated, so
        // an earlier refusal does not stick.
        QVERIFY(setKeyRules(key, L"D:(A;;KA;;;WD)"));
        QVERIFY(!saveFails(store, "Option", "4"));
        QCOMPARE(store.getSetting("Option", "1"), std::string("4"));
        RegDeleteTreeW(HKEY_CURRENT_USER, key);
        // The skip is reported only at the end, because QSKIP returns at once and would otherwise
        // prevent the restore and the cleanup above.
        if (!enforced) {
            QSKIP("this system does not enforce the access rules of registry keys");
        }
    }
#endif

    void valueWrittenFromOutsideIsReadAtOnce() {
        test::TempDir dir;
        const std::string ini = dir.str() + "/settings.ini";
        QtSettingsStore store(QString::fromStdString(ini));
        // The file does not exist yet, so the default "" is returned.
        QCOMPARE(store.getSetting("LastFolderDot", ""), std::string());
        writeFile(ini, "[General]\nLastFolderDot=/home/ann/Pictures\n");
        // The same store, not reopened, sees content written after it was constructed.
        QCOMPARE(store.getSetting("LastFolderDot", ""), std::string("/home/ann/Pictures"));
        writeFile(ini, "[General]\nLastFolderDot=/srv/shared/Scans\nOption=2\n");
        QCOMPARE(store.getSetting("LastFolderDot", ""), std::string("/srv/shared/Scans"));
        // A save keeps what another program wrote meanwhile.
        store.saveSetting("Option", "4");
        // A new store still reads the outside value of LastFolderDot after the save of Option.
        // This shows the save merged with the file's current content instead of writing back a
        // stale copy.
        QCOMPARE(QtSettingsStore(QString::fromStdString(ini)).getSetting("LastFolderDot", ""),
                 std::string("/srv/shared/Scans"));
    }

    void onlyASaveThatFailedIsReported() {
        test::TempDir dir;
        // A file where the store's folder should be: no save can succeed, not even as root.
        const std::string blocked = dir.file("blocked", "not a folder");
        // The store's folder would lie inside a regular file, so it cannot be created.
        QtSettingsStore store(QString::fromStdString(blocked + "/settings.ini"));
        QVERIFY(saveFails(store, "Option", "2"));
        // The file is replaced by a real folder, so the same store's next save can succeed.
        std::filesystem::remove(blocked);
        std::filesystem::create_directory(blocked);
        QVERIFY(!saveFails(store, "Option", "3"));
        // "3" is read back, so the refused save of "2" left no value behind.
        QCOMPARE(store.getSetting("Option", "1"), std::string("3"));

        // A file the store cannot parse is still written.
        const std::string garbled = dir.str() + "/garbled.ini";
        // The group header lacks its closing bracket, so the file is malformed from its first
        // line.
        writeFile(garbled, "[General\nOption=1\n");
        QtSettingsStore read(QString::fromStdString(garbled));
        // Both saves into the malformed file succeed, and the later value "2" is the one read
        // back.
        QVERIFY(!saveFails(read, "Option", "4"));
        QVERIFY(!saveFails(read, "Option", "2"));
        QCOMPARE(read.getSetting("Option", "1"), std::string("2"));
    }
};

// QTEST_MAIN supplies main and runs every private slot. The .moc include provides the meta-object
// code Q_OBJECT needs for a class declared in a .cpp file.
QTEST_MAIN(QtSettingsStoreTest)
#include "qt_settings_store_test.moc"
