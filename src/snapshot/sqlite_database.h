#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/failure.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace quorvane {

// What SQLite refused, with its message.
class SqliteFailure : public Failure {
  public:
    SqliteFailure(int code, const std::string& description)
        : Failure(errnum::kAutomation, description), code_(code) {}
    // SQLite's primary result code.
    int code() const { return code_; }

  private:
    int code_;
};

// One prepared statement; values are bound, never spliced into the SQL.
class SqliteStatement {
  public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1.
    SqliteStatement& bind(int at, std::int64_t value);
    // `lasting`: the bytes stay as they are until the statement has run, so SQLite need not
    // copy them.
    SqliteStatement& bindText(int at, std::string_view text, bool lasting = false);
    SqliteStatement& bindBlob(int at, std::string_view bytes, bool lasting = false);
    SqliteStatement& bindNull(int at);
    // A column of another statement's current row, as it is stored.
    SqliteStatement& bindValue(int at, sqlite3_value* value);
    template <typename T>
    SqliteStatement& bindOptional(int at, const std::optional<T>& value) {
        return value ? bind(at, static_cast<std::int64_t>(*value)) : bindNull(at);
    }

    // True while there is a row to read. Throws SqliteFailure.
    bool step();
    // Runs it to the end and makes it ready for new values.
    void run();
    void reset();

    bool isNull(int column) const;
    std::int64_t integer(int column) const;
    // Text or bytes, as stored.
    std::string text(int column) const;
    // The column of the current row, valid until the next step.
    sqlite3_value* value(int column) const;

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Sets SQLite up, once, before its first use in the process.
void StartSqlite();

// A database connection, closed on destruction.
class SqliteDatabase {
  public:
    // `flags` as sqlite3_open_v2 takes them; `vfs` the file layer by name, the system's by
    // default. Throws SqliteFailure with the reason.
    SqliteDatabase(const std::string& path, int flags, const char* vfs = nullptr);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    // Runs statements that take no values. Throws SqliteFailure.
    void exec(const std::string& sql);
    // The first column of the first row of a statement that takes no values.
    std::int64_t integer(const std::string& sql);
    SqliteStatement prepare(std::string_view sql) { return SqliteStatement(db_, sql); }
    sqlite3* handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
};

}  // namespace quorvane
