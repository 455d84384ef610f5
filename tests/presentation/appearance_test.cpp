/*
 * Tests the main window's appearance: the optional skin file at x/o.cjs in the program folder, the
 * mouse pointer over each kind of surface, the cursor picture loader and the program icon. Window
 * builds a Form1 over a temporary program folder, with fake dialogs, launcher, events and
 * spreadsheet; each test writes its files there before calling load. The skin tests compare
 * control colours against the application's button face and the designed white, and check the
 * dialog shown when the skin cannot be read. The pointer test sends synthetic mouse moves and
 * reads back the pointer state Form1 keeps.
 */
#include "presentation/appearance.h"

#include <unistd.h>
#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QProgressBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "platform/failure.h"
#include "shell/form1.h"
#include "support/fake_launcher.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "ui/qt/qt_settings_store.h"

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

// Files from the source tree, the real skin and cursor, which the tests copy or read in.
const std::string kSourceResources = std::string(QUORVANE_SOURCE_DIR) + "/resources";
const QColor kWhite(Qt::white);

// Reads the whole file in binary mode, so the copy matches byte for byte.
std::string readFile(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// The main window over a program folder of its own; the test puts files there first.
struct Window {
    // Members are built in declaration order; program and settings both read dir, so dir must stay
    // first.
    test::TempDir dir;
    std::string program = dir.folder("program");
    QtSettingsStore settings{QString::fromStdString(dir.str() + "/settings.ini")};
    test::FakeDialogs dialogs;
    test::FakeDesktopLauncher launcher;
    ObjectFactory factory;
    test::FakeEvents events;
    test::SpreadsheetLog log;
    // Created only by load, so a test can place files in the program folder before Form1 starts.
    std::unique_ptr<Form1> form;

    Window() {
        // Every spreadsheet the form asks the factory for is a fake that records into log.
        factory.registerSpreadsheet(
            kSpreadsheetClass, [this] { return std::make_unique<test::FakeSpreadsheet>(log); });
    }

    void load() {
        // The last two callables are stubs; QVERIFY here returns from load on failure and records
        // the failure against the running test.
        form = std::make_unique<Form1>(Form1Services{settings, dialogs, launcher, factory, events,
                                                     program, [](int) {}, [] { return 50; }});
        QVERIFY(form->Form_Load());
    }

    QWidget* child(const QString& name) { return form->findChild<QWidget*>(name); }
    QColor back(const QString& name) {
        // Form1 is the form itself, not a child, so it is read directly.
        return (name == QLatin1String("Form1") ? form.get() : child(name))
            ->palette()
            .color(QPalette::Window);
    }
    // Frame1 and the four option buttons: the controls the skin recolours.
    QStringList plainControls() {
        return {QStringLiteral("Frame1"), QStringLiteral("Option1"), QStringLiteral("Option2"),
                QStringLiteral("Option3"), QStringLiteral("Option4")};
    }
};

// The colour the skin is expected to give Form1 and the plain controls.
QColor buttonFace() {
    return QApplication::palette().color(QPalette::Button);
}

void moveOver(QWidget* surface, QPoint at) {
    // Carries both the local and the global position, with no button held; sendEvent delivers at
    // once, so the result can be checked on the next line.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(surface->mapToGlobal(at)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
}

void moveOver(QWidget* surface) {
    moveOver(surface, surface->rect().center());
}

// Collects Qt's warnings, to catch a style sheet that does not parse.
QStringList* g_warnings = nullptr;
// Debug and info messages are dropped; warnings and worse are kept, and only while g_warnings
// points somewhere.
void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (g_warnings && type != QtDebugMsg && type != QtInfoMsg) {
        g_warnings->append(text);
    }
}

}  // namespace

class AppearanceTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        // The button face must differ from the designed white, or the colour tests prove nothing.
        QVERIFY(buttonFace() != kWhite);
    }

    // Only a regular file, or a link to one, counts; a dot-name, a folder, a link to a folder, a
    // dangling link or nothing at all does not.
    void onlyANormalFileCountsAsTheSkin_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain file") << "file" << true;
        QTest::newRow("link to a file") << "link-to-file" << true;
        QTest::newRow("hidden by its name") << "hidden" << false;
        QTest::newRow("folder") << "folder" << false;
        QTest::newRow("link to a folder") << "link-to-folder" << false;
        QTest::newRow("dangling link") << "dangling" << false;
        QTest::newRow("missing") << "missing" << false;
    }
    void onlyANormalFileCountsAsTheSkin() {
        QFETCH(QString, setup);
        QFETCH(bool, found);
#ifdef _WIN32
        if (setup.contains(QLatin1String("link")) || setup == QLatin1String("dangling")) {
            QSKIP("symbolic links cannot be made here (Windows asks for a privilege)");
        }
#endif
        test::TempDir dir;
        const fs::path target = dir.path() / "target";
        // Stays o.cjs for every row except hidden, so the missing row checks a path with nothing
        // at it.
        fs::path path = dir.path() / "o.cjs";
        if (setup == QLatin1String("file")) {
            dir.file("o.cjs", "QWidget {}");
        } else if (setup == QLatin1String("link-to-file")) {
            dir.file("target", "QWidget {}");
            fs::create_symlink(target, path);
        } else if (setup == QLatin1String("hidden")) {
            // The name begins with a dot, and the path checked is that file.
            path = dir.file(".o.cjs", "QWidget {}");
        } else if (setup == QLatin1String("folder")) {
            dir.folder("o.cjs");
        } else if (setup == QLatin1String("link-to-folder")) {
            dir.folder("target");
            fs::create_symlink(target, path);
        } else if (setup == QLatin1String("dangling")) {
            // The target is never made, so the link points at nothing.
            fs::create_symlink(target, path);
        }
        QCOMPARE(IsNormalFile(path.string()), found);
    }

    void noSkinFileLeavesTheDesignedWhite_data() {
        QTest::addColumn<QString>("setup");
        // An empty setup makes nothing, a trailing slash makes a folder, and anything else makes a
        // file holding a red background, which must not be applied.
        QTest::newRow("no x folder") << "";
        QTest::newRow("empty x folder") << "x/";
        // Here x itself is a file, so x/o.cjs cannot exist.
        QTest::newRow("x is a file") << "x";
        QTest::newRow("folder named o.cjs") << "x/o.cjs/";
    }
    void noSkinFileLeavesTheDesignedWhite() {
        QFETCH(QString, setup);
        Window w;
        if (setup.endsWith(QLatin1Char('/'))) {
            w.dir.folder("program/" + setup.toStdString());
        } else if (!setup.isEmpty()) {
            w.dir.file("program/" + setup.toStdString(), "QWidget { background: red; }");
        }
        w.load();
        QCOMPARE(w.back(QStringLiteral("Form1")), kWhite);
        for (const QString& name : w.plainControls()) {
            QCOMPARE(w.back(name), kWhite);
        }
        // No style sheet and no dialog: an absent skin is not an error.
        QVERIFY(w.form->styleSheet().isEmpty());
        QVERIFY(w.dialogs.shown.empty());
    }

    void skinRecoloursThePlainControlsOnly() {
        Window w;
        // The sheet sets no colours, so any recolouring comes from the skin being there, not from
        // its rules.
        const std::string sheet = "QProgressBar { text-align: center; }";
        w.dir.file("program/x/o.cjs", sheet);
        w.load();
        QVERIFY(w.dialogs.shown.empty());
        QCOMPARE(w.back(QStringLiteral("Form1")), buttonFace());
        for (const QString& name : w.plainControls()) {
            QCOMPARE(w.back(name), buttonFace());
            // Filling the background is what makes the palette colour show on these controls.
            QVERIFY(w.child(name)->autoFillBackground());
        }
        // The push buttons, the list and the progress bar keep their white.
        for (int n = 1; n <= 5; ++n) {
            QCOMPARE(
                w.child(QStringLiteral("PushButton%1").arg(n))->palette().color(QPalette::Button),
                kWhite);
        }
        QCOMPARE(w.child(QStringLiteral("ListView1"))->palette().color(QPalette::Base), kWhite);
        QCOMPARE(w.child(QStringLiteral("ProgressBar1"))->palette().color(QPalette::Base), kWhite);
        // The file's content is applied verbatim as the form's style sheet.
        QCOMPARE(w.form->styleSheet(), QString::fromStdString(sheet));
    }

    void ourSkinParsesAndBuildsOnTheButtonFace() {
        Window w;
        w.dir.file("program/x/o.cjs", readFile(kSourceResources + "/x/o.cjs"));
        QStringList warnings;
        g_warnings = &warnings;
        // Installed before load so that warnings from applying the sheet are caught, and restored
        // before the checks so a failing check cannot leave it installed.
        const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
        w.load();
        w.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        auto* progress = static_cast<QProgressBar*>(w.child(QStringLiteral("ProgressBar1")));
        progress->setValue(40);
        // Gives the list a row, so its items are painted too.
        w.form->folderList().append("/home/user/Documents/");
        (void)w.form->grab();  // paints every control through the skin
        qInstallMessageHandler(previous);
        g_warnings = nullptr;

        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
        // The real skin styles PushButton1 by name, which shows its content was applied.
        QVERIFY(w.form->styleSheet().contains(QLatin1String("#PushButton1")));
        for (const QString& name : w.plainControls()) {
            QCOMPARE(w.back(name), buttonFace());
        }
    }

    void unreadableSkinIsReportedAtLine100_data() {
        // The rows cover bytes that are not text, text that is not UTF-8, a file the start-up may
        // not read, and a file just over 1 MB.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("denied");
        QTest::newRow("not text") << QByteArray("CJS\0\x01\x02\xff\xfe", 8) << false;
        QTest::newRow("not UTF-8") << QByteArray("QWidget { color: \xe9; }") << false;
        QTest::newRow("no read permission") << QByteArray("QWidget {}") << true;
        QByteArray large = "QWidget { color: black; }\n";
        // The padding brings the file to exactly 1,048,576 bytes, and the final newline makes
        // 1,048,577, one byte past the size.
        large += QByteArray(1024 * 1024 - large.size(), ' ') + "\n";
        QTest::newRow("1 MB and a byte") << large << false;
    }
    void unreadableSkinIsReportedAtLine100() {
        QFETCH(QByteArray, content);
        QFETCH(bool, denied);
#ifdef _WIN32
        if (denied) {
            QSKIP("Windows has no POSIX permissions that deny reading a file");
        }
#endif
        Window w;
        const std::string skin = w.dir.file("program/x/o.cjs", content.toStdString());
        if (denied) {
            // Everything else stays open to the unprivileged user the start-up runs as.
            for (const auto& folder : {w.dir.str(), w.program, w.program + "/x"}) {
                fs::permissions(folder, fs::perms::all);
            }
            // Only the skin loses its permissions, so reading it is the one step that fails.
            fs::permissions(skin, fs::perms::none);
        }
        {
            // Emplaced only for the denied row, and destroyed at the end of this block, right
            // after load.
            std::optional<test::Unprivileged> unprivileged;
            if (denied) {
                unprivileged.emplace();
            }
            w.load();
        }
        QCOMPARE(w.dialogs.shown.size(), std::size_t{1});
        const auto& shown = w.dialogs.shown.front();
        QCOMPARE(shown.title, std::string("Application Error"));
        QVERIFY2(shown.text.find(skin) != std::string::npos, shown.text.c_str());
        QVERIFY2(shown.text.find("Form1.Form_Load at line 100\r\r") != std::string::npos,
                 shown.text.c_str());
        // The colours set before the failure stay; the start-up goes on.
        for (const QString& name : w.plainControls()) {
            QCOMPARE(w.back(name), buttonFace());
        }
        QVERIFY(w.form->styleSheet().isEmpty());
        QCOMPARE(w.form->windowTitle(), QStringLiteral("Quorvane"));
    }

    void pointerFollowsTheSurfaces_data() {
        QTest::addColumn<bool>("skinned");
        QTest::newRow("plain") << false;
        QTest::newRow("skinned") << true;
    }
    void pointerFollowsTheSurfaces() {
        QFETCH(bool, skinned);
        Window w;
        // Copied into the program folder; the custom pointer checked at the end is a bitmap with
        // this hand's hot spot.
        fs::copy_file(kSourceResources + "/HAND-M.CUR", w.program + "/HAND-M.CUR");
        if (skinned) {
            w.dir.file("program/x/o.cjs", readFile(kSourceResources + "/x/o.cjs"));
        }
        w.load();
        w.form->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.form.get()));
        auto* list = static_cast<QTreeWidget*>(w.child(QStringLiteral("ListView1")));
        QWidget* frame = w.child(QStringLiteral("Frame1"));
        // These points hit no child, as the next two lines verify, so the moves land on the form
        // and the frame themselves.
        const QPoint background(2, 2);
        const QPoint frameOnly(3, frame->height() / 2);
        QVERIFY(!w.form->childAt(background));
        QVERIFY(!frame->childAt(frameOnly));

        struct Move {
            QWidget* surface;
            QPoint at;
            int expected;  // the state after the move, starting from `from`
            int from;
        };
        std::vector<Move> moves;
        for (int n = 1; n <= 5; ++n) {
            QWidget* button = w.child(QStringLiteral("PushButton%1").arg(n));
            // Each push button turns the default pointer into the custom one.
            moves.push_back({button, button->rect().center(), pointer::kCustom, pointer::kDefault});
        }
        for (auto [surface, at] : {std::pair<QWidget*, QPoint>{w.form.get(), background},
                                   {frame, frameOnly},
                                   {list, QPoint(1, 1)},
                                   {list->viewport(), list->viewport()->rect().center()},
                                   {list->header()->viewport(), QPoint(5, 5)}}) {
            // The form background, the frame, the list with its viewport, and the header's
            // viewport each turn the custom pointer back to the default.
            moves.push_back({surface, at, pointer::kDefault, pointer::kCustom});
        }
        // Option buttons and the progress bar leave the pointer as it is.
        for (const char* name : {"Option1", "Option2", "Option3", "Option4", "ProgressBar1"}) {
            QWidget* other = w.child(QString::fromLatin1(name));
            moves.push_back({other, other->rect().center(), pointer::kCustom, pointer::kCustom});
        }

        for (const Move& m : moves) {
            const QByteArray what =
                m.surface->objectName().toLatin1() + " / " + m.surface->metaObject()->className();
            // Each move starts from its own state, so no move depends on the one before it.
            w.form->setMousePointer(m.from);
            moveOver(m.surface, m.at);
            QVERIFY2(w.form->mousePointer() == m.expected, what.constData());

            // Busy: the hourglass stays everywhere.
            w.form->setMousePointer(pointer::kHourglass);
            moveOver(m.surface, m.at);
            QVERIFY2(w.form->mousePointer() == pointer::kHourglass, what.constData());
            // The widget under the pointer shows the wait cursor too, not just the state Form1
            // keeps.
            QVERIFY2(m.surface->cursor().shape() == Qt::WaitCursor, what.constData());
        }

        // After the run the first move over a button shows the hand again.
        w.form->setMousePointer(pointer::kDefault);
        moveOver(w.child(QStringLiteral("PushButton1")));
        QCOMPARE(w.form->mousePointer(), pointer::kCustom);
        QCOMPARE(w.form->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(w.form->cursor().hotSpot(), QPoint(11, 1));
        moveOver(w.form.get(), background);
        QCOMPARE(w.form->cursor().shape(), Qt::ArrowCursor);
    }

    void cursorPictureComesWithItsHotSpot() {
        const QCursor hand = LoadCursorPicture(kSourceResources + "/HAND-M.CUR");
        // 32 by 32 pixels, with the hot spot taken from the file at (11, 1).
        QCOMPARE(hand.pixmap().size(), QSize(32, 32));
        QCOMPARE(hand.hotSpot(), QPoint(11, 1));
        const QImage picture = hand.pixmap().toImage();
        // These pixel checks show that the picture's transparency and colours survive loading.
        QVERIFY(picture.pixelColor(11, 1).alpha() > 0);         // the fingertip
        QCOMPARE(picture.pixelColor(31, 0).alpha(), 0);         // beside the finger
        QVERIFY(picture.pixelColor(18, 24).lightness() > 200);  // a white palm
    }

    void cursorPictureFailures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("number");
        // A missing file and a text file give different failure numbers; the test pins the second
        // one to 481.
        QTest::newRow("missing") << "none.cur" << errnum::kFileNotFound;
        QTest::newRow("not a picture") << "text.cur" << 481;
    }
    void cursorPictureFailures() {
        QFETCH(QString, name);
        QFETCH(int, number);
        test::TempDir dir;
        dir.file("text.cur", "just some text");
        try {
            LoadCursorPicture(dir.str() + "/" + name.toStdString());
            // Reached only if loading did not throw.
            QFAIL("no failure");
        } catch (const Failure& failure) {
            QCOMPARE(failure.number(), number);
        }
    }

    void programIconIsSetAtStartUp() {
        const QIcon icon = ProgramIcon();
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
        QVERIFY(!icon.pixmap(32).isNull());
        Window w;
        w.load();
        // After load, Form1 must carry the same set of icon sizes that ProgramIcon offers.
        QCOMPARE(w.form->windowIcon().availableSizes(), icon.availableSizes());
    }
};

// QTEST_MAIN creates the QApplication and runs each private slot, with each _data slot feeding
// rows to its test; the moc include is needed because Q_OBJECT is declared in this .cpp.
QTEST_MAIN(AppearanceTest)
#include "appearance_test.moc"
