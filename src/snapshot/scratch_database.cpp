/*
 * ScratchDatabase makes a private folder and registers the file for removal before opening it. It
 * opens the file exclusively and starts its single transaction through BeginWritingAlone. close
 * commits and drops the connection but keeps the file. remove, run by the destructor or by a
 * failed constructor, closes the connection and deletes the file and its folder.
 */
#include "snapshot/scratch_database.h"

#include <sqlite3.h>

#include "platform/paths.h"
#include "platform/private_folder.h"
#include "platform/temp_file_registry.h"
#include "snapshot/sqlite_database.h"

namespace quorvane {

void BeginWritingAlone(SqliteDatabase& db) {
    // Pages of 16 KiB: a quarter of the reads and writes of the default, and fewer levels
    // in the indexes sorted at the end.
    db.exec(
        "PRAGMA page_size = 16384; PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; "
        "PRAGMA locking_mode = EXCLUSIVE; PRAGMA temp_store = FILE; "
        "PRAGMA cache_size = -32768; BEGIN;");
}

ScratchDatabase::ScratchDatabase(const std::string& purpose) {
    folder_ = CreatePrivateFolder("quorvane-" + purpose + "-");
    path_ = folder_ + kSeparator + purpose + ".sqlite";
    RegisterTempFile(path_);
    try {
        db_ = std::make_unique<SqliteDatabase>(path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                          SQLITE_OPEN_EXCLUSIVE |
                                                          SQLITE_OPEN_NOMUTEX);
        BeginWritingAlone(*db_);
    } catch (...) {
        // Without this, a failed open would leave the folder and the registration behind, because
        // a constructor that throws runs no destructor.
        remove();
        throw;
    }
}

ScratchDatabase::~ScratchDatabase() {
    remove();
}

void ScratchDatabase::close() {
    // After this, db_ is null, so db() must not be called. The file itself stays until the object
    // is destroyed.
    db_->exec("COMMIT");
    db_.reset();
}

void ScratchDatabase::remove() noexcept {
    db_.reset();
    RemoveRegisteredFile(path_);
    RemovePrivateFolder(folder_);
}

}  // namespace quorvane
