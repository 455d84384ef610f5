#include "snapshot/snapshot_comparison.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

#include "snapshot/snapshot_schema.h"
#include "snapshot/sqlite_database.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

constexpr int kFiles = 30000;

// A snapshot of /t holding f00000 ... f29999, one byte each, each its own inode; `sql` then
// changes it. Of the first schema, `version` 1, it has no folder totals.
std::string snapshotOf(const test::TempDir& dir, const std::string& name, const std::string& sql,
                       int version) {
    const std::string path = dir.str() + "/" + name;
    SqliteDatabase db(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    CreateSnapshotTables(db);
    db.exec("BEGIN");
    db.exec(
        "INSERT INTO run VALUES ('quorvane-list /t', 0, 1, 'host', 'Linux', '1', 0, " +
        std::to_string(kFiles) + ", " + std::to_string(kFiles) +
        "); INSERT INTO listed VALUES (CAST('/t' AS BLOB)); "
        "INSERT INTO files (path, folder, name, ext, kind, size, modified, modified_ns, device, "
        "inode) WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kFiles - 1) +
        ") SELECT CAST(printf('/t/f%05d', i) AS BLOB), CAST('/t' AS BLOB), "
        "CAST(printf('f%05d', i) AS BLOB), CAST('' AS BLOB), 'file', 1, 1000, 0, 1, i + 1 "
        "FROM n;");
    db.exec(sql);
    db.exec(version == 1
                ? "DROP TABLE folders; PRAGMA user_version = 1"
                : "INSERT INTO folders SELECT folder, count(*), total(size), max(modified) "
                  "FROM files GROUP BY folder");
    CreateSnapshotIndexes(db);
    db.exec("COMMIT");
    return path;
}

std::string blob(const std::string& path) {
    return "CAST('" + path + "' AS BLOB)";
}

// A comparison this large reads its paths in two halves at once: the changes on either side
// of the middle path, on it, and at both ends are each found once, in their own kind; folder
// totals from both schemas.
class SnapshotComparisonOf : public ::testing::TestWithParam<int> {};

TEST_P(SnapshotComparisonOf, ChangesAroundTheMiddleFoundOnce) {
    test::TempDir dir;
    const std::string before = snapshotOf(dir, "old.sqlite", "", GetParam());
    const std::string after = snapshotOf(
        dir, "new.sqlite",
        "DELETE FROM files WHERE path IN (" + blob("/t/f14999") + ", " + blob("/t/f15000") +
            "); UPDATE files SET size = 2 WHERE path IN (" + blob("/t/f00000") + ", " +
            blob("/t/f15001") + ", " + blob("/t/f29999") +
            "); INSERT INTO files (path, folder, name, ext, kind, size, modified, modified_ns, "
            "device, inode) VALUES (" +
            blob("/t/f15000a") + ", " + blob("/t") + ", " + blob("f15000a") + ", " + blob("") +
            ", 'file', 1, 1000, 0, 1, 100001), (" + blob("/t/g") + ", " + blob("/t") + ", " +
            blob("g") + ", " + blob("") + ", 'file', 1, 1000, 0, 1, 100002);",
        GetParam());

    SnapshotComparison comparison(before, after);
    std::map<FileChange::Kind, std::vector<std::string>> found;
    for (const auto kind :
         {FileChange::Kind::kAdded, FileChange::Kind::kRemoved, FileChange::Kind::kChanged,
          FileChange::Kind::kMoved, FileChange::Kind::kNotSeen}) {
        comparison.eachChange(kind, [&](const FileChange& change) {
            found[kind].push_back(change.path + (change.facts.empty() ? "" : " " + change.facts));
        });
    }
    EXPECT_EQ(found[FileChange::Kind::kAdded], (std::vector<std::string>{"/t/f15000a", "/t/g"}));
    EXPECT_EQ(found[FileChange::Kind::kRemoved],
              (std::vector<std::string>{"/t/f14999", "/t/f15000"}));
    EXPECT_EQ(found[FileChange::Kind::kChanged],
              (std::vector<std::string>{"/t/f00000 size", "/t/f15001 size", "/t/f29999 size"}));
    EXPECT_TRUE(found[FileChange::Kind::kMoved].empty());
    EXPECT_TRUE(found[FileChange::Kind::kNotSeen].empty());

    // Every folder once, with its totals from both runs.
    int folders = 0;
    comparison.eachFolder([&](const FolderChange& folder) {
        ++folders;
        EXPECT_EQ(folder.folder, "/t");
        EXPECT_EQ(folder.oldFiles, kFiles);
        EXPECT_EQ(folder.newFiles, kFiles);
        EXPECT_EQ(folder.oldBytes, kFiles);
        EXPECT_EQ(folder.newBytes, kFiles + 3);
    });
    EXPECT_EQ(folders, 1);
}

INSTANTIATE_TEST_SUITE_P(Schemas, SnapshotComparisonOf, ::testing::Values(1, 2));

// A snapshot of the second schema without its folder totals is named, not half compared.
TEST(SnapshotComparison, FolderTotalsMissingIsNamed) {
    test::TempDir dir;
    const std::string whole = snapshotOf(dir, "whole.sqlite", "", 2);
    const std::string cut = snapshotOf(dir, "cut.sqlite", "", 2);
    SqliteDatabase(cut, SQLITE_OPEN_READWRITE).exec("DROP TABLE folders");
    for (const bool cutIsNew : {false, true}) {
        try {
            SnapshotComparison(cutIsNew ? whole : cut, cutIsNew ? cut : whole);
            ADD_FAILURE() << "compared";
        } catch (const SnapshotUnreadable& e) {
            EXPECT_EQ(
                std::string(e.what()),
                "cannot compare " + cut + ": it is not a whole snapshot: it has no folder totals");
        }
    }
}

}  // namespace
}  // namespace quorvane
