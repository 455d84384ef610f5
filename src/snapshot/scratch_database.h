#pragma once

#include <memory>
#include <string>

namespace quorvane {

class SqliteDatabase;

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
