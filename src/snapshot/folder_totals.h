#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

class SqliteDatabase;
class SqliteStatement;

// Each folder's files, bytes and latest modification, added to a table of `db` (folder BLOB
// PRIMARY KEY, files, bytes, latest) as rows go by. A listing gives a folder's files
// together, so a folder is written once it is done; a folder met again (a file given by
// itself, then its folder) adds to what it has.
class FolderTotals {
  public:
    // `table`: one of the program's own names, never the user's.
    FolderTotals(SqliteDatabase& db, const std::string& table);
    ~FolderTotals();
    FolderTotals(const FolderTotals&) = delete;
    FolderTotals& operator=(const FolderTotals&) = delete;

    // A file of `folder`: its size and modification time where they were read.
    void add(std::string_view folder, std::optional<std::int64_t> size,
             std::optional<std::int64_t> modified);
    // Writes the folder still being counted.
    void flush();

  private:
    std::unique_ptr<SqliteStatement> upsert_;
    std::string folder_;
    std::int64_t files_ = 0;
    std::int64_t bytes_ = 0;
    std::optional<std::int64_t> latest_;
};

}  // namespace quorvane
