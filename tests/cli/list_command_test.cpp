#include "list_command.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "listing/file_facts.h"
#include "platform/file_url.h"
#include "platform/object_factory.h"
#include "platform/paths.h"
#include "platform/real_file_system.h"
#include "support/fakes.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"
#include "support/xlsx_reader.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

struct Result {
    int code;
    std::string out, err;
};

Result listCommand(const std::vector<std::string>& args, const ObjectFactory* factory = nullptr) {
    std::ostringstream out, err;
    const int code = RunListCommand(args, out, err, false, factory);
    return {code, out.str(), err.str()};
}

std::string dateText(const LocalDateTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    return text;
}

// A folder with files, a subfolder, and a single file elsewhere.
class ListCommand : public ::testing::Test {
  protected:
    ListCommand() {
        root = dir.folder("tree");
        dir.file("tree/a.txt", "0123456789");
        dir.file("tree/b c#%.txt");
        dir.file("tree/.hidden", "abc");
        dir.file("tree/~skip.tmp");
        dir.file("tree/sub/deep.txt");
        single = dir.file("other/~single.txt", "xy");
        output = dir.str() + "/list.xlsx";
        for (const auto& name : GetFolderFiles(root, "*.*")) {
            if (name[0] != '~') {
                files.push_back(name);
            }
        }
    }

    test::TempDir dir;
    std::string root, single, output;
    std::vector<std::string> files;  // of root, in listing order, without "~" names
};

TEST_F(ListCommand, WritesEachLayoutToTheOutputFile) {
    for (int layout = 1; layout <= 4; ++layout) {
        SCOPED_TRACE(layout);
        const auto result = listCommand({"--layout", std::to_string(layout), "--no-subfolders",
                                         "--output", output, root, single});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(result.out, "Done.\n");
        EXPECT_EQ(result.err, "");

        const auto book = test::ReadXlsx(output);
        ASSERT_EQ(book.sheets.size(), 1u);
        const auto& cells = book.sheets[0].cells;
        std::vector<std::string> paths;
        for (const auto& name : files) {
            paths.push_back(root + kSeparator + name);
        }
        paths.push_back(single);
        ASSERT_EQ(book.sheets[0].maxRow, static_cast<int>(paths.size()));
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const std::string row = std::to_string(i + 1);
            const std::string& path = paths[i];
            SCOPED_TRACE(path);
            switch (layout) {
                case 1:
                case 3:
                    EXPECT_EQ(cells.at("A" + row).value, path);
                    EXPECT_EQ(cells.at("A" + row).link, layout == 3 ? FileUrl(path) : "");
                    EXPECT_FALSE(cells.count("B" + row));
                    break;
                case 2:
                case 4:
                    EXPECT_EQ(cells.at("A" + row).value,
                              FolderPart(path).substr(0, FolderPart(path).size() - 1));
                    EXPECT_EQ(cells.at("B" + row).value, FileNamePart(path));
                    if (layout == 4) {
                        EXPECT_EQ(cells.at("C" + row).type, "n");
                        EXPECT_EQ(cells.at("C" + row).value, std::to_string(FileSize2(path)));
                        EXPECT_EQ(cells.at("D" + row).type, "d");
                        EXPECT_EQ(cells.at("D" + row).value, dateText(FileModifiedTime(path)));
                    } else {
                        EXPECT_FALSE(cells.count("C" + row));
                    }
                    break;
            }
        }
    }
}

