/*
 * SnapshotComparison does all its work in the constructor. It opens a read-only in-memory
 * connection and attaches the two snapshot files as schemas old and new. It registers the SQL
 * functions under, taken_by_old and taken_by_new, then fills temporary tables from which the
 * accessors read. gatherDifferences merges both runs' files in path order into differ, splitting
 * at the old run's median path onto a second connection and thread for large runs. compare then
 * sorts one-sided paths into moved, removed, added or not seen with a reason, takes changed from
 * paths on both sides, and sums folder totals. count, anyChange, eachChange and eachFolder only
 * query those tables.
 */
#include "snapshot/snapshot_comparison.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
#include <thread>

#include "snapshot/path_below.h"
#include "snapshot/snapshot_schema.h"
#include "snapshot/sqlite_database.h"

namespace quorvane {

namespace {

// under(path, folder, separator): whether `path` is `folder` or lies below it, as bytes.
void underFunction(sqlite3_context* context, int, sqlite3_value** values) {
    // Reading as a blob compares text byte for byte. A NULL argument gives an empty view.
    const auto bytes = [&](int at) {
        const void* data = sqlite3_value_blob(values[at]);
        return data ? std::string_view(static_cast<const char*>(data),
                                       static_cast<std::size_t>(sqlite3_value_bytes(values[at])))
                    : std::string_view();
    };
    const std::string_view path = bytes(0);
    const std::string_view folder = bytes(1);
    const std::string_view separator = bytes(2);
    // An empty separator gives 0. Unlike BelowStart alone, a path equal to the folder counts as
    // under it.
    const bool under =
        !separator.empty() &&
        (path == folder || BelowStart(path, folder, separator[0]) != std::string_view::npos);
    sqlite3_result_int(context, under ? 1 : 0);
}

// taken_by_old/new(path, size, modified): whether that run's filters take the file.
void takenFunction(sqlite3_context* context, int, sqlite3_value** values) {
    // The user data is the Scope that readScope registered along with this function.
    const auto& scope = *static_cast<const SnapshotComparison::Scope*>(sqlite3_user_data(context));
    const void* data = sqlite3_value_blob(values[0]);
    const std::string_view path(static_cast<const char*>(data ? data : ""),
                                static_cast<std::size_t>(sqlite3_value_bytes(values[0])));
    const auto optional = [&](int at) {
        return sqlite3_value_type(values[at]) == SQLITE_NULL
                   ? std::nullopt
                   : std::optional(static_cast<std::int64_t>(sqlite3_value_int64(values[at])));
    };
    // The first listed root that contains the path decides, and the taker sees the path relative
    // to that root. A path under no root is taken, because unseenReason tests that case before
    // calling here.
    bool taken = true;
    for (const auto& root : scope.listed) {
        if (const auto below = BelowStart(path, root, scope.separator);
            below != std::string_view::npos) {
            taken = scope.taker(path.substr(below), optional(1), optional(2));
            break;
        }
    }
    sqlite3_result_int(context, taken ? 1 : 0);
}

// Why a file of one run was not seen by the other run, attached as `other`; NULL when it
// would have been. `other` and `separator` are the program's own text, never the user's.
std::string unseenReason(const std::string& other, const std::string& separator,
                         const std::string& path, const std::string& size,
                         const std::string& modified) {
    // The reasons are tried in order: outside the paths the other run listed, then under a folder
    // it could not read, then refused by its filters. A CASE with no ELSE gives NULL, which means
    // the other run would have seen the file. The doubled quote in 'run''s' is SQL for one quote.
    const std::string sep = "'" + separator + "'";
    return "CASE WHEN NOT EXISTS (SELECT 1 FROM " + other + ".listed l WHERE under(" + path +
           ", l.path, " + sep + ")) THEN 'outside the paths the " + other +
           " run listed' WHEN EXISTS (SELECT 1 FROM " + other +
           ".omissions m WHERE m.kind = 'folder' AND under(" + path + ", m.path, " + sep +
           ")) THEN 'under a folder the " + other + " run could not read' WHEN NOT taken_by_" +
           other + "(" + path + ", " + size + ", " + modified + ") THEN 'left out by the " + other +
           " run''s filters' END";
}

std::string separatorOf(const SnapshotRun& run) {
    // rfind from position 0 tests only for a prefix, so any system text starting with "Windows"
    // gets a backslash.
    return run.system.rfind("Windows", 0) == 0 ? "\\" : "/";
}

// The key two files of a move share: their contents where both runs read checksums, else
// which file it is and its size and time.
std::string moveKey(bool checksums) {
    // With checksums the key is the checksum and size, so a file with no checksum gets NULL and is
    // never paired. Without checksums the key is device, inode, size and both time fields, which a
    // rename on the same device keeps.
    return checksums ? "CASE WHEN sha256 IS NOT NULL THEN sha256 || ':' || size END"
                     : "CASE WHEN inode IS NOT NULL THEN device || ':' || inode || ':' || size || "
                       "':' || modified || ':' || modified_ns END";
}

const char* tableOf(FileChange::Kind kind) {
    switch (kind) {
        case FileChange::Kind::kAdded:
            return "added";
        case FileChange::Kind::kRemoved:
            return "removed";
        case FileChange::Kind::kChanged:
            return "changed";
        case FileChange::Kind::kMoved:
            return "moved";
        case FileChange::Kind::kNotSeen:
            return "unseen";
    }
    return "";
}

// The facts of a file the comparison reads, in path order; `differingFacts` and
// `mergeDifferences` count on the order of the columns.
// `from` and `to` bound the paths (?1 <= path < ?2) where given.
std::string filesInPathOrder(const char* schema, bool from, bool to) {
    // The placeholders keep their numbers even when only one bound is given, so ?2 is bound at
    // index 2 either way.
    std::string where = from && to ? " WHERE path >= ?1 AND path < ?2"
                        : from     ? " WHERE path >= ?1"
                        : to       ? " WHERE path < ?2"
                                   : "";
    return std::string(
               "SELECT path, size, modified, modified_ns, sha256, device, inode, kind, mode, "
               "uid, gid, link_target FROM ") +
           schema + ".files" + where + " ORDER BY path";
}

// These values must match the column order of the SELECT in filesInPathOrder. mergeDifferences
// also derives differ's parameter positions from kPath to kInode.
enum FactColumn {
    kPath,
    kSize,
    kModified,
    kModifiedNs,
    kSha256,
    kDevice,
    kInode,
    kKind,
    kMode,
    kUid,
    kGid,
    kLinkTarget,
};

// SQLite's order of values: NULL, then numbers, then text, then blobs; text and blobs as bytes.
int storageClass(int type) {
    // INTEGER and REAL share one class, so 3 and 3.0 compare as equal.
    switch (type) {
        case SQLITE_NULL:
            return 0;
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return 1;
        case SQLITE_TEXT:
            return 2;
        default:
            return 3;
    }
}

int compareValues(sqlite3_value* a, sqlite3_value* b) {
    const int classA = storageClass(sqlite3_value_type(a));
    const int classB = storageClass(sqlite3_value_type(b));
    if (classA != classB) {
        return classA < classB ? -1 : 1;
    }
    // Two NULLs are equal, so a fact that both runs lack is not a difference.
    if (classA == 0) {
        return 0;
    }
    if (classA == 1) {
        // Two integers are compared as int64, so values above 2^53 are not rounded as doubles
        // would round them.
        if (sqlite3_value_type(a) == SQLITE_INTEGER && sqlite3_value_type(b) == SQLITE_INTEGER) {
            const auto x = sqlite3_value_int64(a);
            const auto y = sqlite3_value_int64(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        const double x = sqlite3_value_double(a);
        const double y = sqlite3_value_double(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Text and blobs compare by memcmp over the common length, then by length, so "ab" sorts
    // before "abc". The merge depends on this order matching the ORDER BY path of the two queries.
    const auto* x = static_cast<const unsigned char*>(sqlite3_value_blob(a));
    const auto* y = static_cast<const unsigned char*>(sqlite3_value_blob(b));
    const int sizeA = sqlite3_value_bytes(a);
    const int sizeB = sqlite3_value_bytes(b);
    const int common = std::min(sizeA, sizeB);
    if (const int c = common > 0 ? std::memcmp(x, y, static_cast<std::size_t>(common)) : 0;
        c != 0) {
        return c < 0 ? -1 : 1;
    }
    return sizeA < sizeB ? -1 : sizeA > sizeB ? 1 : 0;
}

// The facts that differ between the old and the new file of one path ("size, modified"),
// empty when none does. The access time changes with every read, and which inode a path
// holds with every save that replaces the file: neither is a change of the file.
std::string differingFacts(const SqliteStatement& o, const SqliteStatement& n) {
    const auto differs = [&](int column) {
        return compareValues(o.value(column), n.value(column)) != 0;
    };
    std::string facts;
    const auto add = [&](const char* fact) {
        facts += facts.empty() ? "" : ", ";
        facts += fact;
    };
    if (differs(kKind)) {
        add("kind");
    }
    if (differs(kSize)) {
        add("size");
    }
    // A change in either the seconds or the nanoseconds counts as one "modified".
    if (differs(kModified) || differs(kModifiedNs)) {
        add("modified");
    }
    // Only where both runs read a checksum.
    if (!o.isNull(kSha256) && !n.isNull(kSha256) && differs(kSha256)) {
        add("sha256");
    }
    if (differs(kMode)) {
        add("mode");
    }
    if (differs(kUid)) {
        add("owner");
    }
    if (differs(kGid)) {
        add("group");
    }
    if (differs(kLinkTarget)) {
        add("link target");
    }
    return facts;
}

// A connection for comparing: read-only, so that the snapshots attached take its flags; used
// by one thread, so that SQLite need not lock it on every call; what it gathers kept on disk.
std::unique_ptr<SqliteDatabase> comparisonConnection() {
    // A negative cache_size is in KiB, so this asks for 16 MiB. temp_store = FILE keeps the
    // temporary tables on disk.
    auto db =
        std::make_unique<SqliteDatabase>(":memory:", SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    db->exec("PRAGMA temp_store = FILE; PRAGMA cache_size = -16384;");
    return db;
}

// `schema` is one of the program's own names, never the user's.
void attachSnapshot(SqliteDatabase& db, const std::string& file, const char* schema) {
    // The file name is bound as a parameter. Only the schema name is pasted into the statement.
    db.prepare(std::string("ATTACH ?1 AS ") + schema).bindText(1, file).run();
}

// differ holds an old/new pair of columns for each fact from kPath to kInode, in FactColumn order,
// then facts as column 15.
constexpr const char* kDifferTable =
    "CREATE TEMP TABLE differ (old_path BLOB, new_path BLOB, old_size INTEGER, "
    "new_size INTEGER, old_modified INTEGER, new_modified INTEGER, old_modified_ns INTEGER, "
    "new_modified_ns INTEGER, old_sha256 TEXT, new_sha256 TEXT, old_device INTEGER, "
    "new_device INTEGER, old_inode INTEGER, new_inode INTEGER, facts TEXT)";
constexpr const char* kDifferRow =
    "INSERT INTO differ VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";

// Puts in `db`'s temporary table differ every path of the range that one snapshot has and
// the other not, and every path whose facts differ. Both snapshots' path indexes give their
// files in one order, so one merge does it, without a lookup per file.
void mergeDifferences(SqliteDatabase& db, const std::optional<std::string>& from,
                      const std::optional<std::string>& to) {
    auto olds = db.prepare(filesInPathOrder("old", from.has_value(), to.has_value()));
    auto news = db.prepare(filesInPathOrder("new", from.has_value(), to.has_value()));
    // Both sides get the same bounds, so both merge the same range of paths.
    for (auto* files : {&olds, &news}) {
        if (from) {
            files->bindBlob(1, *from);
        }
        if (to) {
            files->bindBlob(2, *to);
        }
    }
    auto differ = db.prepare(kDifferRow);
    const auto keep = [&](const SqliteStatement* o, const SqliteStatement* n,
                          const std::string& facts) {
        // Old and new of each fact side by side, as the table's columns are.
        for (const int column : {kPath, kSize, kModified, kModifiedNs, kSha256, kDevice, kInode}) {
            // kPath fills parameters 1 and 2, kSize 3 and 4, and kInode 13 and 14. A missing side
            // binds NULL.
            const int at = 1 + 2 * column;
            o ? differ.bindValue(at, o->value(column)) : differ.bindNull(at);
            n ? differ.bindValue(at + 1, n->value(column)) : differ.bindNull(at + 1);
        }
        differ.bindText(15, facts);
        differ.run();
    };
    bool oldRow = olds.step();
    bool newRow = news.step();
    // With old paths a, b, d and new paths a, c, d: a is on both sides, b is old only, c is new
    // only, and d is on both sides. Once one side runs out, each remaining row of the other is
    // one-sided.
    while (oldRow || newRow) {
        const int order = !oldRow   ? 1
                          : !newRow ? -1
                                    : compareValues(olds.value(kPath), news.value(kPath));
        if (order < 0) {
            keep(&olds, nullptr, {});
            oldRow = olds.step();
        } else if (order > 0) {
            keep(nullptr, &news, {});
            newRow = news.step();
        } else {
            // A path on both sides with no differing fact is not stored, so differ holds only real
            // differences.
            if (const std::string facts = differingFacts(olds, news); !facts.empty()) {
                keep(&olds, &news, facts);
            }
            oldRow = olds.step();
            newRow = news.step();
        }
    }
}

// The columns every change table has, in this order.
constexpr const char* kChangeColumns =
    "path BLOB, old_path BLOB, old_size INTEGER, new_size INTEGER, old_modified INTEGER, "
    "new_modified INTEGER, old_sha256 TEXT, new_sha256 TEXT, facts TEXT";

}  // namespace

const char* ChangeName(FileChange::Kind kind) {
    // Only kNotSeen has a public name different from its table name.
    return kind == FileChange::Kind::kNotSeen ? "not seen" : tableOf(kind);
}

SnapshotComparison::SnapshotComparison(const std::string& oldFile, const std::string& newFile,
                                       const FiltersOf& filtersOf) {
    db_ = comparisonConnection();
    if (const int code = sqlite3_create_function_v2(db_->handle(), "under", 3,
                                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                                    underFunction, nullptr, nullptr, nullptr);
        code != SQLITE_OK) {
        throw SqliteFailure(code, sqlite3_errstr(code));
    }
    // Both files are attached before readScope, which reads their listed and arguments tables.
    attach(oldFile, "old", old_);
    attach(newFile, "new", new_);
    readScope("old", old_, filtersOf, oldScope_);
    readScope("new", new_, filtersOf, newScope_);
    try {
        // Only SqliteFailure is turned into a read failure. throwReadFailure always throws, naming
        // the file when one is damaged.
        compare();
    } catch (const SqliteFailure& e) {
        throwReadFailure(e);
    }
}

SnapshotComparison::~SnapshotComparison() = default;

void SnapshotComparison::attach(const std::string& file, const char* schema, SnapshotRun& run) {
    run.file = file;
    try {
        attachSnapshot(*db_, file, schema);
        // A non-empty answer from SnapshotProblem makes the file unreadable, with that text as the
        // reason.
        if (const std::string problem = SnapshotProblem(*db_, schema); !problem.empty()) {
            throw SnapshotUnreadable(file, problem);
        }
        auto facts = db_->prepare(std::string("SELECT command_line, started, ended, host, system, "
                                              "version, checksums, files, bytes FROM ") +
                                  schema + ".run");
        facts.step();
        run.commandLine = facts.text(0);
        run.started = facts.integer(1);
        run.ended = facts.integer(2);
        run.host = facts.text(3);
        run.system = facts.text(4);
        run.version = facts.text(5);
        run.checksums = facts.integer(6) != 0;
        run.files = facts.integer(7);
        run.bytes = facts.integer(8);
        // This version is used by compare to choose between the folders table (version 2 and
        // above) and grouping the files.
        run.schemaVersion = db_->integer(std::string("PRAGMA ") + schema + ".user_version");
    } catch (const SqliteFailure& e) {
        throw SnapshotUnreadable(file, e.what());
    }
}

void SnapshotComparison::readScope(const char* schema, const SnapshotRun& run,
                                   const FiltersOf& filtersOf, Scope& scope) {
    try {
        auto listed = db_->prepare(std::string("SELECT path FROM ") + schema + ".listed");
        while (listed.step()) {
            scope.listed.push_back(listed.text(0));
        }
        // Only the first character of the separator is kept. separatorOf always gives a
        // one-character string.
        scope.separator = separatorOf(run)[0];
        // Without filtersOf, taker stays empty and the take-all lambda below is used. The
        // arguments are read in their stored positions.
        if (filtersOf) {
            std::vector<std::string> arguments;
            auto given = db_->prepare(std::string("SELECT argument FROM ") + schema +
                                      ".arguments ORDER BY position");
            while (given.step()) {
                arguments.push_back(given.text(0));
            }
            scope.taker = filtersOf(arguments);
        }
    } catch (const SqliteFailure& e) {
        throw SnapshotUnreadable(run.file, e.what());
    }
    if (!scope.taker) {
        scope.taker = [](std::string_view, std::optional<std::int64_t>,
                         std::optional<std::int64_t>) { return true; };
    }
    const std::string name = std::string("taken_by_") + schema;
    // The Scope member is the function's user data, so the function reads whatever the member
    // holds at query time.
    if (const int code = sqlite3_create_function_v2(db_->handle(), name.c_str(), 3,
                                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC, &scope,
                                                    takenFunction, nullptr, nullptr, nullptr);
        code != SQLITE_OK) {
        throw SqliteFailure(code, sqlite3_errstr(code));
    }
}

void SnapshotComparison::throwReadFailure(const std::exception& e) {
    // Which file is damaged, when one is: a check of each tells.
    for (const auto* run : {&old_, &new_}) {
        const std::string schema = run == &old_ ? "old" : "new";
        try {
            // quick_check(1) stops at the first problem. The old file is checked first, so it is
            // the one named when both are damaged.
            auto check = db_->prepare("PRAGMA " + schema + ".quick_check(1)");
            if (check.step() && check.text(0) != "ok") {
                throw SnapshotUnreadable(run->file, "it is damaged: " + check.text(0));
            }
        } catch (const SqliteFailure& failure) {
            throw SnapshotUnreadable(run->file, failure.what());
        }
    }
    // Reached only when both files pass the check; the original message is kept.
    throw Failure(errnum::kAutomation, std::string("cannot compare the snapshots: ") + e.what());
}

void SnapshotComparison::compare() {
    const std::string oldSeparator = separatorOf(old_);
    const std::string newSeparator = separatorOf(new_);
    for (const auto kind :
         {FileChange::Kind::kAdded, FileChange::Kind::kRemoved, FileChange::Kind::kChanged,
          FileChange::Kind::kMoved, FileChange::Kind::kNotSeen}) {
        // All five tables share one set of columns. Columns a kind does not use stay NULL.
        db_->exec(std::string("CREATE TEMP TABLE ") + tableOf(kind) + " (" + kChangeColumns + ")");
    }
    // What differs, which is few rows, is kept.
    gatherDifferences();
    // The paths only one run has, and whether the other run would have seen them.
    db_->exec(
        "CREATE TEMP TABLE gone AS SELECT old_path AS path, old_size AS size, "
        "old_modified AS modified, old_modified_ns AS modified_ns, old_sha256 AS sha256, "
        "old_device AS device, old_inode AS inode, " +
        unseenReason("new", newSeparator, "old_path", "old_size", "old_modified") +
        " AS unseen FROM differ d WHERE new_path IS NULL");
    db_->exec(
        "CREATE TEMP TABLE come AS SELECT new_path AS path, new_size AS size, "
        "new_modified AS modified, new_modified_ns AS modified_ns, new_sha256 AS sha256, "
        "new_device AS device, new_inode AS inode, " +
        unseenReason("old", oldSeparator, "new_path", "new_size", "new_modified") +
        " AS unseen FROM differ d WHERE old_path IS NULL");
    // Moves pair the files of one key in path order, one gone with one come.
    const std::string key = moveKey(old_.checksums && new_.checksums);
    // Within each key, gone and come files are numbered by path and the r-th of one pairs with the
    // r-th of the other. For example, two gone files and one come file with the same key pair the
    // first gone path by path order; the second stays removed. Only files the other run would have
    // seen (unseen IS NULL) take part. Checksum keys are used only when both runs read checksums.
    db_->exec(
        "INSERT INTO moved (path, old_path, old_size, new_size, old_modified, new_modified, "
        "old_sha256, new_sha256) "
        "WITH g AS (SELECT *, row_number() OVER (PARTITION BY k ORDER BY path) AS r FROM "
        "(SELECT *, " +
        key +
        " AS k FROM gone WHERE unseen IS NULL) WHERE k IS NOT NULL), "
        "c AS (SELECT *, row_number() OVER (PARTITION BY k ORDER BY path) AS r FROM "
        "(SELECT *, " +
        key +
        " AS k FROM come WHERE unseen IS NULL) WHERE k IS NOT NULL) "
        "SELECT c.path, g.path, g.size, c.size, g.modified, c.modified, g.sha256, c.sha256 "
        "FROM g JOIN c ON g.k = c.k AND g.r = c.r");
    // The indexes keep the NOT EXISTS lookups from scanning moved. Not-seen rows from gone fill
    // the old_ columns and those from come fill the new_ columns, which is how the writers tell
    // the two apart.
    db_->exec(
        "CREATE INDEX temp.moved_from ON moved(old_path); "
        "CREATE INDEX temp.moved_to ON moved(path); "
        "INSERT INTO removed (path, old_size, old_modified, old_sha256) "
        "SELECT path, size, modified, sha256 FROM gone WHERE unseen IS NULL AND NOT EXISTS "
        "(SELECT 1 FROM moved m WHERE m.old_path = gone.path); "
        "INSERT INTO added (path, new_size, new_modified, new_sha256) "
        "SELECT path, size, modified, sha256 FROM come WHERE unseen IS NULL AND NOT EXISTS "
        "(SELECT 1 FROM moved m WHERE m.path = come.path); "
        "INSERT INTO unseen (path, old_size, old_modified, old_sha256, facts) "
        "SELECT path, size, modified, sha256, unseen FROM gone WHERE unseen IS NOT NULL; "
        "INSERT INTO unseen (path, new_size, new_modified, new_sha256, facts) "
        "SELECT path, size, modified, sha256, unseen FROM come WHERE unseen IS NOT NULL; "
        "DROP TABLE gone; DROP TABLE come;");
    // Paths on both sides become changed rows, with the new path as path and old_path NULL, in
    // kChangeColumns order.
    db_->exec(
        "INSERT INTO changed SELECT new_path, NULL, old_size, new_size, old_modified, "
        "new_modified, old_sha256, new_sha256, facts FROM differ "
        "WHERE old_path IS NOT NULL AND new_path IS NOT NULL; DROP TABLE differ;");
    // Each run's folders side by side, grouped once: a join of the two would compare every
    // folder with every other. A snapshot of the first schema has no folder totals; its
    // files are grouped instead.
    const auto foldersOf = [](const SnapshotRun& run, const char* schema, bool older) {
        // total() returns a REAL (0.0 when there are no rows) and skips NULL sizes, so the sums
        // below are cast back to INTEGER.
        const bool totals = run.schemaVersion >= 2;
        const std::string files = totals ? "files" : "count(*)";
        const std::string bytes = totals ? "bytes" : "total(size)";
        // Each run fills its own columns and gives 0 for the other's, so UNION ALL and GROUP BY
        // join them into one row per folder. A folder seen in one run only keeps 0 on the other
        // side.
        return "SELECT folder, " + (older ? files : "0") + " AS old_files, " +
               (older ? "0" : files) + " AS new_files, " + (older ? bytes : "0") +
               " AS old_bytes, " + (older ? "0" : bytes) + " AS new_bytes FROM " + schema +
               (totals ? ".folders" : ".files GROUP BY folder");
    };
    db_->exec(
        "CREATE TEMP TABLE folders AS SELECT folder, CAST(sum(old_files) AS INTEGER) AS "
        "old_files, CAST(sum(new_files) AS INTEGER) AS new_files, CAST(sum(old_bytes) AS "
        "INTEGER) AS old_bytes, CAST(sum(new_bytes) AS INTEGER) AS new_bytes FROM (" +
        foldersOf(old_, "old", true) + " UNION ALL " + foldersOf(new_, "new", false) +
        ") GROUP BY folder");
}

void SnapshotComparison::gatherDifferences() {
    db_->exec(kDifferTable);
    // Two halves of the paths, merged at once on two connections: reading the files is
    // most of a comparison's time. A small run is not worth a second connection.
    constexpr std::int64_t kFilesToSplit = 20000;
    std::optional<std::string> middle;
    if (old_.files >= kFilesToSplit) {
        // With 30000 old files, the path at offset 15000 becomes middle. The lower half then
        // covers paths below it and the upper half covers middle and above. If no row comes back,
        // the merge runs once over everything.
        auto median = db_->prepare("SELECT path FROM old.files ORDER BY path LIMIT 1 OFFSET ?1");
        median.bind(1, old_.files / 2);
        if (median.step() && !median.isNull(0)) {
            middle = median.text(0);
        }
    }
    if (!middle) {
        mergeDifferences(*db_, std::nullopt, std::nullopt);
        return;
    }
    // A connection is opened without SQLite's locking and used by one thread, so the second thread
    // needs its own connection with its own attachments and its own differ table.
    const auto upperHalf = comparisonConnection();
    SqliteDatabase& upper = *upperHalf;
    attachSnapshot(upper, old_.file, "old");
    attachSnapshot(upper, new_.file, "new");
    upper.exec(kDifferTable);
    std::exception_ptr failure;
    std::thread second([&] {
        try {
            mergeDifferences(upper, middle, std::nullopt);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    try {
        mergeDifferences(*db_, std::nullopt, middle);
    } catch (...) {
        // The thread is joined before rethrowing, because destroying a joinable std::thread calls
        // std::terminate.
        second.join();
        throw;
    }
    second.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
    // The upper half's rows are copied column by column into the main differ table. Row order does
    // not matter, because every reader orders by path.
    auto theirs = upper.prepare("SELECT * FROM temp.differ");
    auto ours = db_->prepare(kDifferRow);
    while (theirs.step()) {
        for (int column = 0; column < 15; ++column) {
            ours.bindValue(column + 1, theirs.value(column));
        }
        ours.run();
    }
}

std::int64_t SnapshotComparison::count(FileChange::Kind kind) {
    return db_->integer(std::string("SELECT count(*) FROM temp.") + tableOf(kind));
}

bool SnapshotComparison::anyChange() {
    // Files not seen are left out, since they are not a change of the files.
    return count(FileChange::Kind::kAdded) + count(FileChange::Kind::kRemoved) +
               count(FileChange::Kind::kChanged) + count(FileChange::Kind::kMoved) >
           0;
}

void SnapshotComparison::eachChange(FileChange::Kind kind,
                                    const std::function<void(const FileChange&)>& take) {
    auto rows = db_->prepare(std::string("SELECT path, old_path, old_size, new_size, "
                                         "old_modified, new_modified, old_sha256, new_sha256, "
                                         "facts FROM temp.") +
                             tableOf(kind) + " ORDER BY path");
    const auto optional = [&](int column) {
        return rows.isNull(column) ? std::nullopt : std::optional(rows.integer(column));
    };
    // One FileChange is reused and overwritten for each row, so `take` must copy whatever it keeps
    // beyond the call.
    FileChange change;
    change.kind = kind;
    while (rows.step()) {
        change.path = rows.text(0);
        change.oldPath = rows.text(1);
        change.oldSize = optional(2);
        change.newSize = optional(3);
        change.oldModified = optional(4);
        change.newModified = optional(5);
        change.oldSha256 = rows.text(6);
        change.newSha256 = rows.text(7);
        change.facts = rows.text(8);
        take(change);
    }
}

void SnapshotComparison::eachFolder(const std::function<void(const FolderChange&)>& take) {
    // Folders come in order of the largest absolute change in bytes first, then in files, then by
    // name, so ties have a fixed order.
    auto rows = db_->prepare(
        "SELECT folder, old_files, new_files, old_bytes, new_bytes FROM temp.folders "
        "ORDER BY abs(new_bytes - old_bytes) DESC, abs(new_files - old_files) DESC, folder");
    FolderChange folder;
    while (rows.step()) {
        folder.folder = rows.text(0);
        folder.oldFiles = rows.integer(1);
        folder.newFiles = rows.integer(2);
        folder.oldBytes = rows.integer(3);
        folder.newBytes = rows.integer(4);
        take(folder);
    }
}

}  // namespace quorvane
