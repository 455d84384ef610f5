/*
 * Sends each listed file both to the workbook list and to a scratch SQLite database, from which
 * the summary sheets are built when the list calls back. start creates the scratch tables and
 * statements. write forwards a row and then counts it: into folder totals, into type totals
 * batched in memory, and, when the row has a checksum and a size, into a files row. The first
 * counting failure is kept rather than thrown. writeSheets, reached through the lambda given in
 * the constructor, flushes the batches, rolls the folder totals up the tree in SQL and writes the
 * Folders, Types and optional Duplicates sheets.
 */
#include "snapshot/summary_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "listing/workbook_rows.h"
#include "platform/paths.h"
#include "snapshot/folder_totals.h"
#include "snapshot/path_below.h"
#include "snapshot/scratch_database.h"
#include "snapshot/sheet_table.h"
#include "snapshot/sqlite_database.h"

namespace quorvane {

namespace {

std::string_view blobOf(sqlite3_value* value) {
    // sqlite3_value_blob gives a null pointer for a zero-length value, so an empty literal is used
    // then and the view is always built from a valid pointer.
    const void* data = sqlite3_value_blob(value);
    return std::string_view(static_cast<const char*>(data ? data : ""),
                            static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

// parent_folder(folder): the folder above, while it is still one of the listed folders or
// below one; NULL above them.
void parentFunction(sqlite3_context* context, int, sqlite3_value** values) {
    // The user data is the vector of listed roots that writeSheets registers; it must outlive
    // every query that calls this function.
    const auto& listed = *static_cast<const std::vector<std::string>*>(sqlite3_user_data(context));
    const std::string_view folder = blobOf(values[0]);
    for (const auto& root : listed) {
        if (BelowStart(folder, root, kSeparator) != std::string_view::npos) {
            // Cutting at the last separator gives the parent, except that a separator inside the
            // root keeps the root whole. With root /data/, /data/a/b gives /data/a, and /data/a
            // gives /data/, because its last separator, at 5, lies before the root's length of 6.
            const auto at = folder.rfind(kSeparator);
            // A root's separator is part of its name.
            const std::size_t end = at < root.size() ? root.size() : at;
            sqlite3_result_blob(context, folder.data(), static_cast<int>(end), SQLITE_TRANSIENT);
            return;
        }
    }
    sqlite3_result_null(context);
}

// tree_key(folder): sorts a folder's subfolders right after it, before its next sibling.
void treeKeyFunction(sqlite3_context* context, int, sqlite3_value** values) {
    // Byte 1 sorts below every printable byte, so a folder's children come right after it. With /,
    // a/b would sort after a-c because / is above -, but a\x01b sorts before it.
    std::string key(blobOf(values[0]));
    for (char& c : key) {
        c = c == kSeparator ? '\x01' : c;
    }
    sqlite3_result_blob(context, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

void addFunction(SqliteDatabase& db, const char* name, int arguments,
                 void (*function)(sqlite3_context*, int, sqlite3_value**), void* data) {
    if (const int code = sqlite3_create_function_v2(db.handle(), name, arguments,
                                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC, data,
                                                    function, nullptr, nullptr, nullptr);
        code != SQLITE_OK) {
        throw SqliteFailure(code, sqlite3_errstr(code));
    }
}

// "12.5%": a share of a whole, one decimal.
std::string share(std::int64_t part, std::int64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * static_cast<double>(part) / whole);
    return text;
}

Failure summaryFailure(const std::exception& e) {
    return Failure(errnum::kAutomation, std::string("cannot make the summary: ") + e.what());
}

}  // namespace

SummaryRows::SummaryRows(const ObjectFactory& factory, ColumnChoice choice, bool report,
                         bool checksums)
    : checksums_(checksums),
      list_(std::make_unique<WorkbookRows>(
          factory, std::move(choice), report,
          [this](Spreadsheet& sheet, const RunReport& r) { writeSheets(sheet, r); })) {}

SummaryRows::~SummaryRows() = default;

std::string SummaryRows::workingFile() const {
    return list_->workingFile();
}

void SummaryRows::start() {
    list_->start();
    try {
        scratch_ = std::make_unique<ScratchDatabase>("summary");
        SqliteDatabase& db = scratch_->db();
        db.exec(
            "CREATE TABLE own (folder BLOB PRIMARY KEY, files INTEGER NOT NULL, "
            "bytes INTEGER NOT NULL, latest INTEGER); "
            "CREATE TABLE types (ext TEXT PRIMARY KEY, files INTEGER NOT NULL, "
            "bytes INTEGER NOT NULL, largest INTEGER, largest_path BLOB); "
            "CREATE TABLE files (path BLOB, sha256 TEXT, size INTEGER)");
        // own is the table handed to FolderTotals. types is keyed by extension so that repeated
        // batches merge through the upsert. files keeps the checksummed rows for the duplicate
        // search.
        folders_ = std::make_unique<FolderTotals>(db, "own");
        // The largest file of a type stays the first one listed of that size.
        addType_ = std::make_unique<SqliteStatement>(
            db.handle(),
            "INSERT INTO types VALUES (lower(?1), ?2, ?3, ?4, ?5) ON CONFLICT (ext) DO UPDATE SET "
            "files = files + excluded.files, bytes = bytes + excluded.bytes, "
            "largest_path = CASE WHEN excluded.largest > largest OR largest IS NULL "
            "THEN excluded.largest_path ELSE largest_path END, "
            "largest = CASE WHEN excluded.largest > largest OR largest IS NULL "
            "THEN excluded.largest ELSE largest END");
        addChecksum_ =
            std::make_unique<SqliteStatement>(db.handle(), "INSERT INTO files VALUES (?1, ?2, ?3)");
    } catch (const std::exception& e) {
        throw summaryFailure(e);
    }
}

void SummaryRows::write(const FileRow& row) {
    try {
        // The row is counted even when the list throws CellsLeftOut, so the summary covers every
        // row the list took.
        list_->write(row);
    } catch (const CellsLeftOut&) {
        count(row);
        throw;
    }
    count(row);
}

void SummaryRows::count(const FileRow& row) {
    // The row is in the list whatever becomes of the summary: a failure here ends the
    // counting and is told once the list is written.
    if (failure_) {
        return;
    }
    try {
        // A row whose stat is unknown still counts as a file, but adds no bytes and no time.
        const std::optional<std::int64_t> size =
            row.stat.known ? std::optional(row.stat.size) : std::nullopt;
        const std::optional<std::int64_t> modified =
            row.stat.known ? std::optional(row.stat.modifiedSeconds) : std::nullopt;
        folders_->add(row.folder(), size, modified);

        const std::string_view ext = ExtensionOf(row.name());
        auto type = std::find_if(types_.begin(), types_.end(),
                                 [&](const TypeTotals& t) { return t.name == ext; });
        if (type == types_.end()) {
            // A full batch is written out before a new type is added, so at most kTypesAtOnce
            // types are held in memory.
            if (types_.size() >= kTypesAtOnce) {
                addTypes();
            }
            type = types_.insert(types_.end(), TypeTotals{});
            type->name = ext;
        }
        type->add(size, row.path);
        if (++typedRows_ >= kRowsAtOnce) {
            addTypes();
        }

        // This keeps the same rows the Duplicates query filters for, so empty files are never
        // grouped as copies.
        if (!row.sha256.empty() && size && *size > 0) {
            addChecksum_->bindBlob(1, row.path).bindText(2, row.sha256).bind(3, *size).run();
        }
    } catch (const std::exception& e) {
        failure_ = std::make_exception_ptr(summaryFailure(e));
    }
}

void SummaryRows::TypeTotals::add(std::optional<std::int64_t> size, std::string_view path) {
    ++files;
    bytes += size.value_or(0);
    // Strictly greater keeps the first file of a size tied for largest. The upsert's CASE does the
    // same across batches.
    if (size && (!largest || *size > *largest)) {
        largest = size;
        largestPath = path;
    }
}

void SummaryRows::addTypes() {
    SqliteStatement& s = *addType_;
    for (const TypeTotals& type : types_) {
        s.bindBlob(1, type.name).bind(2, type.files).bind(3, type.bytes);
        s.bindOptional(4, type.largest);
        // Without a known size, both largest and its path are NULL, and the upsert's IS NULL
        // branch lets a later batch fill them.
        type.largest ? s.bindBlob(5, type.largestPath) : s.bindNull(5);
        s.run();
    }
    types_.clear();
    typedRows_ = 0;
}

void SummaryRows::finish(const RunReport& report) {
    list_->finish(report);
    // The statements go before the scratch database whose connection they were prepared on.
    folders_.reset();
    addType_.reset();
    addChecksum_.reset();
    scratch_.reset();
}

void SummaryRows::writeSheets(Spreadsheet& sheet, const RunReport& report) {
    if (failure_) {
        // A failure kept by count is thrown here, before any sheet is built from incomplete
        // totals.
        std::rethrow_exception(failure_);
    }
    SqliteDatabase& db = scratch_->db();
    // This copy is parent_folder's user data and lives until the function returns, which is after
    // every query that calls it.
    std::vector<std::string> listed = report.listed;
    try {
        // Folder and type batches still pending must reach the tables before any query reads them.
        folders_->flush();
        addTypes();
        addFunction(db, "parent_folder", 1, parentFunction, &listed);
        addFunction(db, "tree_key", 1, treeKeyFunction, nullptr);
        // up pairs each folder with itself and each of its ancestors up to a listed root, so tree
        // sums every folder's own totals into each folder above it. For example, own rows r/a with
        // 2 files and r/a/b with 3 give r/a a total of 5 and r/a/b a total of 3. below counts, for
        // each folder, the tree folders beneath it by walking every tree folder's chain of
        // ancestors.
        db.exec(
            "CREATE TABLE tree AS WITH RECURSIVE up(folder, ancestor) AS ("
            "SELECT folder, folder FROM own UNION ALL SELECT folder, parent_folder(ancestor) "
            "FROM up WHERE parent_folder(ancestor) IS NOT NULL) "
            "SELECT u.ancestor AS folder, sum(o.files) AS files, sum(o.bytes) AS bytes, "
            "max(o.latest) AS latest FROM up u JOIN own o ON o.folder = u.folder "
            "GROUP BY u.ancestor; "
            "CREATE INDEX tree_folder ON tree(folder); "
            "CREATE TABLE below AS WITH RECURSIVE anc(ancestor) AS ("
            "SELECT parent_folder(folder) FROM tree WHERE parent_folder(folder) IS NOT NULL "
            "UNION ALL SELECT parent_folder(ancestor) FROM anc "
            "WHERE parent_folder(ancestor) IS NOT NULL) "
            "SELECT ancestor AS folder, count(*) AS folders FROM anc GROUP BY ancestor; "
            "CREATE INDEX below_folder ON below(folder);");

        SheetTable folders(sheet, "Folders",
                           {"Folder", "Total size", "Total files", "Own size", "Own files",
                            "Folders below", "Share of parent", "Latest modification"});
        // tree also holds ancestors that have no files of their own, hence the left join to own
        // with zeros. p is the parent's tree row, which is NULL for a topmost folder.
        auto rows = db.prepare(
            "SELECT t.folder, t.bytes, t.files, coalesce(o.bytes, 0), coalesce(o.files, 0), "
            "coalesce(b.folders, 0), p.bytes, t.latest FROM tree t "
            "LEFT JOIN own o ON o.folder = t.folder LEFT JOIN below b ON b.folder = t.folder "
            "LEFT JOIN tree p ON p.folder = parent_folder(t.folder) ORDER BY tree_key(t.folder)");
        while (rows.step()) {
            const std::int64_t bytes = rows.integer(1);
            // A missing parent, or one of zero bytes, leaves the share empty instead of dividing
            // by zero.
            const std::int64_t parent = rows.integer(6);
            folders.add(
                {TableCell::Text(rows.text(0)), TableCell::Number(bytes),
                 TableCell::Number(rows.integer(2)), TableCell::Number(rows.integer(3)),
                 TableCell::Number(rows.integer(4)), TableCell::Number(rows.integer(5)),
                 TableCell::Text(rows.isNull(6) || parent == 0 ? "" : share(bytes, parent)),
                 TableCell::Time(rows.isNull(7) ? std::nullopt : std::optional(rows.integer(7)))});
        }
        folders.fit();

        SheetTable types(sheet, "Types",
                         {"Extension", "Files", "Total size", "Largest size", "Largest file"});
        auto kinds = db.prepare(
            "SELECT ext, files, bytes, largest, largest_path FROM types ORDER BY bytes DESC, ext");
        while (kinds.step()) {
            types.add({TableCell::Text(kinds.text(0)), TableCell::Number(kinds.integer(1)),
                       TableCell::Number(kinds.integer(2)), TableCell::Number(kinds.integer(3)),
                       TableCell::Text(kinds.text(4))});
        }
        types.fit();

        if (!checksums_) {
            return;
        }
        // The index is built only after all the inserts, and only when duplicates are wanted.
        db.exec("CREATE INDEX files_content ON files(sha256, size)");
        SheetTable duplicates(sheet, "Duplicates",
                              {"Group", "SHA-256", "Size", "Copies", "Waste", "Path"});
        // g keeps each pair of checksum and size that has more than one file; waste is what the
        // extra copies take, so 3 copies of 100 bytes waste 200. dense_rank numbers the groups 1,
        // 2, 3 in the sheet's order, and every file of a group shares its group's number.
        auto same = db.prepare(
            "WITH g AS (SELECT sha256, size, count(*) AS copies, size * (count(*) - 1) AS waste "
            "FROM files WHERE sha256 IS NOT NULL AND size > 0 GROUP BY sha256, size "
            "HAVING count(*) > 1) "
            "SELECT dense_rank() OVER (ORDER BY g.waste DESC, g.sha256, g.size), g.sha256, "
            "g.size, g.copies, g.waste, f.path FROM g JOIN files f ON f.sha256 = g.sha256 "
            "AND f.size = g.size ORDER BY g.waste DESC, g.sha256, g.size, f.path");
        while (same.step()) {
            duplicates.add({TableCell::Number(same.integer(0)), TableCell::Text(same.text(1)),
                            TableCell::Number(same.integer(2)), TableCell::Number(same.integer(3)),
                            TableCell::Number(same.integer(4)), TableCell::Text(same.text(5))});
        }
        duplicates.fit();
    } catch (const Failure& e) {
        throw summaryFailure(e);
    }
}

}  // namespace quorvane
