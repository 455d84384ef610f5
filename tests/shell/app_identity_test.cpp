/*
 * Checks two fixed pieces of the application's identity. First, the window title built from a
 * product name: words are dropped from the end until the title fits. Second, the location strings
 * that the command handlers put into their error reports.
 */
#include "shell/app_identity.h"

#include <QTest>

#include "folders/subfolder_walker.h"

using namespace quorvane;

class AppIdentityTest : public QObject {
    Q_OBJECT
  private slots:
    // In the last row the full name is 50 characters. Dropping "Iota" leaves 45, still over 40,
    // and dropping "Theta" leaves 39. The second row shows that a short multi-word name still
    // loses its last word.
    void appTitleLosesWordsUntilItFits_data() {
        QTest::addColumn<QString>("product");
        QTest::addColumn<QString>("title");
        QTest::newRow("one word stays whole") << "Quorvane"
                                              << "Quorvane";
        QTest::newRow("three words lose the last") << "Quorvane File Lister"
                                                   << "Quorvane File";
        QTest::newRow("cut until 40 or fewer")
            << "Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota"
            << "Alpha Beta Gamma Delta Epsilon Zeta Eta";
    }
    // Each data row builds a title from its product string and compares it with the expected one;
    // the text is converted to and from std::string around the call.
    void appTitleLosesWordsUntilItFits() {
        QFETCH(QString, product);
        QFETCH(QString, title);
        QCOMPARE(QString::fromStdString(AppTitleFor(product.toStdString())), title);
    }

    // Each command's reports name it; a typo here sends the user's report nowhere.
    void locationsOfTheTrappingProcedures() {
        // Each pair holds a location constant and the exact text it must equal, trailing space
        // included, so that a change to either side fails here.
        const std::pair<const char*, const char*> locations[] = {
            {kFormLoadLocation, "in Quorvane2021/08/31.Form1.Form_Load "},
            {kSamplesLocation, "in Quorvane2021/08/31.Form1.PushButton2_Click "},
            {kAddFolderLocation, "in Quorvane2021/08/31.Form1.PushButton3_Click "},
            {kHelpLocation, "in Quorvane2021/08/31.Form1.PushButton4_Click "},
            {kClearListLocation, "in Quorvane2021/08/31.Form1.PushButton5_Click "},
            {kWalkerLocation, "in Orrinstead2021/08/31.AddFolder.GetSubDirectories2016 "},
        };
        // The constants are compared as Latin-1 text, so a mismatch is printed readably by
        // QCOMPARE.
        for (const auto& [constant, literal] : locations) {
            QCOMPARE(QString::fromLatin1(constant), QString::fromLatin1(literal));
        }
    }
};

QTEST_MAIN(AppIdentityTest)
#include "app_identity_test.moc"