TEST_F(ListCommand, BadUsageExitsWithTwoAndWritesNothing) {
    const std::string missing = dir.str() + "/missing";
    const std::string badOutput = dir.str() + "/no such folder/list.xlsx";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--layout", "5", "--output", output, root}, "--layout must be 1, 2, 3 or 4"},
        {{"--layout=0", "--output", output, root}, "--layout must be 1, 2, 3 or 4"},
        {{"--layout", "x", "--output", output, root}, "--layout must be 1, 2, 3 or 4"},
        {{"--output", output, root, "--layout"}, "--layout needs a value"},
        {{"--output", output}, "no PATH given"},
        {{"--output", output, root, missing}, "no such file or folder: " + missing},
        {{"--output", badOutput, root}, "cannot create output file " + badOutput},
        {{"--output", root, root}, "cannot create output file " + root},
        {{"--frobnicate", "--output", output, root}, "unknown option --frobnicate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const auto result = listCommand(c.args);
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err, StartsWith("quorvane-list: " + c.message));
        const std::string secondLine = result.err.substr(result.err.find('\n') + 1);
        EXPECT_THAT(secondLine, StartsWith("Usage: quorvane-list"));
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(fs::exists(badOutput));
    }
    // An output file that exists already is left as it was.
    std::ofstream(output) << "keep";
    EXPECT_EQ(listCommand({"--layout", "9", "--output", output, root}).code, 2);
    std::ifstream in(output);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
}

TEST_F(ListCommand, ErrorReportGivesExitCodeOne) {
    test::SpreadsheetLog log;
    ObjectFactory factory;
    factory.registerSpreadsheet(kSpreadsheetClass, [&] {
        return std::make_unique<test::FakeSpreadsheet>(
            log, 1048576, [](const std::string& call) { return call == "setCell 1 1"; });
    });
    const auto result = listCommand({"--no-subfolders", root}, &factory);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "Done.\n");
    EXPECT_EQ(result.err,
              "Refused: setCell 1 1\n"
              "in Quorvane2021/08/31.Form1.PushButton1_Click at line 200\n"
              "\n"
              "Please email screenshot of this message to support@tellwyn.example\n");
    EXPECT_EQ(log.cells.size(), files.size() - 1);
    EXPECT_TRUE(log.visible);

    // On a terminal the report starts on a line of its own, not after the progress bar.
    std::ostringstream out, err;
    EXPECT_EQ(RunListCommand({"--no-subfolders", root}, out, err, true, &factory), 1);
    EXPECT_THAT(err.str(), HasSubstr("\r\033[KRefused: setCell 1 1\n"));
    EXPECT_THAT(err.str(), HasSubstr("% Processing: " + root));

    // The same run through a working spreadsheet ends with 0.
    ObjectFactory working;
    working.registerSpreadsheet(kSpreadsheetClass,
                                [&] { return std::make_unique<test::FakeSpreadsheet>(log); });
    EXPECT_EQ(listCommand({"--no-subfolders", "--quiet", root}, &working).code, 0);
}

TEST_F(ListCommand, FolderThatCannotBeReadIsNamedAndGivesExitCodeOne) {
    const std::string locked = dir.folder("locked");
    dir.file("locked/secret.txt");
    // Everyone may pass through and read the rest; nobody may read the locked folder.
    using fs::perms;
    const perms pass = perms::owner_exec | perms::group_exec | perms::others_exec;
    const perms read = perms::owner_read | perms::group_read | perms::others_read;
    for (const auto& folder : {dir.str(), root, dir.str() + "/tree/sub"}) {
        fs::permissions(folder, pass | read | perms::owner_write);
    }
    fs::permissions(locked, pass | perms::owner_write);

    test::SpreadsheetLog log;
    ObjectFactory factory;
    factory.registerSpreadsheet(kSpreadsheetClass,
                                [&] { return std::make_unique<test::FakeSpreadsheet>(log); });
    factory.registerFileSystem(kFileSystemClass, [] { return std::make_unique<RealFileSystem>(); });
    Result alone, mixed;
    {
        test::Unprivileged unprivileged;
        alone = listCommand({"--quiet", locked}, &factory);
        mixed = listCommand({"--quiet", locked, root}, &factory);
    }
    EXPECT_EQ(alone.code, 1);
    EXPECT_EQ(alone.err, "quorvane-list: cannot read folder " + locked + "\n");
    EXPECT_EQ(mixed.code, 1);
    EXPECT_EQ(mixed.err, alone.err);
    EXPECT_EQ(log.created, 1);  // only the run that had something to list
    EXPECT_TRUE(log.visible);
}

