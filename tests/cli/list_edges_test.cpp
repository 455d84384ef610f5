// The edges users run into: limits met exactly, dates that exist only in some years, names
// a reader splits or mangles, extensions in capitals, and the mode a list is saved with.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "list_command.h"
#include "platform/paths.h"
#include "support/list_run.h"
#include "support/portable.h"
#include "support/temp_dir.h"
#include "support/text_list_reader.h"
#include "support/xlsx_reader.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using ::testing::StartsWith;

// The names a CSV list of one path column holds, below `top`.
std::set<std::string> namesListed(const std::string& csv, const std::string& top) {
    std::set<std::string> names;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        names.insert(line.substr(top.size() + 1));
    }
    return names;
}

struct FilterCase {
    std::vector<std::string> args;
    std::set<std::string> listed;
};

void expectListed(const std::string& top, const std::vector<FilterCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> args = {"-q", "-o", "-", "--format", "csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(top);
        const auto result = test::RunList(args);
        EXPECT_EQ(result.code, 0) << result.err;
        EXPECT_EQ(namesListed(result.out, top), c.listed);
    }
}

// "[^...]" is the set's complement, as "[!...]" is; a "^" later in the set is one of it.
TEST(ListEdges, CaretOpeningASetNegatesIt) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    for (const char* name : {"a.txt", "b.txt", "c.txt", "^d.txt"}) {
        dir.file(std::string("L/") + name);
    }
    expectListed(top, {
                          {{"--include", "[^ab]*"}, {"c.txt", "^d.txt"}},
                          {{"--include", "[!ab]*"}, {"c.txt", "^d.txt"}},
                          {{"--exclude", "[^ab]*"}, {"a.txt", "b.txt"}},
                          {{"--include", "[a^]*"}, {"a.txt", "^d.txt"}},
                      });
}

// A local time as seconds since 1970, as the C library reads it.
std::int64_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

void setModified(const std::string& path, std::chrono::milliseconds sinceEpoch) {
    fs::last_write_time(toFsPath(path),
                        std::chrono::file_clock::from_sys(
                            std::chrono::sys_time<std::chrono::milliseconds>{sinceEpoch}));
}

// "--newer T" is "at T or later", "--older T" is "before T"; a file's time counts in whole
// seconds, so one modified half a second after T is at T: listed by "--older T+1", and by
// "--newer T" but not "--newer T+1".
TEST(ListEdges, FileModifiedAtTheLimitIsNewerAndNotOlder) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    const std::int64_t t = localSeconds(2024, 5, 10, 12, 0, 0);
    const std::pair<const char*, std::int64_t> files[] = {{"before", t * 1000 - 1000},
                                                          {"at", t * 1000},
                                                          {"half", t * 1000 + 500},
                                                          {"after", t * 1000 + 1000}};
    for (const auto& [name, ms] : files) {
        setModified(dir.file(std::string("L/") + name), std::chrono::milliseconds{ms});
    }
    const std::string at = "2024-05-10T12:00:00";
    const std::string next = "2024-05-10T12:00:01";
    expectListed(top, {
                          {{"--newer", at}, {"at", "half", "after"}},
                          {{"--older", at}, {"before"}},
                          {{"--newer", next}, {"after"}},
                          {{"--older", next}, {"before", "at", "half"}},
                          {{"--newer", at, "--older", next}, {"at", "half"}},
                          {{"--newer", "2024-05-10T11:59:59", "--older", at}, {"before"}},
                      });
}

// Both size limits take a file of exactly their size, and nothing a byte beyond.
TEST(ListEdges, SizeLimitsTakeTheirOwnSize) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    for (const int size : {1023, 1024, 1025}) {
        dir.file("L/" + std::to_string(size), std::string(static_cast<std::size_t>(size), 'x'));
    }
    expectListed(top, {
                          {{"--min-size", "1024"}, {"1024", "1025"}},
                          {{"--min-size", "1K"}, {"1024", "1025"}},
                          {{"--max-size", "1024"}, {"1023", "1024"}},
                          {{"--max-size", "1k"}, {"1023", "1024"}},
                          {{"--min-size", "1024", "--max-size", "1024"}, {"1024"}},
                          {{"--min-size", "1023", "--max-size", "1025"}, {"1023", "1024", "1025"}},
                          {{"--min-size", "1025"}, {"1025"}},
                          {{"--max-size", "1023"}, {"1023"}},
                      });
}

// 29 February exists in years divisible by 4, except centuries, except those divisible by
// 400.
TEST(ListEdges, LeapDaysOfTheGregorianCalendar) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    dir.file("L/a");
    for (const std::string date :
         {"2000-02-29", "2024-02-29", "2000-02-29T23:59:59", "1900-03-01", "2100-02-28"}) {
        SCOPED_TRACE(date);
        for (const std::string option : {"--newer", "--older"}) {
            const auto result =
                test::RunList({"-q", "-o", "-", "--format", "csv", option, date, top});
            EXPECT_EQ(result.code, 0) << result.err;
        }
    }
    for (const std::string date :
         {"1900-02-29", "2100-02-29", "2023-02-29", "1900-02-29T12:00:00", "2000-02-30"}) {
        SCOPED_TRACE(date);
        const auto result =
            test::RunList({"-q", "-o", "-", "--format", "csv", "--newer", date, top});
        EXPECT_EQ(result.code, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_THAT(result.err,
                    StartsWith("quorvane-list: --newer must be a date, YYYY-MM-DD, or a "
                               "date and time, YYYY-MM-DDThh:mm:ss, not \"" +
                               date + "\""));
    }
}

