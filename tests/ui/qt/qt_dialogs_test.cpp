/*
 * Tests QtDialogs against real Qt modal dialogs and its scripted folder picker. whenShown queues a
 * check that runs once the dialog's own event loop is spinning; it reads what the dialog shows and
 * then closes it, so the call to messageBox or browseForFolder returns and the captured values are
 * compared afterwards. Two tests instead give the picker's result in advance with setNextFolder.
 * init clears that script before every test so none leaks into the next.
 */
#include "ui/qt/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "support/temp_dir.h"

using namespace quorvane;

namespace {

// Runs `inspect` on the modal window that `show` opens, once it is up.
template <typename Modal>
void whenShown(std::function<void(Modal*)> inspect) {
    // A zero-delay timer fires only once an event loop runs. The modal dialog's exec supplies that
    // loop, so the check sees the dialog already up.
    QTimer::singleShot(0, [inspect] {
        if (auto* modal = qobject_cast<Modal*>(QApplication::activeModalWidget())) {
            inspect(modal);
        } else if (QWidget* other = QApplication::activeModalWidget()) {
            // Closing a dialog of an unexpected type lets the call return so the test fails on its
            // comparisons instead of hanging.
            other->close();
        }
    });
}

}  // namespace

class QtDialogsTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { QtDialogs::clearScript(); }

    // Each row gives a style, the icon and standard buttons it must show, the button to press and
    // the answer messageBox must return, as the row names describe.
    void messageBoxIconAndButtonsFollowTheStyle_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("icon");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("pressed");
        QTest::addColumn<int>("answer");
        QTest::newRow("0 OK") << 0 << int(QMessageBox::NoIcon) << int(QMessageBox::Ok)
                              << int(QMessageBox::Ok) << mb::kOk;
        QTest::newRow("4 Yes") << 4 << int(QMessageBox::NoIcon)
                               << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::Yes)
                               << mb::kYes;
        QTest::newRow("4 No") << 4 << int(QMessageBox::NoIcon)
                              << int(QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::No)
                              << mb::kNo;
        QTest::newRow("48 OK with the exclamation")
            << 48 << int(QMessageBox::Warning) << int(QMessageBox::Ok) << int(QMessageBox::Ok)
            << mb::kOk;
    }
    void messageBoxIconAndButtonsFollowTheStyle() {
        QFETCH(int, style);
        QFETCH(int, icon);
        QFETCH(int, buttons);
        QFETCH(int, pressed);
        QFETCH(int, answer);
        QtDialogs dialogs;
        dialogs.setApplicationTitle("Quorvane Lister Tool");
        std::optional<QMessageBox::Icon> shownIcon;
        int shownButtons = 0;
        QString title, text;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            shownIcon = box->icon();
            shownButtons = int(box->standardButtons());
            title = box->windowTitle();
            text = box->textFormat() == Qt::PlainText ? box->text() : QString();
            // A button the box does not offer leaves it null. Rejecting the box then ends the
            // call, and the comparisons report the mismatch.
            if (QAbstractButton* button = box->button(QMessageBox::StandardButton(pressed))) {
                button->click();
            } else {
                box->reject();
            }
        });
        // Each \r\n counts as one line break and each lone \r as another, so "two\r\rthree"
        // becomes "two\n\nthree". The empty title argument makes the application title apply.
        const int answered = dialogs.messageBox("one\r\ntwo\r\rthree\rfour", style, "");
        QVERIFY(shownIcon);
        QCOMPARE(int(*shownIcon), icon);
        QCOMPARE(shownButtons, buttons);
        QCOMPARE(title, QStringLiteral("Quorvane Lister Tool"));
        QCOMPARE(text, QStringLiteral("one\ntwo\n\nthree\nfour"));
        QCOMPARE(answered, answer);
    }

    // A non-empty title passed to messageBox is shown even though no application title was set.
    void ownTitleWinsOverTheApplicationTitle() {
        QtDialogs dialogs;
        QString title;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            box->reject();
        });
        dialogs.messageBox("x", 48, "Application Error");
        QCOMPARE(title, QStringLiteral("Application Error"));
    }

    void pickerStartsOnTheStartFolder() {
        test::TempDir dir;
        const std::string start = dir.folder("start here");
        QtDialogs dialogs;
        QString shownAt;
        QString caption;
        whenShown<QFileDialog>([&](QFileDialog* picker) {
            shownAt = picker->directory().absolutePath();
            caption = picker->windowTitle();
            picker->reject();
        });
        // Rejecting the picker makes browseForFolder return an empty string. Qt reports the shown
        // folder with "/", so the start is compared after fromNativeSeparators.
        QCOMPARE(dialogs.browseForFolder("Please select folder:", start), std::string());
        QCOMPARE(shownAt, QDir::fromNativeSeparators(QString::fromStdString(start)));
        QCOMPARE(caption, QStringLiteral("Please select folder:"));
    }

    // Qt decodes a name that is not UTF-8 with U+FFFD; the folder comes back with its bytes.
    void pickedFolderKeepsTheBytesOfItsName() {
#ifdef _WIN32
        QSKIP("Windows names are UTF-16");
#else
        // Folder names with bytes that are not valid UTF-8 decode to U+FFFD in Qt. The QVERIFY
        // below confirms each case really contains that replacement character, and the nested
        // folder has such bytes in both levels.
        test::TempDir dir;
        const std::string inner = dir.folder("bad\xFF/in\xFE\xFF");
        dir.folder("twin\xFE");
        dir.folder("twin\xFF");
        const std::pair<std::string, std::string> cases[] = {
            {inner, inner},
            {dir.str() + "/bad\xFF", dir.str() + "/bad\xFF"},
            // Two names that Qt shows alike: no way to tell which was meant.
            {dir.str() + "/twin\xFE", dir.str() + "/twin\xEF\xBF\xBD"},
        };
        QtDialogs dialogs;
        for (const auto& [onDisk, returned] : cases) {
            const QString picked = QFile::decodeName(QByteArray::fromStdString(onDisk));
            QVERIFY(picked.contains(QChar::ReplacementCharacter));
            QtDialogs::setNextFolder(picked);
            QCOMPARE(dialogs.browseForFolder("Please select folder:", ""), returned);
        }
#endif
    }

    // Trailing separators are stripped, even doubled ones, but a root keeps its one. On Windows,
    // "/" becomes "\". An empty pick returns an empty string.
    void pickedFolderHasNoFinalSeparatorButTheRoot() {
        const std::pair<QString, std::string> cases[] = {
#ifdef _WIN32
            // Shown with the system's separator; a network path keeps its two.
            {QStringLiteral("C:/Users/ann/Docs/"), "C:\\Users\\ann\\Docs"},
            {QStringLiteral("C:/Users/ann/Docs//"), "C:\\Users\\ann\\Docs"},
            {QStringLiteral("C:\\Users\\ann"), "C:\\Users\\ann"},
            {QStringLiteral("C:/"), "C:\\"},
            {QStringLiteral("//server/share/Scans/"), "\\\\server\\share\\Scans"},
#else
            {QStringLiteral("/home/ann/Docs/"), "/home/ann/Docs"},
            {QStringLiteral("/home/ann/Docs//"), "/home/ann/Docs"},
            {QStringLiteral("/home/ann/Docs"), "/home/ann/Docs"},
            {QStringLiteral("/"), "/"},
#endif
            {QString(), ""},
        };
        QtDialogs dialogs;
        for (const auto& [picked, returned] : cases) {
            QtDialogs::setNextFolder(picked);
            QCOMPARE(dialogs.browseForFolder("Please select folder:", ""), returned);
        }
    }
};

// Same as the other test: QTEST_MAIN provides main, and the moc include compiles this file's
// Q_OBJECT class.
QTEST_MAIN(QtDialogsTest)
#include "qt_dialogs_test.moc"
