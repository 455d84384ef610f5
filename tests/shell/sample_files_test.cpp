/*
 * Tests the sample-file feature. The reversible scrambling of text with a key is one part. Another
 * is recording the Samples folder's file paths into the "Snapshot" setting at first start. The
 * third is the command that appends the recorded paths to the folder list and asks whether to open
 * the folder. Recording must come before loading, which reads back and unscrambles the joined
 * record. It appends only paths that are not yet listed and still exist, then asks the question
 * whatever was added. Fakes stand in for the list, dialogs, launcher and event yielding, while
 * real folders and both in-memory and file-backed settings stores are used.
 */
#include "shell/sample_files.h"

#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <memory>

#include "listing/file_facts.h"
#include "listing/object_factory.h"
#include "platform/paths.h"
#include "shell/form1.h"
#include "support/fake_launcher.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "ui/qt/qt_settings_store.h"

using namespace quorvane;

namespace {

// The Yes/No question the sample command always asks, compared word for word.
const std::string kQuestion =
    "Would you like this software to open the folder where these sample files are stored (so "
    "that you can view them before working with them)?";

// How the store should hold scrambled bytes: one character per byte, with that byte's code.
std::string asStored(const std::string& bytes) {
    // Each byte becomes the Latin-1 character with the same code and is then encoded as UTF-8, so
    // every byte from 128 up is stored as two bytes.
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
}

// Each helper uses a throwaway event pump, since only the text matters here.
std::string scramble(const std::string& text) {
    test::FakeEvents events;
    return ScrambleText(text, kSampleKey, events);
}

std::string unscramble(const std::string& text) {
    test::FakeEvents events;
    return UnscrambleText(text, kSampleKey, events);
}

// A program folder with three sample files; `paths` in the order the folder yields them.
struct ProgramFolder {
    // Owns the temporary tree, so the folder and its files vanish with the object.
    test::TempDir dir;
    std::string program;
    std::vector<std::string> paths;

    explicit ProgramFolder(const std::string& name = "program") {
        program = dir.folder(name);
        for (const char* file : {"Notes.txt", "Table.csv", "Picture.png"}) {
            dir.file(name + "/Samples/" + file, "x");
        }
        // A subfolder inside Samples must not be recorded, so the expected paths hold only the
        // three files.
        dir.folder(name + "/Samples/Sub");  // folders are not samples
        const std::string samples = program + kSeparator + "Samples";
        // Expected paths are taken in the order GetFolderFiles returns them, not sorted, because
        // the record is built in that order.
        for (const std::string& file : GetFolderFiles(samples, "*.*")) {
            paths.push_back(samples + kSeparator + file);
        }
    }
};

// The sample command with a scripted answer.
struct Command {
    test::FakeFolderList list;
    test::FakeDialogs dialogs;
    test::FakeDesktopLauncher launcher;
    test::FakeEvents events;

    // Each call queues one answer for the question and then runs the command. The default No keeps
    // the launcher untouched.
    void load(SettingsStore& settings, const std::string& program, int answer = mb::kNo) {
        dialogs.answers.push_back(answer);
        LoadSampleFiles(list, settings, dialogs, launcher, program, events);
    }
};

}  // namespace

// kNotRecorded leaves "Snapshot" absent; the other two record from a program folder whose Samples
// folder is missing or empty.
enum SamplesCase { kNotRecorded, kNoFolder, kEmptyFolder };

class SampleFilesTest : public QObject {
    Q_OBJECT

  private slots:
    // Byte 0 is excluded from the input. The output must never contain NUL, since the record is
    // stored as text.
    void scrambleRoundTripsEveryByte() {
        const std::string key = kSampleKey;
        for (int b = 1; b <= 255; ++b) {
            // Long enough to meet every key letter once, and one more.
            const std::string text(key.size() + 1, static_cast<char>(b));
            // Scrambling keeps the length: one output byte per input byte.
            const std::string scrambled = scramble(text);
            QCOMPARE(scrambled.size(), text.size());
            QVERIFY2(scrambled.find('\0') == std::string::npos, qPrintable(QString::number(b)));
            QVERIFY2(unscramble(scrambled) == text, qPrintable(QString::number(b)));
        }
        // Far beyond a 16-bit length, still whole.
        std::string longText;
        // The text cycles through bytes 1 to 255 and is 40000 bytes long, to catch a length kept
        // in a 16-bit signed type.
        for (int i = 0; i < 40000; ++i) {
            longText += static_cast<char>(1 + i % 255);
        }
        QVERIFY(unscramble(scramble(longText)) == longText);
    }

