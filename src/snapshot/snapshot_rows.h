#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "listing/row_sink.h"

namespace quorvane {

class FolderTotals;
class InsertThread;
class ScratchDatabase;
class SqliteDatabase;
class SqliteStatement;

// The rows of a listing as a snapshot: one SQLite database of every fact a stat gives of
// each file (see docs/SNAPSHOT.md), what the run could not read, and the run itself. SQLite
// opens its database by name: it writes the working file of the list through `openName`, a
// name that leads to that very file whatever becomes of its own; without one (standard
// output) the database is built as a ScratchDatabase and `finish` hands its bytes to `write`.
// `finish` then calls `commit`, which puts the list in place the way any list is.
class SnapshotRows : public RowSink {
  public:
    // `checksums`: the rows carry a SHA-256.
    SnapshotRows(bool checksums, std::function<void(std::string_view)> write,
                 std::function<void()> commit, std::string workingFile = {},
                 std::string openName = {});
    ~SnapshotRows() override;

    void start() override;
    void write(const FileRow& row) override;
    void finish(const RunReport& report) override;
    std::string workingFile() const override { return workingFile_; }

  private:
    // Rows are inserted this many at a time, the rest of a batch one by one.
    static constexpr std::size_t kRowsAtOnce = 16;

    SqliteDatabase& db();
    void insert(const std::vector<FileRow>& rows);
    // Binds `row` to the statement's parameters after the first `first`, and counts it in
    // its folder's totals.
    void bind(SqliteStatement& statement, int first, const FileRow& row);
    void copyOut();
    void closeAll() noexcept;

    bool checksums_;
    std::function<void(std::string_view)> write_;
    std::function<void()> commit_;
    std::string workingFile_;
    std::string openName_;
    std::unique_ptr<SqliteDatabase> direct_;
    std::unique_ptr<ScratchDatabase> scratch_;
    std::unique_ptr<SqliteStatement> insert_;
    std::unique_ptr<SqliteStatement> insertMany_;
    std::unique_ptr<FolderTotals> folders_;
    std::unique_ptr<InsertThread> inserts_;
};

}  // namespace quorvane
