#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "list_command.h"
#include "platform/file_digest.h"
#include "support/list_run.h"
#include "support/temp_dir.h"
#include "support/text_list_reader.h"
#include "support/xlsx_reader.h"

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace quorvane {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
constexpr const char* kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The file the pause appends to, once its reading is about to start.
std::string growing;

// A file appended to while it is read keeps the size its row was made with, gets no
// checksum, and is named as changed, on standard error and in the report.
TEST(ListChecksums, FileChangedWhileReadIsNamedWithoutAChecksum) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    growing = dir.file("L/growing.txt", "abc");
    const std::string list = dir.str() + "/list.xlsx";
    SetDigestPauseForTests([](const std::string& path, std::int64_t read) {
        if (path == growing && read == 0) {
            std::ofstream(path, std::ios::app) << "more";
        }
    });
    const test::ListRun result =
        test::RunList({"-q", "--report", "--columns", "name,size,sha256", "-o", list, top});
    SetDigestPauseForTests(nullptr);
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.err, "quorvane-list: cannot read the contents of \"" + growing +
                              "\": the file changed while it was read\n");
    const auto book = test::ReadXlsx(list);
    ASSERT_EQ(book.sheets.size(), 2u);
    const auto& rows = book.sheets[0].cells;
    EXPECT_EQ(rows.at("A2").value, "growing.txt");
    EXPECT_EQ(rows.at("B2").value, "3");
    EXPECT_EQ(rows.count("C2"), 0u);
    const auto& report = book.sheets[1].cells;
    int named = 0;
    for (int row = 1; row <= book.sheets[1].maxRow; ++row) {
        const std::string n = std::to_string(row);
        if (report.count("A" + n) && report.at("A" + n).value == growing) {
            ++named;
            EXPECT_EQ(report.at("B" + n).value, "reading the file's contents");
            EXPECT_EQ(report.at("C" + n).value, "the file changed while it was read");
        }
    }
    EXPECT_EQ(named, 1);
}

// A pipe, a socket, a device and what the kernel makes up as it is read all get an empty
// checksum without a word, in a folder or named on the command line.
TEST(ListChecksums, WhatIsNoStoredFileGetsAnEmptyChecksumQuietly) {
    test::TempDir dir;
    const std::string top = dir.folder("L");
    dir.file("L/plain.txt", "abc");
    ASSERT_EQ(mkfifo((top + "/pipe").c_str(), 0644), 0);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    (top + "/socket").copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string list = dir.str() + "/list.csv";
    const test::ListRun result = test::RunList({"--columns", "path,sha256", "-o", list, top,
                                                "/dev/null", "/proc/self/pagemap",
                                                // A link of proc's whose target is no path.
                                                "/proc/self/ns/net"});
    close(fd);
    EXPECT_EQ(result.code, 0);
    EXPECT_EQ(result.err, "");
    std::map<std::string, std::string> sums;
    for (const auto& row : test::ReadTextList(list, "csv")) {
        sums[row.at("path").value] = row.at("sha256").value;
    }
    EXPECT_EQ(sums, (std::map<std::string, std::string>{{top + "/plain.txt", kAbc},
                                                        {top + "/pipe", ""},
                                                        {top + "/socket", ""},
                                                        {"/dev/null", ""},
                                                        {"/proc/self/pagemap", ""},
                                                        {"/proc/self/ns/net", ""}}));
}
#endif

}  // namespace
}  // namespace quorvane