    void scrambleYieldsOncePerByte() {
        test::FakeEvents events;
        const std::string scrambled = ScrambleText("/srv/é.txt", kSampleKey, events);
        // "é" is two bytes in UTF-8, so the 10-character path is 11 bytes and gives 11 yields; the
        // counter is shared, so unscrambling brings it to 22.
        QCOMPARE(events.yields, 11);
        UnscrambleText(scrambled, kSampleKey, events);
        QCOMPARE(events.yields, 22);
    }

    void scrambleKnownTexts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("scrambled");
        // "/srv/é.txt" is 47 115 114 118 47 195 169 46 116 120 116 in UTF-8; adding the key
        // "marigold" (109 97 114 105 103 111 108 100, then again from 109) gives
        // 156 212 228 223 150 306-255=51 277-255=22 146 225 217 230.
        QTest::newRow("short path") << QByteArray("/srv/\xc3\xa9.txt")
                                    << QByteArray("\x9c\xd4\xe4\xdf\x96\x33\x16\x92\xe1\xd9\xe6");
        // 147 + "m" (109) is 256, which wraps to 1, not 0.
        QTest::newRow("sum 256") << QByteArray("\x93") << QByteArray("\x01");
        QTest::newRow("sum 255 stays") << QByteArray("\x92") << QByteArray("\xff");
        // Empty input scrambles to empty output and back.
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void scrambleKnownTexts() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, scrambled);
        QCOMPARE(QByteArray::fromStdString(scramble(text.toStdString())), scrambled);
        QCOMPARE(QByteArray::fromStdString(unscramble(scrambled.toStdString())), text);
    }

    // The record is the three paths joined with "|", scrambled, then stored one character per
    // byte.
    void firstStartRecordsAndButtonAppendsInOrder() {
        ProgramFolder folder;
        QCOMPARE(folder.paths.size(), std::size_t{3});
        test::MemorySettings settings;
        test::FakeEvents events;
        RecordSampleFiles(settings, folder.program, events);
        const std::string joined = folder.paths[0] + "|" + folder.paths[1] + "|" + folder.paths[2];
        QCOMPARE(settings.values.at("Snapshot"), asStored(scramble(joined)));

        Command command;
        command.list.items = {"/elsewhere/"};
        // Recorded paths are appended after what the list already holds, and the question is asked
        // with Yes/No buttons and no title.
        command.load(settings, folder.program);
        std::vector<std::string> expected = {"/elsewhere/"};
        expected.insert(expected.end(), folder.paths.begin(), folder.paths.end());
        QCOMPARE(command.list.items, expected);
        QCOMPARE(command.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(command.dialogs.shown[0].text, kQuestion);
        QCOMPARE(command.dialogs.shown[0].style, mb::kYesNo);
        QCOMPARE(command.dialogs.shown[0].title, std::string());

        // Everything is listed already: nothing added, but the question still comes.
        command.load(settings, folder.program);
        QCOMPARE(command.list.items, expected);
        QCOMPARE(command.dialogs.shown.size(), std::size_t{2});

        // A removed row comes back at the end.
        command.list.removeAt(2);
        command.load(settings, folder.program);
        QCOMPARE(command.list.items, (std::vector<std::string>{"/elsewhere/", folder.paths[1],
                                                               folder.paths[2], folder.paths[0]}));
        // Every answer so far was No, so no folder was opened.
        QVERIFY(command.launcher.folders.empty());
    }

    // Names with a bar, a trailing bar, a double bar or a byte that is not UTF-8 must all record
    // and load back as whole paths.
    void pathsAreRecordedAndLoadedAsTheyAre() {
#ifdef _WIN32
        QSKIP("Windows names hold neither \"|\" nor bytes that are not UTF-8");
#endif
        ProgramFolder folder;
        for (const char* name : {"pipe|name.txt", "end|", "||twice", "\xFF.bin"}) {
            folder.dir.file(std::string("program/Samples/") + name, "x");
        }
        const std::string samples = folder.program + kSeparator + "Samples";
        std::vector<std::string> expected;
        for (const std::string& file : GetFolderFiles(samples, "*.*")) {
            expected.push_back(samples + kSeparator + file);
        }
        test::MemorySettings settings;
        test::FakeEvents events;
        RecordSampleFiles(settings, folder.program, events);
        Command command;
        command.load(settings, folder.program);
        QCOMPARE(command.list.items, expected);

        // A record in the earlier form, joined with single bars, reads as it always did.
        settings.values["Snapshot"] =
            asStored(scramble(folder.paths[0] + "|" + samples + "/pipe|name.txt"));
        Command old;
        old.load(settings, folder.program);
        QCOMPARE(old.list.items, (std::vector<std::string>{folder.paths[0]}));
    }

    // Loading uses the recorded list but skips files that no longer exist, so the deleted second
    // sample is left out. Later.txt, added after recording, is not picked up.
    void buttonAppendsTheRecordNotTheFolder() {
        ProgramFolder folder;
        test::MemorySettings settings;
        test::FakeEvents events;
        RecordSampleFiles(settings, folder.program, events);
        std::filesystem::remove(folder.paths[1]);
        folder.dir.file("program/Samples/Later.txt");  // not in the record

        // Differs from a recorded path only in letter case: not the same item.
        const std::string first = FileNamePart(folder.paths[0]);
        Command command;
        // The listed item is the first sample's path with its file name upper-cased. Because
        // matching is by exact text, the real path is still appended after it.
        command.list.items = {folder.program + kSeparator + "Samples" + kSeparator +
                              QString::fromStdString(first).toUpper().toStdString()};
        command.load(settings, folder.program);
        QCOMPARE(command.list.items.size(), std::size_t{3});
        QCOMPARE(command.list.items[1], folder.paths[0]);
        QCOMPARE(command.list.items[2], folder.paths[2]);
        QCOMPARE(command.dialogs.shown.size(), std::size_t{1});
    }

    void nothingRecordedAddsNothingAndStillAsks_data() {
        QTest::addColumn<int>("samples");
        QTest::newRow("absent Snapshot") << int(kNotRecorded);
        QTest::newRow("missing Samples folder") << int(kNoFolder);
        QTest::newRow("empty Samples folder") << int(kEmptyFolder);
    }
    // In all three cases the record is absent or an empty string, so nothing is appended; the
    // question still comes, and Yes still opens the folder.
    void nothingRecordedAddsNothingAndStillAsks() {
        QFETCH(int, samples);
        test::TempDir dir;
        const std::string program = dir.folder("program");
        test::MemorySettings settings;
        if (samples == kEmptyFolder) {
            dir.folder("program/Samples");
        }
        if (samples != kNotRecorded) {
            test::FakeEvents events;
            RecordSampleFiles(settings, program, events);
            QCOMPARE(settings.values.at("Snapshot"), std::string());
        }
        Command command;
        command.list.items = {"/a/"};
        command.load(settings, program, mb::kYes);
        QCOMPARE(command.list.items, std::vector<std::string>{"/a/"});
        QCOMPARE(command.dialogs.shown.size(), std::size_t{1});
        QCOMPARE(command.launcher.folders.size(), std::size_t{1});
    }

    void yesOpensTheSamplesFolderNoDoesNothing() {
        ProgramFolder folder;
        test::MemorySettings settings;
        test::FakeEvents events;
        RecordSampleFiles(settings, folder.program, events);
        // A copy of every stored value, so the No case can show that loading changes no setting.
        const auto before = settings.values;

        Command no;
        no.load(settings, folder.program, mb::kNo);
        QVERIFY(no.launcher.folders.empty());
        QVERIFY(no.launcher.urls.empty());
        QCOMPARE(no.list.items, folder.paths);
        QVERIFY(settings.values == before);

        Command yes;
        yes.load(settings, folder.program, mb::kYes);
        const std::string samples = folder.program + kSeparator + "Samples" + kSeparator;
        // Yes opens the Samples folder itself, with a trailing separator, once.
        QCOMPARE(yes.launcher.folders, std::vector<std::string>{samples});
        QCOMPARE(yes.list.items, folder.paths);
    }

    void snapshotSurvivesARealSettingsFile() {
        // A folder name with a non-ASCII character checks that the path survives writing to and
        // reading from a real settings file.
        ProgramFolder folder("programé");
        const QString ini = QString::fromStdString(folder.dir.str() + "/settings.ini");
        {
            QtSettingsStore settings(ini);
            test::FakeEvents events;
            RecordSampleFiles(settings, folder.program, events);
        }
        QtSettingsStore reopened(ini);
        Command command;
        command.load(reopened, folder.program);
        QCOMPARE(command.list.items, folder.paths);

        // Every code a scrambled byte can take comes back unchanged.
        std::string every;
        for (int b = 1; b <= 255; ++b) {
            every += static_cast<char>(b);
        }
        // Stores every byte code 1 to 255 in stored form and reads it back through a fresh store
        // on the same file.
        reopened.saveSetting("Every", asStored(every));
        QCOMPARE(QtSettingsStore(ini).getSetting("Every", ""), asStored(every));
    }

    void windowRecordsAtStartAndButtonAppends() {
        ProgramFolder folder;
        test::MemorySettings settings;
        test::FakeDialogs dialogs;
        test::FakeDesktopLauncher launcher;
        test::FakeEvents events;
        test::SpreadsheetLog log;
        ObjectFactory factory;
        // A fake spreadsheet is registered so Form_Load succeeds without a real workbook, and the
        // test can focus on the sample record.
        factory.registerSpreadsheet(
            kSpreadsheetClass, [&log] { return std::make_unique<test::FakeSpreadsheet>(log); });
        Form1 form(Form1Services{settings, dialogs, launcher, factory, events, folder.program,
                                 [](int) {}, [] { return 50; }});
        // Form_Load records the samples when no record exists, giving the same stored value as a
        // direct RecordSampleFiles call.
        QVERIFY(form.Form_Load());
        const std::string joined = folder.paths[0] + "|" + folder.paths[1] + "|" + folder.paths[2];
        QCOMPARE(settings.values.at("Snapshot"), asStored(scramble(joined)));

        dialogs.answers.push_back(mb::kNo);
        // PushButton2 runs the sample command; with No queued, the three paths are appended and
        // only the question is shown.
        form.findChild<QPushButton*>(QStringLiteral("PushButton2"))->click();
        auto* list = form.findChild<QTreeWidget*>(QStringLiteral("ListView1"));
        QCOMPARE(list->topLevelItemCount(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(list->topLevelItem(i)->text(0).toStdString(), folder.paths[i]);
        }
        QCOMPARE(dialogs.shown.size(), std::size_t{1});  // the question, no error report
        QCOMPARE(dialogs.shown[0].text, kQuestion);

        // Yes, with nothing to show the folder: the window says so.
        launcher.folderFailure = "The folder could not be opened (no file manager).";
        dialogs.answers.push_back(mb::kYes);
        form.findChild<QPushButton*>(QStringLiteral("PushButton2"))->click();
        QCOMPARE(dialogs.shown.size(), std::size_t{3});
        QCOMPARE(dialogs.shown[1].text, kQuestion);
        QVERIFY2(dialogs.shown[2].text.starts_with(launcher.folderFailure),
                 dialogs.shown[2].text.c_str());
    }
};

QTEST_MAIN(SampleFilesTest)
#include "sample_files_test.moc"
