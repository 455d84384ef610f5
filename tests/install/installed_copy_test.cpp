/*
 * Installs the build into a temporary prefix with cmake --install and checks the installed copy
 * from end to end. It checks that the files are present, that each icon size exists, that the
 * desktop tools accept the entry, metainfo, manual pages and bash completion, and what --version
 * prints. It then starts the installed window offscreen as a new user and waits for a Snapshot key
 * in its settings file. OpenWatch confirms through inotify that two data files were opened from
 * the prefix. Last, that settings file is read back through QtSettingsStore and LoadSampleFiles,
 * and the listed samples must be exactly the installed Samples folder.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include <QProcess>
#include <QTest>
#include <filesystem>
#include <set>

#include "shell/sample_files.h"
#include "support/fake_launcher.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"
#include "ui/qt/qt_settings_store.h"

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

// Counts the opens of the watched files, from another process included.
class OpenWatch {
  public:
    // Non-blocking, so opened() can drain the queue and return instead of waiting; close-on-exec
    // keeps the descriptor out of the window process started later.
    OpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~OpenWatch() { close(fd_); }
    void watch(const std::string& path) {
        // Keyed by watch descriptor because an inotify event carries only its wd, not the watched
        // path.
        names_[inotify_add_watch(fd_, path.c_str(), IN_OPEN)] = path;
    }
    std::set<std::string> opened() {
        // Aligned because events are read in place through reinterpret_cast.
        alignas(inotify_event) char buffer[4096];
        ssize_t n;
        // With IN_NONBLOCK an empty queue makes read return -1, so the loop ends once every
        // pending event is consumed.
        while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                opened_.insert(names_[event->wd]);
                // Each event is followed by len bytes of name, so the next event starts after
                // both.
                p += sizeof(inotify_event) + event->len;
            }
        }
        // opened_ accumulates across calls, so a later poll still reports earlier opens; as a set,
        // a file opened many times counts once.
        return opened_;
    }

  private:
    int fd_;
    std::map<int, std::string> names_;
    std::set<std::string> opened_;
};

}  // namespace

class InstalledCopyTest : public QObject {
    Q_OBJECT

  private slots:
    void theInstalledCopyRunsFromItsPrefix() {
        test::TempDir root;
        const std::string prefix = root.str() + "/usr";
        const auto install =
            test::RunCommand({"cmake", "--install", QUORVANE_BINARY_DIR, "--prefix", prefix});
        QVERIFY2(install.exitCode == 0, install.out.c_str());
        const std::string data = prefix + "/share/quorvane";
        // The binaries and the data files the running program needs, all under the prefix.
        for (const char* file : {"bin/quorvane", "bin/quorvane-list", "share/quorvane/HAND-M.CUR",
                                 "share/quorvane/x/o.cjs", "share/quorvane/Samples/Welcome.txt"}) {
            QVERIFY2(fs::exists(prefix + "/" + file), file);
        }

        // What the desktop reads: entry, software-centre page, icons, manuals, completion.
        const std::string appId = "example.tellwyn.Quorvane";
        for (const char* size : {"16", "24", "32", "48", "64", "128", "256"}) {
            const std::string icon =
                std::string("share/icons/hicolor/") + size + "x" + size + "/apps/" + appId + ".png";
            QVERIFY2(fs::exists(prefix + "/" + icon), icon.c_str());
        }
        const std::vector<std::vector<std::string>> checks = {
            {"desktop-file-validate", prefix + "/share/applications/" + appId + ".desktop"},
            {"appstreamcli", "validate", "--no-net",
             prefix + "/share/metainfo/" + appId + ".metainfo.xml"},
            // Renders without a single warning.
            {"sh", "-c",
             "for page; do MANWIDTH=80 man --warnings -l \"$page\" 2>&1 >/dev/null; done", "sh",
             prefix + "/share/man/man1/quorvane.1.gz",
             prefix + "/share/man/man1/quorvane-list.1.gz"},
            {"bash", "-c",
             "source \"$1\"; COMP_WORDS=(quorvane-list --la); COMP_CWORD=1; _quorvane_list;"
             " echo \"${COMPREPLY[*]}\"; COMP_WORDS=(quorvane-list --layout ''); COMP_CWORD=2;"
             " _quorvane_list; echo \"${COMPREPLY[*]}\"",
             "bash", prefix + "/share/bash-completion/completions/quorvane-list"},
        };
        // Empty output means the tool printed no warning; the completion check expects the
        // completion of "--la", then the values offered after --layout.
        const std::vector<std::string> expectedOut = {"", "", "", "--layout\n1 2 3 4\n"};
        for (std::size_t i = 0; i < checks.size(); ++i) {
            const auto result = test::RunCommand(checks[i]);
            QVERIFY2(result.exitCode == 0, (checks[i][0] + ": " + result.out).c_str());
            // The second check, appstreamcli, is judged by exit code only.
            if (i != 1) {  // appstreamcli praises a valid file
                QCOMPARE(result.out, expectedOut[i]);
            }
        }

        const auto version = test::RunCommand({prefix + "/bin/quorvane-list", "--version"});
        QCOMPARE(version.exitCode, 0);
        // QUORVANE_VERSION is pasted into the literal at compile time, so the installed binary
        // must report the version it was built with.
        QCOMPARE(version.out, std::string("quorvane-list " QUORVANE_VERSION "\n"));

        // The window, started as a new user, with a spreadsheet application that says yes.
        OpenWatch watch;
        // Watching the installed copies means an open proves the binary found its data through the
        // prefix.
        watch.watch(data + "/x/o.cjs");
        watch.watch(data + "/HAND-M.CUR");
        const std::string fakeBin = root.folder("fakebin");
        // A script that exits 0 at once; fakebin is first on PATH, so the window finds it before
        // any other soffice.
        const std::string soffice = root.file("fakebin/soffice", "#!/bin/sh\nexit 0\n");
        // Without the execute bit the script could not be run.
        fs::permissions(soffice, fs::perms::owner_all);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // A fresh HOME and config folder make the window start as a new user and put its settings
        // under root/config, where settingsFile looks.
        env.insert(QStringLiteral("HOME"), QString::fromStdString(root.folder("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"),
                   QString::fromStdString(root.str() + "/config"));
        env.insert(QStringLiteral("PATH"), QString::fromStdString(fakeBin + ":/usr/bin:/bin"));
        QProcess window;
        window.setProcessEnvironment(env);
        window.setWorkingDirectory(QString::fromStdString(root.str()));
        window.start(QString::fromStdString(prefix + "/bin/quorvane"), {});
        QVERIFY(window.waitForStarted());
        const QString settingsFile =
            QString::fromStdString(root.str() + "/config/Tellwyn/Quorvane.conf");
        // Generous: a sanitizer build on a busy machine starts slowly.
        const auto recorded = [&] {
            // Opens the file anew on each call so it sees what the child process has written
            // since.
            return QSettings(settingsFile, QSettings::IniFormat)
                .contains(QStringLiteral("Snapshot"));
        };
        // Stops waiting as soon as the window records or exits, rather than sitting out the full
        // timeout after a crash.
        const bool settled = QTest::qWaitFor(
            [&] { return recorded() || window.state() == QProcess::NotRunning; }, 180000);
        // recorded() is asked again because settled is also true when the process has stopped; its
        // stderr becomes the failure message.
        QVERIFY2(settled && recorded(), window.readAllStandardError().constData());
        // Retries opened() until both watched files are reported, for up to 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(watch.opened().size(), std::size_t{2}, 30000);
        // The window does not exit by itself; waiting makes sure it has ended before its settings
        // are read back.
        window.kill();
        window.waitForFinished();

        // The sample record names the installed samples, as the button reads it back.
        QtSettingsStore settings(settingsFile);
        test::FakeFolderList list;
        test::FakeDialogs dialogs;
        dialogs.answers.push_back(mb::kNo);
        test::FakeDesktopLauncher launcher;
        test::FakeEvents events;
        LoadSampleFiles(list, settings, dialogs, launcher, "", events);
        std::set<std::string> expected;
        // The expected list is every entry of the installed Samples folder, as full paths.
        for (const auto& entry : fs::directory_iterator(data + "/Samples")) {
            expected.insert(entry.path().string());
        }
        // Keeps the comparison from passing on two empty sets.
        QVERIFY(!expected.empty());
        QCOMPARE(std::set<std::string>(list.items.begin(), list.items.end()), expected);
    }
};

QTEST_MAIN(InstalledCopyTest)
#include "installed_copy_test.moc"
