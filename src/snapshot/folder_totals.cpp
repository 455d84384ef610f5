/*
 * Sums consecutive files of one folder in members and writes that folder through one upsert when a
 * different folder arrives or flush is called. The caller must call flush after the last add, or
 * the final folder is never stored.
 */
#include "snapshot/folder_totals.h"

#include "snapshot/sqlite_database.h"

namespace quorvane {

FolderTotals::FolderTotals(SqliteDatabase& db, const std::string& table)
    : upsert_(std::make_unique<SqliteStatement>(
          db.handle(),
          "INSERT INTO " + table +
              " (folder, files, bytes, latest) VALUES (?1, ?2, ?3, ?4) ON CONFLICT (folder) DO "
              "UPDATE SET files = files + excluded.files, bytes = bytes + excluded.bytes, "
              "latest = CASE WHEN excluded.latest > latest OR latest IS NULL "
              "THEN excluded.latest ELSE latest END")) {}

FolderTotals::~FolderTotals() = default;

void FolderTotals::add(std::string_view folder, std::optional<std::int64_t> size,
                       std::optional<std::int64_t> modified) {
    // Testing files_ == 0 makes the first call start a folder even when the folder is empty, which
    // would otherwise equal the default folder_.
    if (files_ == 0 || folder != folder_) {
        flush();
        folder_ = folder;
    }
    ++files_;
    // A file whose size was not read still counts as a file but adds no bytes.
    bytes_ += size.value_or(0);
    if (modified && (!latest_ || *modified > *latest_)) {
        latest_ = modified;
    }
}

void FolderTotals::flush() {
    if (files_ == 0) {
        return;
    }
    upsert_->bindBlob(1, folder_).bind(2, files_).bind(3, bytes_).bindOptional(4, latest_);
    upsert_->run();
    files_ = 0;
    bytes_ = 0;
    latest_.reset();
}

}  // namespace quorvane
