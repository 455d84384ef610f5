/*
 * Defines the layout of a snapshot database and recognizes one. CreateSnapshotTables stamps a new
 * database with the application id and schema version and makes its empty tables, and
 * CreateSnapshotIndexes follows once the rows are loaded. SnapshotProblem reads those stamps back
 * through an attached schema and checks that the run row, and from version 2 the folders table,
 * are there, giving a reason or an empty string. IsSnapshotFile answers the first of those
 * questions from the file's raw header alone, without opening it as a database.
 */
#include "snapshot/snapshot_schema.h"

#include <cstdio>
#include <string_view>

#include "snapshot/sqlite_database.h"

namespace quorvane {

namespace {

// Paths and names are the bytes the system gave (BLOB): a name that is not UTF-8 comes back
// as it was. Times are seconds since 1970-01-01 UTC. See docs/SNAPSHOT.md.
constexpr const char* kTables = R"sql(
CREATE TABLE run (
    command_line TEXT NOT NULL,
    started INTEGER NOT NULL,
    ended INTEGER NOT NULL,
    host TEXT NOT NULL,
    system TEXT NOT NULL,
    version TEXT NOT NULL,
    checksums INTEGER NOT NULL,
    files INTEGER NOT NULL,
    bytes INTEGER NOT NULL
);
CREATE TABLE arguments (
    position INTEGER NOT NULL,
    argument BLOB NOT NULL
);
CREATE TABLE listed (
    path BLOB NOT NULL
);
CREATE TABLE files (
    path BLOB NOT NULL,
    folder BLOB NOT NULL,
    name BLOB NOT NULL,
    ext BLOB NOT NULL,
    kind TEXT,
    size INTEGER,
    modified INTEGER,
    modified_ns INTEGER,
    created INTEGER,
    accessed INTEGER,
    mode INTEGER,
    mode_text TEXT,
    uid INTEGER,
    gid INTEGER,
    owner TEXT,
    group_name TEXT,
    device INTEGER,
    inode INTEGER,
    link_target BLOB,
    sha256 TEXT
);
CREATE TABLE folders (
    folder BLOB PRIMARY KEY,
    files INTEGER NOT NULL,
    bytes INTEGER NOT NULL,
    latest INTEGER
);
CREATE TABLE omissions (
    kind TEXT NOT NULL,
    path BLOB NOT NULL,
    reason TEXT NOT NULL
);
)sql";

constexpr const char* kIndexes = R"sql(
CREATE INDEX files_path ON files(path);
CREATE INDEX omissions_path ON omissions(path);
)sql";

}  // namespace

void CreateSnapshotTables(SqliteDatabase& db) {
    db.exec("PRAGMA application_id = " + std::to_string(kSnapshotApplicationId) +
            "; PRAGMA user_version = " + std::to_string(kSnapshotSchemaVersion) + ";");
    db.exec(kTables);
}

void CreateSnapshotIndexes(SqliteDatabase& db) {
    db.exec(kIndexes);
}

std::string SnapshotProblem(SqliteDatabase& db, const std::string& schema) {
    // `schema` is one of the program's own names, never the user's.
    if (db.integer("PRAGMA " + schema + ".application_id") != kSnapshotApplicationId) {
        return "it is not a snapshot of quorvane-list";
    }
    const std::int64_t version = db.integer("PRAGMA " + schema + ".user_version");
    if (version > kSnapshotSchemaVersion) {
        return "it is a snapshot of a newer version (schema " + std::to_string(version) +
               "; this version reads up to " + std::to_string(kSnapshotSchemaVersion) + ")";
    }
    // A version below 1 means user_version was never set, and the run table must hold exactly one
    // row: both zero rows and several rows fail.
    if (version < 1 || db.integer("SELECT count(*) FROM " + schema + ".run") != 1) {
        return "it is not a whole snapshot: its run is not recorded";
    }
    // Version 1 snapshots have no folders table, so it is only required from version 2 on.
    // Querying the named schema's sqlite_master checks the attached database rather than main.
    if (version >= 2 &&
        db.integer("SELECT count(*) FROM " + schema +
                   ".sqlite_master WHERE type = 'table' AND name = 'folders'") != 1) {
        return "it is not a whole snapshot: it has no folder totals";
    }
    return {};
}

bool IsSnapshotFile(const std::string& path) {
    // The database header: its magic string, then the application id at offset 68.
    unsigned char header[100] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    const std::size_t read = f ? std::fread(header, 1, sizeof header, f) : 0;
    if (f) {
        std::fclose(f);
    }
    // Bytes 68 to 71 hold the id, most significant byte first. On a failed or short read, the
    // zero-filled header gives an id of 0 here, and the read check below rejects the file anyway.
    const std::uint32_t id = (std::uint32_t{header[68]} << 24) | (std::uint32_t{header[69]} << 16) |
                             (std::uint32_t{header[70]} << 8) | header[71];
    return read == sizeof header &&
           std::string_view(reinterpret_cast<char*>(header), 16) ==
               std::string_view("SQLite format 3\0", 16) &&
           id == static_cast<std::uint32_t>(kSnapshotApplicationId);
}

}  // namespace quorvane
