/*
 * Drives the main window through its services, with fakes for dialogs, the desktop launcher, event
 * yielding and settings, and a real file system and workbook writer. Each test builds a Harness,
 * calls Form_Load first, then clicks buttons or presses keys. It then checks the boxes the fake
 * dialogs recorded, the list rows, the mouse pointer, the stored settings and the written
 * workbook. The program's end shows up only through a callback that records the exit code. main
 * sets a decimal-comma locale, so every run also checks that the workbook does not depend on it.
 */
#include "shell/form1.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>

#include "platform/paths.h"
#include "platform/real_file_system.h"
#include "support/fake_launcher.h"
#include "support/fakes.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"
#include "ui/qt/qt_settings_store.h"
#include "workbook/xlsx_workbook.h"

using namespace quorvane;

namespace {

// One window with throwaway settings, scripted dialogs and a workbook written to a file.
struct Harness {
    // Declared first because members are built in declaration order: the settings path and the
    // output path below both read it.
    test::TempDir dir;
    QtSettingsStore settings{QString::fromStdString(dir.str() + "/settings.ini")};
    test::FakeDialogs dialogs;
    test::FakeDesktopLauncher launcher;
    ObjectFactory factory;
    test::FakeEvents events;
    std::vector<int> ended;
    // Runs inside the end callback after the exit code is recorded, so a test can snapshot
    // pointer, dialogs or files at the exact moment the window asks to end.
    std::function<void()> onEnd;  // what the test sees at the moment the program ends
    // Read through a lambda each time the window asks, so a test may change it after construction
    // and before Form_Load. Only the value 7 opens the vendor site.
    int draw = 50;
    // Read by the spreadsheet factory lambda only when a workbook is created, so changing it after
    // construction (as the failure test does) still redirects the output.
    std::string output = dir.str() + "/list.xlsx";
    std::unique_ptr<Form1> form;

    // With spreadsheetAvailable false no spreadsheet class is registered, which is how the
    // missing-application path is reached. A store passed in replaces the file-backed settings so
    // saves can be counted.
    explicit Harness(bool spreadsheetAvailable = true, SettingsStore* store = nullptr) {
        factory.registerFileSystem(kFileSystemClass,
                                   [] { return std::make_unique<RealFileSystem>(); });
        if (spreadsheetAvailable) {
            factory.registerSpreadsheet(kSpreadsheetClass, [this] {
                XlsxWorkbook::Options options;
                options.outputPath = output;
                return std::make_unique<XlsxWorkbook>(options);
            });
        }
        // The services are given in this order: settings, dialogs, launcher, factory, events,
        // program folder, end callback and draw source. The program folder is a subfolder of the
        // temp dir that exists only if a test creates files in it.
        form = std::make_unique<Form1>(Form1Services{store ? *store : settings, dialogs, launcher,
                                                     factory, events, dir.str() + "/program",
                                                     [this](int code) {
                                                         ended.push_back(code);
                                                         if (onEnd) {
                                                             onEnd();
                                                         }
                                                     },
                                                     [this] { return draw; }});
    }

    // Looks a widget up by its object name among all of the window's descendants; a wrong name
    // yields nullptr, which the callers do not check.
    template <typename T>
    T* child(const char* name) {
        return form->findChild<T*>(QString::fromLatin1(name));
    }
    QTreeWidget* list() { return child<QTreeWidget>("ListView1"); }
    QRadioButton* option(int n) {
        return child<QRadioButton>(("Option" + std::to_string(n)).c_str());
    }
    // Returns 0 when no option is checked, the option number when exactly one is, and -1 when two
    // or more are. For example, with 2 and 3 checked it sets 2, then -1, and -1 then stays.
    int selectedOption() {
        int selected = 0;
        for (int n = 1; n <= 4; ++n) {
            if (option(n)->isChecked()) {
                selected = selected ? -1 : n;  // -1: more than one
            }
        }
        return selected;
    }
    void click(const char* button) {
        QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
    }
    // Reads the first column of each top-level row, the text the user sees, which can differ from
    // the stored item text (see the non-UTF-8 test).
    std::vector<std::string> rows() {
        std::vector<std::string> texts;
        for (int i = 0; i < list()->topLevelItemCount(); ++i) {
            texts.push_back(list()->topLevelItem(i)->text(0).toStdString());
        }
        return texts;
    }
    // Appends through the window's folder list rather than the add-folder dialog, so tests can
    // place exact strings, duplicates included.
    void fill(const std::vector<std::string>& texts) {
        for (const auto& t : texts) {
            form->folderList().append(t);
        }
    }
};

}  // namespace