// The extension picks the format whatever its case.
TEST(ListEdges, ExtensionInCapitalsPicksTheFormat) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    dir.file("L/a.txt");
    const std::pair<const char*, const char*> outputs[] = {
        {"LIST.CSV", "path\r\n"},     {"list.Csv", "path\r\n"}, {"list.JSONL", "{\"path\":"},
        {"LIST.JsonL", "{\"path\":"}, {"X.XLSX", "PK\x03\x04"},
    };
    for (const auto& [name, start] : outputs) {
        SCOPED_TRACE(name);
        const std::string output = dir.str() + "/" + name;
        const auto result = test::RunList({"-q", "-o", output, top});
        ASSERT_EQ(result.code, 0) << result.err;
        EXPECT_THAT(test::FileContent(output), StartsWith(start));
    }
}

#ifndef _WIN32
// Windows names hold no carriage return. A bare one ends a record for a CSV reader unless
// the field is quoted.
TEST(ListEdges, NameWithACarriageReturnIsOneRecord) {
    test::TempDir dir;
    const std::string folder = dir.folder("L");
    const std::vector<std::string> names = {"Icon\r", "a\rb.txt", "plain.txt"};
    for (const auto& name : names) {
        dir.file("L/" + name);
    }
    for (const std::string format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const std::string list = dir.str() + "/list." + format;
        ASSERT_EQ(test::RunList({"-q", "--columns", "name,path,ext", "-o", list, folder}).code, 0);
        const auto rows = test::ReadTextList(list, format);
        std::set<std::string> read;
        for (const auto& row : rows) {
            EXPECT_EQ(row.size(), 3u);
            EXPECT_EQ(row.at("path").value, folder + "/" + row.at("name").value);
            read.insert(row.at("name").value);
        }
        EXPECT_EQ(rows.size(), names.size());
        EXPECT_EQ(read, std::set<std::string>(names.begin(), names.end()));
    }
}
#endif

// Names in scripts beyond ASCII (two-, three- and four-byte UTF-8) are no escapes to undo.
TEST(ListEdges, NonAsciiNamesReadBackUnchanged) {
    QUORVANE_SKIP_WITHOUT_READERS();
    test::TempDir dir;
    const std::string folder = dir.folder("L");
    const std::vector<std::string> names = {"caf\xC3\xA9.txt", "\xE4\xB8\xAD\xE6\x96\x87.txt",
                                            "\xF0\x9F\x98\x80.txt",
                                            "n\xC3\xA4\xE6\x97\xA5\xF0\x9F\x8E\x89"};
    for (const auto& name : names) {
        dir.file("L/" + name, "x");
    }
    for (const std::string format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const std::string list = dir.str() + "/list." + format;
        ASSERT_EQ(test::RunList({"-q", "--columns", "name,ext,path", "-o", list, folder}).code, 0);
        // Read as the bytes they are, not through any escape.
        const std::string raw = test::FileContent(list);
        for (const auto& name : names) {
            EXPECT_NE(raw.find(name), std::string::npos) << name;
        }
        std::set<std::string> read;
        for (const auto& row : test::ReadTextList(list, format)) {
            const std::string& name = row.at("name").value;
            read.insert(name);
            EXPECT_EQ(row.at("path").value, folder + "/" + name);
            EXPECT_EQ(row.at("ext").value, name.find('.') == std::string::npos ? "" : "txt");
        }
        EXPECT_EQ(read, std::set<std::string>(names.begin(), names.end()));
    }
}

#ifndef _WIN32
// A list gets the mode the umask gives a new file, and one that replaces a file keeps that
// file's mode, whatever its format.
TEST(ListEdges, ListTakesTheUmaskOrTheModeItReplaces) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    dir.file("L/a.txt");
    const auto modeOf = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return st.st_mode & 07777;
    };
    for (const std::string format : {"csv", "jsonl", "xlsx"}) {
        SCOPED_TRACE(format);
        const std::string fresh = dir.str() + "/fresh." + format;
        const std::string old = dir.str() + "/old." + format;
        std::ofstream(old) << "old";
        ASSERT_EQ(::chmod(old.c_str(), 0604), 0);
        const mode_t mask = ::umask(027);
        const int freshCode = test::RunList({"-q", "-o", fresh, top}).code;
        const int oldCode = test::RunList({"-q", "-o", old, top}).code;
        ::umask(022);
        const int againCode = test::RunList({"-q", "-o", fresh, top}).code;
        ::umask(mask);
        ASSERT_EQ(freshCode, 0);
        ASSERT_EQ(oldCode, 0);
        ASSERT_EQ(againCode, 0);
        EXPECT_EQ(modeOf(fresh), 0640u);
        EXPECT_EQ(modeOf(old), 0604u);
        EXPECT_THAT(test::FileContent(old), StartsWith(format == "csv"     ? "path\r\n"
                                                       : format == "jsonl" ? "{\""
                                                                           : "PK"));
    }
}
#endif

}  // namespace
}  // namespace quorvane
