/*
 * Checks that QtDesktopLauncher::openFolder reports a folder it cannot show by throwing Failure
 * with a readable message. On Windows a path that does not exist is used. Elsewhere, data rows
 * either put a scripted xdg-open on the search path through FakePath or leave it out. Each row
 * then compares the message and, when the program ran, the arguments it received.
 */
#include "ui/qt/qt_desktop_launcher.h"

#include <QTest>

#include "platform/failure.h"
#include "support/fake_path.h"

using namespace quorvane;

class QtDesktopLauncherTest : public QObject {
    Q_OBJECT

  private slots:
#ifdef _WIN32
    // Explorer shows folders; one that is not there is reported, not handed over.
    void aFolderThatCannotBeShownIsReported() {
        std::string failure;
        try {
            QtDesktopLauncher().openFolder("C:\\quorvane-nowhere\\Samples\\");
        } catch (const Failure& f) {
            failure = f.what();
        }
        // rfind with position 0 only matches at the start, so this is a prefix test; the system's
        // reason after the parenthesis may vary.
        QVERIFY2(failure.rfind("The folder C:\\quorvane-nowhere\\Samples\\ could not be opened (",
                               0) == 0,
                 failure.c_str());
    }
#else
    // Each row gives the fake xdg-open's script, or nothing for no program at all, and the
    // expected message. An empty message means openFolder must not throw.
    void aFolderThatCannotBeShownIsReported_data() {
        QTest::addColumn<QString>("xdgOpen");  // its script, or empty for none
        QTest::addColumn<QString>("message");  // empty when the folder was handed over
        QTest::newRow("shown") << "exit 0"
                               << "";
        QTest::newRow("no file manager")
            << "exit 3"
            << "The folder /srv/Samples/ could not be opened (xdg-open ended at once with exit "
               "status 3: no program to open it was found).";
        QTest::newRow("no xdg-open")
            << ""
            << "The folder /srv/Samples/ could not be opened (no program to show folders is "
               "installed).";
    }
    void aFolderThatCannotBeShownIsReported() {
        QFETCH(QString, xdgOpen);
        QFETCH(QString, message);
        test::FakePath path;
        if (!xdgOpen.isEmpty()) {
            path.program("xdg-open", xdgOpen.toStdString());
        }
        std::string failure;
        try {
            QtDesktopLauncher().openFolder("/srv/Samples/");
        } catch (const Failure& f) {
            failure = f.what();
        }
        // failure stays empty when nothing was thrown, which is what the "shown" row expects.
        QCOMPARE(QString::fromStdString(failure), message);
        if (!xdgOpen.isEmpty()) {
            // The recorded arguments must be exactly the folder followed by a newline, showing it
            // was handed over unchanged.
            QCOMPARE(path.argsOf("xdg-open"), std::string("/srv/Samples/\n"));
        }
    }
#endif
};

QTEST_MAIN(QtDesktopLauncherTest)
#include "qt_desktop_launcher_test.moc"