class Form1Test : public QObject {
    Q_OBJECT
  private slots:
    // The title changes from the designed "Form1" only once Form_Load runs. Equal minimum and
    // maximum sizes mean the window cannot be resized. No boxes are shown and the program is not
    // ended by a normal load.
    void designedWindow() {
        Harness h;
        QCOMPARE(h.form->windowTitle(), QStringLiteral("Form1"));
        QVERIFY(h.form->Form_Load());
        QCOMPARE(h.form->windowTitle(), QStringLiteral("Quorvane"));
        QCOMPARE(h.form->size(), QSize(536, 457));
        QCOMPARE(h.form->minimumSize(), h.form->maximumSize());
        QVERIFY(!(h.form->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(h.form->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(h.child<QWidget>("PushButton1")->geometry(), QRect(8, 386, 520, 27));
        QCOMPARE(h.child<QWidget>("Option4")->geometry(), QRect(16, 66, 485, 29));
        QCOMPARE(h.child<QWidget>("Option4")->parentWidget(), h.child<QWidget>("Frame1"));
        QCOMPARE(h.child<QPushButton>("PushButton3")->text(),
                 QStringLiteral("Add Folder and Subfolders"));
        QCOMPARE(h.child<QGroupBox>("Frame1")->title(), QStringLiteral("Excel Output Options"));
        QCOMPARE(h.child<QProgressBar>("ProgressBar1")->format(), QStringLiteral("Progress Bar"));
        QCOMPARE(h.list()->toolTip(),
                 QStringLiteral("Double-click item to remove it. Move | line to right and out of "
                                "window to reveal full names."));
        QCOMPARE(h.list()->columnCount(), 1);
        QCOMPARE(h.list()->headerItem()->text(0), QStringLiteral("Folder(s)"));
        QCOMPARE(h.list()->columnWidth(0), 466);
        QCOMPARE(h.child<QPushButton>("PushButton1")->font().pointSizeF(), 11.25);
        QVERIFY(h.form->font().bold());
        QCOMPARE(h.dialogs.shown.size(), std::size_t{0});
        QVERIFY(h.ended.empty());
    }

    // The window must be shown and active for key focus and Tab to move between widgets. Eight
    // Tabs from the list cover all seven stops and wrap back to Option1, proving the cycle is
    // closed.
    void tabFollowsTheDesignedOrder() {
        Harness h;
        QVERIFY(h.form->Form_Load());
        h.form->show();
        QApplication::setActiveWindow(h.form.get());
        QVERIFY(QTest::qWaitForWindowActive(h.form.get()));
        h.list()->setFocus();
        QStringList visited;
        for (int i = 0; i < 8; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            visited << QApplication::focusWidget()->objectName();
        }
        const QString designed = QStringLiteral(
            "Option1 PushButton3 PushButton5 PushButton1 PushButton2 PushButton4 ListView1 "
            "Option1");
        QCOMPARE(visited.join(QLatin1Char(' ')), designed);
    }

    // The records column is the number of times "Snapshot" is saved during Form_Load. A null
    // QString stands for no stored value, while an empty one is stored as an empty string.
    void startUpRecordsTheSamplesOnlyWhileTheRecordIsEmpty_data() {
        QTest::addColumn<QString>("stored");  // null: absent
        QTest::addColumn<bool>("samples");    // a Samples folder with a file
        QTest::addColumn<int>("records");
        QTest::newRow("absent, no samples: recorded again") << QString() << false << 2;
        QTest::newRow("empty, no samples: recorded again") << QStringLiteral("") << false << 2;
        QTest::newRow("absent, samples: recorded once") << QString() << true << 1;
        QTest::newRow("stored: never recorded again") << QStringLiteral("kept") << true << 0;
    }
    // MemorySettings counts saves per key, which the file-backed store cannot; a Samples folder is
    // created only for the rows that ask for one.
    void startUpRecordsTheSamplesOnlyWhileTheRecordIsEmpty() {
        QFETCH(QString, stored);
        QFETCH(bool, samples);
        QFETCH(int, records);
        test::MemorySettings store;
        if (!stored.isNull()) {
            store.values["Snapshot"] = stored.toStdString();
        }
        Harness h(true, &store);
        if (samples) {
            h.dir.file("program/Samples/a.txt");
        }
        QVERIFY(h.form->Form_Load());
        QCOMPARE(store.saves["Snapshot"], records);
        // Skips both the null and the empty rows; only a non-empty stored record is checked to
        // survive untouched.
        if (!stored.isEmpty()) {
            QCOMPARE(QString::fromStdString(store.values["Snapshot"]), stored);
        }
        QVERIFY(h.dialogs.shown.empty());
    }

    // Numbers 1 to 4 select that option; out-of-range numbers keep option 1 but leave the stored
    // text alone. Unparsable text selects option 4, stores "4" and produces four error reports.
    void restoresTheStoredLayout_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("storedAfter");
        QTest::addColumn<int>("reports");
        QTest::newRow("absent") << QString() << 1 << QString() << 0;
        const auto row = [](const char* name, const char* stored, int selected, const char* after,
                            int reports) {
            QTest::newRow(name) << QString::fromLatin1(stored) << selected
                                << QString::fromLatin1(after) << reports;
        };
        row("3", "3", 3, "3", 0);
        row("4", "4", 4, "4", 0);
        row("blanks around 2", " 2 ", 2, "2", 0);
        row("7 keeps the design", "7", 1, "7", 0);
        row("0 keeps the design", "0", 1, "0", 0);
        // "nan" is listed separately because a floating-point parser would accept it, and the
        // window must still treat it as not a number.
        row("not a number", "abc", 4, "4", 4);
        row("nan is not a number either", "nan", 4, "4", 4);
    }
    void restoresTheStoredLayout() {
        QFETCH(QString, stored);
        QFETCH(int, selected);
        QFETCH(QString, storedAfter);
        QFETCH(int, reports);
        Harness h;
        if (!stored.isNull()) {
            h.settings.saveSetting("Option", stored.toStdString());
        }
        QVERIFY(h.form->Form_Load());
        // An absent setting stays absent: getSetting falls back to the empty default given here.
        QCOMPARE(h.selectedOption(), selected);
        QCOMPARE(QString::fromStdString(h.settings.getSetting("Option", "")), storedAfter);
        QCOMPARE(static_cast<int>(h.dialogs.shown.size()), reports);
        // Each report carries the Form_Load location with a line number two higher than the one
        // before, so the four reports come from four separate trapped steps.
        for (int i = 0; i < reports; ++i) {
            const auto& box = h.dialogs.shown[static_cast<std::size_t>(i)];
            QCOMPARE(box.title, std::string("Application Error"));
            QCOMPARE(box.style, 48);
            const std::string where =
                "in Quorvane2021/08/31.Form1.Form_Load at line " + std::to_string(130 + 2 * i);
            QVERIFY2(box.text.find(where) != std::string::npos, box.text.c_str());
        }
    }

    // Saves are counted from the value after Form_Load, because loading may itself save the
    // option.
    void clickingAnOptionStoresIt() {
        test::MemorySettings store;
        Harness h(true, &store);
        QVERIFY(h.form->Form_Load());
        const int loadSaves = store.saves["Option"];
        // Each click saves once, the option clicked; never the one it deselects.
        QTest::mouseClick(h.option(2), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(h.selectedOption(), 2);
        QCOMPARE(store.values["Option"], std::string("2"));
        QCOMPARE(store.saves["Option"], loadSaves + 1);
        QTest::mouseClick(h.option(4), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(store.values["Option"], std::string("4"));
        QCOMPARE(store.saves["Option"], loadSaves + 2);

        // A second harness with its own file-backed settings shows the stored value is what
        // Form_Load restores, not some state left in the first window.
        Harness next;  // a later start reads what the first one stored
        next.settings.saveSetting("Option", store.values["Option"]);
        QVERIFY(next.form->Form_Load());
        QCOMPARE(next.selectedOption(), 4);
    }

    // The list holds "/a/" twice, and the second one is made current so the test can tell which
    // duplicate is removed.
    void deleteAndDoubleClickRemoveTheSelectedRowOnly() {
        Harness h;
        QVERIFY(h.form->Form_Load());
        h.fill({"/a/", "/b/", "/a/", "/c/"});
        h.list()->setCurrentItem(h.list()->topLevelItem(2));
        // Backspace and the period key must not remove anything; only Delete does, with or without
        // Shift.
        QTest::keyClick(h.list(), Qt::Key_Backspace);
        QTest::keyClick(h.list(), Qt::Key_Period);  // "." is 46 in Qt's numbering
        QTest::keyClick(h.list(), Qt::Key_Delete, Qt::ShiftModifier);
        // The first "/a/" stays, so removal is by position, and the current row moves on to the
        // next one.
        QCOMPARE(h.rows(), (std::vector<std::string>{"/a/", "/b/", "/c/"}));
        QCOMPARE(h.list()->currentItem()->text(0), QStringLiteral("/c/"));

        h.list()->setCurrentItem(h.list()->topLevelItem(0));
        const QRect first = h.list()->visualItemRect(h.list()->topLevelItem(0));
        QTest::mouseDClick(h.list()->viewport(), Qt::LeftButton, {}, first.center());
        QCOMPARE(h.rows(), (std::vector<std::string>{"/b/", "/c/"}));

        // While the pointer shows busy, Delete, a direct ListView1_DblClick call and the
        // clear-list button are all ignored.
        h.form->setMousePointer(11);  // busy: nothing leaves the list
        h.list()->setCurrentItem(h.list()->topLevelItem(0));
        QTest::keyClick(h.list(), Qt::Key_Delete);
        h.form->ListView1_DblClick();
        h.click("PushButton5");
        QCOMPARE(h.rows(), (std::vector<std::string>{"/b/", "/c/"}));

        // With the pointer back to normal the clear button empties the list. Clearing again, or
        // Delete with no rows, shows no box.
        h.form->setMousePointer(0);
        h.click("PushButton5");
        QVERIFY(h.rows().empty());
        h.click("PushButton5");  // an empty list stays empty, quietly
        QTest::keyClick(h.list(), Qt::Key_Delete);
        QVERIFY(h.dialogs.shown.empty());
    }

    // The run button with no rows reports the plain message with style 0 and no title. It resets
    // the pointer and writes no file.
    void emptyListRunSaysSoAndCreatesNothing() {
        Harness h;
        QVERIFY(h.form->Form_Load());
        h.click("PushButton1");
        QCOMPARE(h.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(h.dialogs.shown[0].text, std::string("No folders added."));
        QCOMPARE(h.dialogs.shown[0].style, 0);
        QCOMPARE(h.dialogs.shown[0].title, std::string());
        QCOMPARE(h.form->mousePointer(), 0);
        QVERIFY(!std::filesystem::exists(h.output));
    }

    // main has set the decimal-comma locale; the first check makes sure it took effect before
    // relying on it.
    void runFillsAWorkbook() {
        QCOMPARE(std::string(std::localeconv()->decimal_point), std::string(","));
        Harness h;
        h.dir.file("data/b.txt", "12345");
        // The "~" file is expected to be left out and the empty hidden file kept, so the workbook
        // has three rows: two from the folder and one for the single file row.
        h.dir.file("data/~skip.tmp", "x");
        h.dir.file("data/.hidden", "");
        const std::string single = h.dir.file("single.csv", "1,2\n");
        QVERIFY(h.form->Form_Load());
        QTest::mouseClick(h.option(4), Qt::LeftButton, {}, QPoint(5, 5));
        h.fill({h.dir.str() + "/data/", single});
        int hourglassSeen = 0;
        // Counts yields seen while the pointer is busy (11), proving the hourglass is up during
        // the run and not only set and cleared at once.
        h.events.onYield = [&] { hourglassSeen += h.form->mousePointer() == 11; };
        h.click("PushButton1");
        QVERIFY(hourglassSeen > 0);
        QCOMPARE(h.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(h.dialogs.shown[0].text, std::string("Done."));
        QCOMPARE(h.form->mousePointer(), 0);
        // After the run the bar is back at 0 and shows its idle text.
        QCOMPARE(h.child<QProgressBar>("ProgressBar1")->value(), 0);
        QCOMPARE(h.child<QProgressBar>("ProgressBar1")->format(), QStringLiteral("Progress Bar"));

#ifdef _WIN32
        QSKIP(
            "the workbook's readers run on the host (the real window's check under Wine reads "
            "one)");
#endif
        // Read back with the test's own xlsx reader: one sheet, three rows. Sizes are keyed by
        // name because the order of files within a folder is not fixed.
        const auto book = test::ReadXlsx(h.output);
        QCOMPARE(book.sheets.size(), std::size_t{1});
        const auto& cells = book.sheets[0].cells;
        QCOMPARE(book.sheets[0].maxRow, 3);
        std::map<std::string, std::string> sizes;
        for (int row = 1; row <= 3; ++row) {
            const auto r = std::to_string(row);
            // Size cells must be typed numbers and date cells typed dates. Written as text, they
            // would depend on the decimal-comma locale.
            QCOMPARE(cells.at("C" + r).type, std::string("n"));
            QCOMPARE(cells.at("D" + r).type, std::string("d"));
            sizes[cells.at("B" + r).value] = cells.at("C" + r).value;
        }
        QCOMPARE(sizes, (std::map<std::string, std::string>{
                            {"b.txt", "5"}, {".hidden", "0"}, {"single.csv", "4"}}));
        // The single file's row is third, after the folder's two, and column A holds its
        // containing folder without a trailing separator.
        QCOMPARE(cells.at("A3").value, h.dir.str());

        // The application a user opens it in, itself in the German locale.
        if (std::string(QUORVANE_SOFFICE).empty()) {
            QSKIP("LibreOffice is not installed");
        }
        const QString csv =
            QString::fromStdString(test::ConvertWithLibreOffice(h.output, h.dir.str()));
        // In the CSV converted under the German locale, the size column must be a plain 5 and the
        // date must appear as dd.mm.yyyy hh:mm:ss. This shows the cells were read as a number and
        // a date.
        QVERIFY2(
            csv.contains(QRegularExpression(
                QStringLiteral("^[^\\n]*,b\\.txt,5,\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"),
                QRegularExpression::MultilineOption)),
            qPrintable(csv));
        QVERIFY2(csv.contains(QStringLiteral(",single.csv,4,")), qPrintable(csv));
    }

    // One box for a failure, then its count: the user learns how many files it kept out.
    void repeatedFailureIsShownOnceAndThenCounted() {
        Harness h;
        // Changing output after construction works because the factory lambda reads it when the
        // workbook is created. The missing "gone" folder makes every cell write fail.
        h.output = h.dir.str() + "/gone/list.xlsx";  // no workbook can be made there
        for (const char* name : {"a", "b", "c"}) {
            h.dir.file(std::string("data/") + name);
        }
        QVERIFY(h.form->Form_Load());
        h.fill({h.dir.str() + "/data/"});
        h.click("PushButton1");
        const auto& shown = h.dialogs.shown;
        const std::string cellFailure = "Writing a cell failed: no workbook has been added";
        // rfind with position 0 checks only for a prefix, so any extra detail after the message
        // text is ignored.
        const auto cellReports = std::count_if(shown.begin(), shown.end(), [&](const auto& box) {
            return box.text.rfind(cellFailure, 0) == 0;
        });
        // Three files give three cell failures, but only the first is shown as a box. The other
        // two are summed in the last box as "2 more like this", shown after "Done.".
        QCOMPARE(cellReports, 1);
        QVERIFY(shown.size() >= 2);
        QCOMPARE(shown[shown.size() - 2].text, std::string("Done."));
        QCOMPARE(shown.back().text, "2 more like this: " + cellFailure + " (at line 200)");
        QCOMPARE(shown.back().style, mb::kExclamation);
        QCOMPARE(shown.back().title, std::string(kErrorReportTitle));
    }

    void runWhoseListCannotBeShownNamesTheKeptFile() {
        Harness h;
        const std::string tmp = h.dir.folder("tmp");
        // Where each system takes its temporary folder from.
        test::ScopedEnv tmpdir("TMPDIR", tmp);
        test::ScopedEnv windowsTmp("TMP", tmp);
        test::FailingSpreadsheetLauncher launcher;
        // Re-registering the class replaces the harness's factory. The empty output path and a
        // launcher that always fails make the workbook fall back to keeping a temporary file.
        h.factory.registerSpreadsheet(kSpreadsheetClass, [&launcher] {
            return std::make_unique<XlsxWorkbook>(XlsxWorkbook::Options{"", &launcher});
        });
        const std::string file = h.dir.file("data/a.txt");
        QVERIFY(h.form->Form_Load());
        h.fill({h.dir.str() + "/data/"});
        h.click("PushButton1");
        // Exactly two boxes are expected: the report naming the kept file, then "Done.". The
        // report must quote the launcher's failure and the full kept path.
        QCOMPARE(h.dialogs.shown.size(), std::size_t{2});
        const std::filesystem::directory_iterator files(tmp);
        QVERIFY(files != std::filesystem::directory_iterator());
        const std::string kept = files->path().string();
        const std::string& report = h.dialogs.shown[0].text;
        QVERIFY2(report.find("could not be opened in the spreadsheet application (soffice ended "
                             "at once with exit status 1). It is saved as " +
                             kept + ".") != std::string::npos,
                 report.c_str());
        QCOMPARE(h.dialogs.shown[1].text, std::string("Done."));
#ifndef _WIN32
        // Reading the kept file back shows it holds the listed row, so what was kept is the
        // finished workbook.
        QCOMPARE(test::ReadXlsx(kept).sheets.at(0).cells.at("A1").value, file);
#endif
    }

    void progressShowsTheFolderAsItIs() {
        Harness h;
        // The folder name contains "%p" and "%v", which a progress bar format would replace with
        // the percentage and value; the bar must show them unchanged.
        const std::string folder = h.dir.folder("100% of %p and %v") + "/";
        h.dir.file("100% of %p and %v/a.txt");
        QVERIFY(h.form->Form_Load());
        h.fill({folder});
        QString shown;
        // Only the first yield's text is kept, taken while the run is processing the one folder.
        h.events.onYield = [&] {
            if (shown.isEmpty()) {
                shown = h.child<QProgressBar>("ProgressBar1")->text();
            }
        };
        h.click("PushButton1");
        QCOMPARE(shown, QString::fromStdString("Processing: " + folder));
        QCOMPARE(h.child<QProgressBar>("ProgressBar1")->text(), QStringLiteral("Progress Bar"));
    }

    void helpMessageIsExact() {
        Harness h;
        QVERIFY(h.form->Form_Load());
        // Two clicks must give two boxes, and the second is compared, so the message is built the
        // same way each time. The "\r\r" separators are part of the expected text.
        h.click("PushButton4");
        h.click("PushButton4");
        QCOMPARE(h.dialogs.shown.size(), std::size_t{2});
        const std::string expected =
            "To get more file attributes such as \"Type\" and \"Date modified\" and \"Camera "
            "Model\" (photos) for example, go to http://www.tellwyn.example/pellisander/\r\r"
            "Questions? Please contact Team Tellwyn at http://www.tellwyn.example/contact/";
        QCOMPARE(h.dialogs.shown[1].text, expected);
        QCOMPARE(h.dialogs.shown[1].style, 0);
        QCOMPARE(h.dialogs.shown[1].title, std::string());
    }

    void missingSpreadsheetAppEndsTheProgram() {
        // With no spreadsheet class registered, Form_Load fails and ends the program with code 1.
        Harness h(false);
        std::size_t shownAtEnd = 0;
        h.onEnd = [&] { shownAtEnd = h.dialogs.shown.size(); };
        QVERIFY(!h.form->Form_Load());
        QCOMPARE(h.ended, std::vector<int>{1});
        // shownAtEnd is taken inside the end callback, so it proves the message was shown before
        // the end was requested.
        QCOMPARE(shownAtEnd, std::size_t{1});  // the message first, then the end
        QCOMPARE(h.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(h.dialogs.shown[0].style, 0);
        QCOMPARE(h.dialogs.shown[0].title, std::string());
        const std::string expected =
            "Error 842001. A normal instance of Excel could not be created.\r\n\r\n"
            "1. Please make sure Excel is installed on this computer.\r\n\r\n"
            "2. Please open Excel normally and make sure a blank spreadsheet opens immediately "
            "without any interrupting window (such as an Excel file recovery window).\r\n\r\n"
            "3. Please make sure that when you double-click on a XLS or XLSX file that Excel "
            "opens normally without any interrupting messages.\r\n\r\n"
            "4. All versions of Excel are supported by this software except for the rare Excel "
            "Starter and Student editions.";
        QCOMPARE(h.dialogs.shown[0].text, expected);
    }

    // Each draw value gets a fresh harness because the launch happens during Form_Load; 6 and 8
    // bracket 7 to show only that exact value opens the site.
    void vendorSiteOpensOnlyOnSeven() {
        for (int draw : {1, 6, 7, 8, 100}) {
            Harness h;
            h.draw = draw;
            QVERIFY(h.form->Form_Load());
            QCOMPARE(h.launcher.urls, draw == 7
                                          ? std::vector<std::string>{"http://www.tellwyn.example/"}
                                          : std::vector<std::string>{});
        }
    }

    // Closing a loaded window ends the program with code 0.
    void closingEndsTheProgram() {
        Harness h;
        QVERIFY(h.form->Form_Load());
        h.form->show();
        h.form->close();
        QCOMPARE(h.ended, std::vector<int>{0});
    }

    // The yield handler closes the window only once. After the first end is recorded the guard
    // stops further close calls from the later yields of the same run.
    void closingDuringARunEndsTheProgramThere() {
        Harness h;
        h.dir.file("data/a.txt");
        QVERIFY(h.form->Form_Load());
        h.form->show();
        h.fill({h.dir.str() + "/data/"});
        h.events.onYield = [&] {
            if (h.ended.empty()) {
                h.form->close();
            }
        };
        // The program ends inside the run, busy and before the workbook or "Done.".
        int pointerAtEnd = -1;
        std::size_t shownAtEnd = 1;
        bool writtenAtEnd = true;
        h.onEnd = [&] {
            pointerAtEnd = h.form->mousePointer();
            shownAtEnd = h.dialogs.shown.size();
            writtenAtEnd = std::filesystem::exists(h.output);
        };
        h.click("PushButton1");
        QCOMPARE(h.ended, std::vector<int>{0});
        QCOMPARE(pointerAtEnd, 11);
        QCOMPARE(shownAtEnd, std::size_t{0});
        QVERIFY(!writtenAtEnd);
    }

    // The tree is pick with subfolders B (holding D) and C. Each pick adds four rows: the picked
    // folder, then its two children, then D.
    void addFolderAppendsTheTreeBreadthFirst() {
        Harness h;
        h.dir.folder("pick/B/D");
        h.dir.folder("pick/C");
        const std::string pick = h.dir.str() + "/pick";
        // The start folder offered by the browse dialog comes from "LastFolderDot", and the checks
        // at the end show that picking a folder does not overwrite it.
        h.settings.saveSetting("LastFolderDot", "/somewhere");
        QVERIFY(h.form->Form_Load());
        // The fake dialog has no folder queued, so this browse counts as cancelled.
        h.click("PushButton3");  // cancelled: nothing changes
        QVERIFY(h.rows().empty());
        QCOMPARE(h.form->mousePointer(), 0);
        QCOMPARE(h.dialogs.browsed.at(0),
                 (std::pair<std::string, std::string>{"Please select folder:", "/somewhere"}));

        // The same folder is queued twice, and the second add appends its four rows again:
        // duplicates are not filtered.
        h.dialogs.folders = {pick, pick};
        h.click("PushButton3");
        QVERIFY(h.events.yields > 0);  // the window kept handling events during the walk
        h.click("PushButton3");
        const auto rows = h.rows();
        QCOMPARE(rows.size(), std::size_t{8});
        const std::string sep(1, kSeparator);
        QCOMPARE(rows[0], pick + sep);
        // D, the only grandchild, comes last within the first four rows, which is what
        // breadth-first order requires; the order of B and C is not checked.
        QCOMPARE(rows[3], pick + sep + "B" + sep + "D" + sep);
        const std::vector<std::string> second(rows.begin() + 4, rows.end());
        QCOMPARE(second, std::vector<std::string>(rows.begin(), rows.begin() + 4));
        QCOMPARE(h.settings.getSetting("LastFolderDot", ""), std::string("/somewhere"));
        QCOMPARE(h.form->mousePointer(), 0);
    }

    // The folder and the names below it contain bytes that are not valid UTF-8. The list must
    // still find, show and process them.
    void pathsThatAreNotUtf8AreListedAsTheyAre() {
#ifdef _WIN32
        QSKIP("Windows names are UTF-16");
#endif
        Harness h;
        // The folder itself and a folder below it; the list shows U+FFFD for the byte.
        const std::string pick = h.dir.folder("pick\xFF");
        h.dir.file("pick\xFF/five.txt", "12345");
        h.dir.file("pick\xFF/sub\xFE/seven\xFD.txt", "1234567");
        QVERIFY(h.form->Form_Load());
        QTest::mouseClick(h.option(4), Qt::LeftButton, {}, QPoint(5, 5));
        h.dialogs.folders = {pick};
        h.click("PushButton3");
        // Two rows: the picked folder and its subfolder. The displayed text replaces the bad byte
        // with U+FFFD.
        QCOMPARE(h.list()->topLevelItemCount(), 2);
        QCOMPARE(h.list()->topLevelItem(0)->text(0),
                 QString::fromStdString(h.dir.str() + "/pick") + QChar(0xFFFD) + QLatin1Char('/'));
        // itemText counts from one: with two rows, index 2 is the subfolder. Its stored text keeps
        // the raw bytes, which is what the run later opens.
        QCOMPARE(h.form->folderList().itemText(2), pick + "/sub\xFE/");

        h.click("PushButton1");
        QCOMPARE(h.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(h.dialogs.shown[0].text, std::string("Done."));
        const auto book = test::ReadXlsx(h.output);
        const auto& cells = book.sheets.at(0).cells;
        QCOMPARE(book.sheets[0].maxRow, 2);
        std::map<std::string, std::string> sizes;
        for (int row = 1; row <= 2; ++row) {
            const auto r = std::to_string(row);
            sizes[cells.at("B" + r).value] = cells.at("C" + r).value;
        }
        // The byte in the file name turns into the UTF-8 form of U+FFFD in the workbook, while the
        // size still comes from the real file.
        QCOMPARE(sizes, (std::map<std::string, std::string>{{"five.txt", "5"},
                                                            {"seven\xEF\xBF\xBD.txt", "7"}}));
    }
};

// LC_ALL is set before QApplication exists, so the C locale Qt sets up on start-up is the
// decimal-comma one the workbook test checks for.
int main(int argc, char** argv) {
    // A decimal-comma locale: the workbook must come out the same.
    qputenv("LC_ALL", "de_DE.UTF-8");
    QApplication app(argc, argv);
#ifdef _WIN32
    // Qt sets no C locale on Windows; a program or plug-in in the process may.
    std::setlocale(LC_ALL, "German_Germany.1252");
#endif
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "form1_test.moc"