TEST_F(ListCommand, HelpAndVersion) {
    for (const char* help : {"--help", "-h"}) {
        const auto result = listCommand({"--layout", "9", help});
        EXPECT_EQ(result.code, 0);
        EXPECT_THAT(result.out, StartsWith("Usage: quorvane-list [--layout N] [--output FILE.xlsx]"
                                           " [--no-subfolders] [--quiet] PATH...\n"));
        EXPECT_THAT(result.out, HasSubstr("--no-subfolders"));
        EXPECT_EQ(result.err, "");
    }
    // An option's value is never an option of its own.
    test::SpreadsheetLog log;
    ObjectFactory factory;
    factory.registerSpreadsheet(kSpreadsheetClass,
                                [&] { return std::make_unique<test::FakeSpreadsheet>(log); });
    const auto named =
        listCommand({"--no-subfolders", "--output", dir.str() + "/-h", root}, &factory);
    EXPECT_EQ(named.code, 0);
    EXPECT_EQ(named.out, "Done.\n");

    const auto version = listCommand({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(version.out, std::string("quorvane-list ") + QUORVANE_VERSION + "\n");
}

TEST_F(ListCommand, ProgramRunsFromTheCommandLine) {
    const std::string program = QUORVANE_BINARY_DIR "/quorvane-list";
    auto result = test::RunCommand(
        {program, "--layout", "2", "--quiet", "--output", output, root + kSeparator});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    EXPECT_EQ(result.out, "");
    const auto book = test::ReadXlsx(output);
    std::vector<std::string> names;
    for (const auto& [ref, cell] : book.sheets.at(0).cells) {
        if (ref[0] == 'B') {
            names.push_back(cell.value);
        }
    }
    // The folder below is listed as well.
    std::vector<std::string> expected = files;
    expected.push_back("deep.txt");
    EXPECT_THAT(names, ::testing::UnorderedElementsAreArray(expected));

    result = test::RunCommand({program});
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_THAT(result.out, StartsWith("quorvane-list: no PATH given\n"));
}

TEST(ListCommandLayout4, SizesAndLocalTimesAsTheyAre) {
    // Sizes from the file's metadata, also past 4 GiB (a sparse file takes no room), and
    // times in the local time of a zone far from UTC.
    test::TempDir dir;
    const std::string folder = dir.folder("sizes");
    const std::vector<std::pair<std::string, std::int64_t>> files = {
        {"empty.txt", 0}, {"thousand.bin", 1000}, {"huge.bin", (5LL << 30) + 7}};
    for (const auto& [name, size] : files) {
        const std::string path = dir.file("sizes/" + name);
        ASSERT_EQ(truncate(path.c_str(), size), 0);
        // 2021-08-31 10:00:00 UTC, which is 2021-09-01 00:00:00 at UTC+14.
        const timespec times[2] = {{1630404000, 0}, {1630404000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    const std::string output = dir.str() + "/sizes.xlsx";
    const auto result = test::RunCommand({QUORVANE_BINARY_DIR "/quorvane-list", "--layout", "4",
                                          "--quiet", "--output", output, folder},
                                         {"TZ=Pacific/Kiritimati"});
    ASSERT_EQ(result.exitCode, 0) << result.out;
    const auto book = test::ReadXlsx(output);
    const auto& cells = book.sheets.at(0).cells;
    std::map<std::string, std::pair<std::string, std::string>> read;  // name -> size, time
    for (int row = 1; row <= 3; ++row) {
        const std::string r = std::to_string(row);
        EXPECT_EQ(cells.at("A" + r).value, folder);
        EXPECT_EQ(cells.at("C" + r).type, "n");
        EXPECT_EQ(cells.at("D" + r).type, "d");
        read[cells.at("B" + r).value] = {cells.at("C" + r).value, cells.at("D" + r).value};
    }
    for (const auto& [name, size] : files) {
        EXPECT_EQ(read[name],
                  std::make_pair(std::to_string(size), std::string("2021-09-01 00:00:00")))
            << name;
    }
}

}  // namespace
}  // namespace quorvane
