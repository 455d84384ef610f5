// The columns that show more than a stat, each from its own field of the file: owner and
// group, access and birth times, and the mode's special bits. Files of other users and
// times set at will are Linux's here.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "list_command.h"
#include "support/temp_dir.h"
#include "support/text_list_reader.h"

#ifndef _WIN32
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quorvane {
namespace {

#ifndef _WIN32

using Row = std::map<std::string, test::ReadField>;

// The list of `folder` with `columns`, read back by Python's csv module, by name.
std::map<std::string, Row> listed(const test::TempDir& dir, const std::string& folder,
                                  const std::string& columns) {
    const std::string list = dir.str() + "/list.csv";
    std::ostringstream out, err;
    EXPECT_EQ(RunListCommand({"-q", "--columns", "name," + columns, "-o", list, folder}, out, err,
                             false, nullptr),
              0)
        << err.str();
    std::map<std::string, Row> rows;
    for (auto& row : test::ReadTextList(list, "csv")) {
        rows[row.at("name").value] = row;
    }
    return rows;
}

std::string userName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry ? entry->pw_name : std::to_string(uid);
}

std::string groupName(gid_t gid) {
    const group* entry = getgrgid(gid);
    return entry ? entry->gr_name : std::to_string(gid);
}

// Owner and group are looked up each by its own number; a number without a name is shown.
TEST(ListFacts, OwnerAndGroupAreEachTheirOwn) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "giving files to other users needs root";
    }
    // Numbers no user or group here has.
    uid_t uid = 54321;
    while (getpwuid(uid)) {
        ++uid;
    }
    gid_t gid = 54322;
    while (getgrgid(gid)) {
        ++gid;
    }
    test::TempDir dir;
    const std::string folder = dir.folder("L");
    const struct {
        const char* name;
        uid_t uid;
        gid_t gid;
        std::string owner, group;
    } files[] = {
        {"root-nogroup", 0, 65534, userName(0), groupName(65534)},
        {"nobody-root", 65534, 0, userName(65534), groupName(0)},
        {"unnamed", uid, gid, std::to_string(uid), std::to_string(gid)},
        {"unnamed-user", uid, 0, std::to_string(uid), groupName(0)},
    };
    for (const auto& f : files) {
        ASSERT_EQ(::chown(dir.file(std::string("L/") + f.name).c_str(), f.uid, f.gid), 0);
    }
    // Without a column of the stat the details are read by path; with one, by the folder's
    // read, in the same call as the stat.
    for (const char* columns : {"owner,group", "size,owner,group"}) {
        SCOPED_TRACE(columns);
        const auto rows = listed(dir, folder, columns);
        ASSERT_EQ(rows.size(), std::size(files));
        for (const auto& f : files) {
            SCOPED_TRACE(f.name);
            EXPECT_EQ(rows.at(f.name).at("owner").value, f.owner);
            EXPECT_EQ(rows.at(f.name).at("group").value, f.group);
        }
    }
}

// Access, modification and birth times are three fields; each column shows its own.
TEST(ListFacts, AccessedAndCreatedAreNotTheModificationTime) {
    test::TempDir dir;
    const std::string folder = dir.folder("L");
    const std::string path = dir.file("L/f.txt", "x");
    // 2001-09-09T01:46:40Z read, 2004-11-09T11:33:20Z written: both long before its birth.
    const timespec times[2] = {{1000000000, 0}, {1100000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const auto rows = listed(dir, folder, "accessed,modified,created");
    const Row& row = rows.at("f.txt");
    EXPECT_EQ(row.at("accessed").type, "t");
    EXPECT_EQ(row.at("accessed").value, "1000000000");
    EXPECT_EQ(row.at("modified").value, "1100000000");
    struct statx st {};
    ASSERT_EQ(::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &st), 0);
    if ((st.stx_mask & STATX_BTIME) == 0) {
        EXPECT_EQ(row.at("created").type, "");
        GTEST_SKIP() << "the file system here keeps no birth time";
    }
    EXPECT_EQ(row.at("created").type, "t");
    EXPECT_EQ(row.at("created").value, std::to_string(st.stx_btime.tv_sec));
}

// As ls shows them: set-user-ID and set-group-ID in the run places of owner and group,
// sticky in the others', lower case over a run bit and upper case where there is none.
TEST(ListFacts, ModeShowsTheSetIdAndStickyBits) {
    test::TempDir dir;
    const std::string folder = dir.folder("L");
    const std::pair<mode_t, const char*> modes[] = {
        {0644, "-rw-r--r--"},  {04755, "-rwsr-xr-x"}, {02755, "-rwxr-sr-x"},
        {01777, "-rwxrwxrwt"}, {07777, "-rwsrwsrwt"}, {07644, "-rwSr-Sr-T"},
        {04644, "-rwSr--r--"}, {02745, "-rwxr-Sr-x"}, {01776, "-rwxrwxrwT"},
    };
    for (const auto& [mode, text] : modes) {
        const std::string path = dir.file("L/" + std::string(text));
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }
    for (const char* columns : {"mode", "size,mode"}) {
        SCOPED_TRACE(columns);
        const auto rows = listed(dir, folder, columns);
        ASSERT_EQ(rows.size(), std::size(modes));
        for (const auto& [mode, text] : modes) {
            EXPECT_EQ(rows.at(text).at("mode").value, text) << std::oct << mode;
        }
    }
}

#endif

}  // namespace
}  // namespace quorvane
