/*
 * Wraps the SQLite C API in two owning classes that turn every result other than OK into a
 * SqliteFailure. SqliteDatabase opens a connection after StartSqlite has configured the library,
 * and offers exec for scripts, integer for single-value queries and prepare for statements. A
 * SqliteStatement is bound, stepped to read its rows, and reset before it is bound again; run does
 * the stepping and resetting in one call. Each class finalizes or closes its handle on
 * destruction.
 */
#include "snapshot/sqlite_database.h"

#include <sqlite3.h>

namespace quorvane {

namespace {

[[noreturn]] void throwFailure(sqlite3* db, int code) {
    // The & 0xff keeps only the primary result code. With a connection, the message describes its
    // last error; without one, only the code's generic text is available.
    throw SqliteFailure(code & 0xff, db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

}  // namespace

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    const int code =
        sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement_, nullptr);
    if (code != SQLITE_OK) {
        throwFailure(db, code);
    }
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(statement_);
}

SqliteStatement& SqliteStatement::bind(int at, std::int64_t value) {
    if (const int code = sqlite3_bind_int64(statement_, at, value); code != SQLITE_OK) {
        throwFailure(db_, code);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bindText(int at, std::string_view text, bool lasting) {
    if (const int code =
            sqlite3_bind_text64(statement_, at, text.data(), text.size(),
                                lasting ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8);
        code != SQLITE_OK) {
        throwFailure(db_, code);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bindBlob(int at, std::string_view bytes, bool lasting) {
    // An empty blob is still a blob, not NULL.
    static const char kEmpty = 0;
    if (const int code =
            sqlite3_bind_blob64(statement_, at, bytes.empty() ? &kEmpty : bytes.data(),
                                bytes.size(), lasting ? SQLITE_STATIC : SQLITE_TRANSIENT);
        code != SQLITE_OK) {
        throwFailure(db_, code);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int at) {
    if (const int code = sqlite3_bind_null(statement_, at); code != SQLITE_OK) {
        throwFailure(db_, code);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bindValue(int at, sqlite3_value* value) {
    if (const int code = sqlite3_bind_value(statement_, at, value); code != SQLITE_OK) {
        throwFailure(db_, code);
    }
    return *this;
}

bool SqliteStatement::step() {
    const int code = sqlite3_step(statement_);
    if (code == SQLITE_ROW) {
        return true;
    }
    if (code != SQLITE_DONE) {
        // The statement is reset before the throw so it can be stepped again later; its bindings
        // stay in place.
        sqlite3_reset(statement_);
        throwFailure(db_, code);
    }
    return false;
}

void SqliteStatement::run() {
    try {
        while (step()) {
        }
    } catch (...) {
        // Values bound in place may go before the statement is used again.
        reset();
        throw;
    }
    reset();
}

void SqliteStatement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::integer(int column) const {
    return sqlite3_column_int64(statement_, column);
}

std::string SqliteStatement::text(int column) const {
    // Reading the column as a blob gives the stored bytes whatever the column's type, so a path
    // that is not UTF-8 comes back unchanged. A NULL column gives a null pointer and so an empty
    // string.
    const void* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
                 : std::string();
}

sqlite3_value* SqliteStatement::value(int column) const {
    return sqlite3_column_value(statement_, column);
}

void StartSqlite() {
    // The function-local static runs the lambda on the first call only; later calls return at
    // once.
    static const bool started = [] {
        // SQLite counts every allocation under a lock of its own unless told not to before
        // its first use; where something else in the process used it first, it keeps counting.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)started;
}

SqliteDatabase::SqliteDatabase(const std::string& path, int flags, const char* vfs) {
    StartSqlite();
    const int code = sqlite3_open_v2(path.c_str(), &db_, flags, vfs);
    if (code != SQLITE_OK) {
        const std::string reason = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
        // sqlite3_open_v2 may hand back a connection even when it fails. It is closed here because
        // the destructor does not run when the constructor throws.
        sqlite3_close(db_);
        throw SqliteFailure(code & 0xff, reason);
    }
    // With extended codes off, results are primary codes, matching the & 0xff applied elsewhere.
    sqlite3_extended_result_codes(db_, 0);
}

SqliteDatabase::~SqliteDatabase() {
    sqlite3_close_v2(db_);
}

void SqliteDatabase::exec(const std::string& sql) {
    if (const int code = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
        code != SQLITE_OK) {
        throwFailure(db_, code);
    }
}

std::int64_t SqliteDatabase::integer(const std::string& sql) {
    SqliteStatement statement(db_, sql);
    // A query that yields no row gives 0, which SnapshotProblem's checks treat as a wrong id or a
    // zero count.
    return statement.step() ? statement.integer(0) : 0;
}

}  // namespace quorvane
