#pragma once

#include <cstdint>
#include <string>

namespace quorvane {

class SqliteDatabase;

// What marks a database as a snapshot of ours ("QVSN"), and the version of its tables.
inline constexpr std::int32_t kSnapshotApplicationId = 0x5156534e;
// 2 added `folders` (each folder's totals) in place of an index of the files by folder; a
// reader takes both.
inline constexpr std::int32_t kSnapshotSchemaVersion = 2;

// Marks a new database as a snapshot and makes its tables.
void CreateSnapshotTables(SqliteDatabase& db);
// The indexes the comparison reads through, made once the rows are in: sorting once is
// faster than keeping an index in order row by row.
void CreateSnapshotIndexes(SqliteDatabase& db);

// Why the database attached as `schema` ("main", "old", ...) is no snapshot this program can
// read; "" when it is one. Throws SqliteFailure when it cannot be read at all.
std::string SnapshotProblem(SqliteDatabase& db, const std::string& schema);

// Whether the file at `path` is a snapshot of ours, by its header: a list that may be
// replaced.
bool IsSnapshotFile(const std::string& path);

}  // namespace quorvane
