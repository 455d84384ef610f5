#pragma once

#include <memory>
#include <string>

namespace quorvane {

class SqliteDatabase;

// Sets a new database up to be written by this connection alone and read only once whole:
// no journal (a run that fails leaves nothing to recover), no waiting for the disk, and one
// transaction from here on.
void BeginWritingAlone(SqliteDatabase& db);

// An SQLite database of the program's own making: SQLite opens it by name and keeps files
// beside it, so it lives in a private folder of the user's (0700), without a journal, in
// one transaction from the start; removed with its folder on destruction, and by a signal.
class ScratchDatabase {
  public:
    // Throws Failure with the reason.
    explicit ScratchDatabase(const std::string& purpose);
    ~ScratchDatabase();
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    SqliteDatabase& db() { return *db_; }
    const std::string& path() const { return path_; }
    // Commits and closes it, leaving the file whole for reading; db() is then gone.
    void close();

  private:
    void remove() noexcept;

    std::string folder_;
    std::string path_;
    std::unique_ptr<SqliteDatabase> db_;
};

}  // namespace quorvane
