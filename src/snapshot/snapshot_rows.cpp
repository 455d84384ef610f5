/*
 * Turns the rows of a listing into a SQLite snapshot, built either straight in the working file
 * reached through `openName_` or in a ScratchDatabase whose bytes are afterwards streamed to
 * `write_`. `start` creates the tables, two prepared insert statements, the folder totals and an
 * InsertThread. `write` hands each row to that thread, which passes the rows back to `insert` in
 * batches. `finish` drains the thread, flushes the folder totals, records the run, its arguments,
 * listed paths and omissions, builds the indexes, then commits or copies out, and only then calls
 * `commit_`. Any failure on the way closes everything and rethrows as one Failure.
 */
#include "snapshot/snapshot_rows.h"

#include <sqlite3.h>

#include <fstream>

#include "platform/host_facts.h"
#include "platform/paths.h"
#include "platform/sqlite_file_layer.h"
#include "snapshot/folder_totals.h"
#include "snapshot/insert_thread.h"
#include "snapshot/scratch_database.h"
#include "snapshot/snapshot_schema.h"
#include "snapshot/sqlite_database.h"

namespace quorvane {

namespace {

// Parameters per row: must match the column list in insertFiles and the highest index bound in
// bind (first + 20).
constexpr int kFileColumns = 20;

// Inserts `rows` files at once: one statement for many rows costs SQLite less per row.
std::string insertFiles(int rows) {
    // For rows = 2 this gives "... VALUES (?, ... 20 marks), (?, ... 20 marks)", 40 parameters in
    // all; row r, column c is parameter r * 20 + c + 1.
    std::string sql =
        "INSERT INTO files (path, folder, name, ext, kind, size, modified, modified_ns, created, "
        "accessed, mode, mode_text, uid, gid, owner, group_name, device, inode, link_target, "
        "sha256) VALUES ";
    for (int row = 0; row < rows; ++row) {
        sql += row == 0 ? "(" : ", (";
        for (int column = 0; column < kFileColumns; ++column) {
            sql += column == 0 ? "?" : ", ?";
        }
        sql += ")";
    }
    return sql;
}

// A link is named from its details or the broken-link flag even when the stat is unknown; an empty
// result means the stat is unknown and is bound as NULL.
std::string_view kindOf(const FileRow& row) {
    if ((row.details && row.details->link) || row.stat.brokenLink) {
        return "link";
    }
    if (!row.stat.known) {
        return {};
    }
    return row.stat.regular ? "file" : "other";
}

// The text stored in omissions.kind; empty only for a value outside the enum.
std::string_view omissionKind(Omission::Kind kind) {
    switch (kind) {
        case Omission::Kind::kFolder:
            return "folder";
        case Omission::Kind::kFacts:
            return "facts";
        case Omission::Kind::kContents:
            return "contents";
        case Omission::Kind::kRow:
            return "row";
        case Omission::Kind::kCell:
            return "cell";
    }
    return {};
}

Failure snapshotFailure(const std::exception& e) {
    return Failure(errnum::kAutomation, std::string("cannot write the snapshot: ") + e.what());
}

}  // namespace

SnapshotRows::SnapshotRows(bool checksums, std::function<void(std::string_view)> write,
                           std::function<void()> commit, std::string workingFile,
                           std::string openName)
    : checksums_(checksums),
      write_(std::move(write)),
      commit_(std::move(commit)),
      workingFile_(std::move(workingFile)),
      openName_(std::move(openName)) {}

SnapshotRows::~SnapshotRows() {
    closeAll();
}

// The insert thread goes first, since its callback uses the statements and folder totals; the
// statements are finalized before the database they were prepared on. Resetting an already empty
// pointer does nothing, so this serves after a partial start or finish.
void SnapshotRows::closeAll() noexcept {
    inserts_.reset();
    folders_.reset();
    insert_.reset();
    insertMany_.reset();
    direct_.reset();
    scratch_.reset();
}

// Precondition: start has made one of the two; direct_ wins when both could exist.
SqliteDatabase& SnapshotRows::db() {
    return direct_ ? *direct_ : scratch_->db();
}

void SnapshotRows::start() {
    try {
        // No open name means standard output: build in scratch and copy out in finish.
        if (openName_.empty()) {
            scratch_ = std::make_unique<ScratchDatabase>("snapshot");
        } else {
            // Into the working file itself, by the name that leads to it whatever becomes of
            // its own. SQLite is set up before its file layer is asked for.
            StartSqlite();
            direct_ = std::make_unique<SqliteDatabase>(
                openName_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, SqliteLayerForOpenNames());
            BeginWritingAlone(*direct_);
        }
        CreateSnapshotTables(db());
        // Full batches of kRowsAtOnce go through insertMany_, the remainder of a batch through
        // insert_.
        insert_ = std::make_unique<SqliteStatement>(db().handle(), insertFiles(1));
        insertMany_ = std::make_unique<SqliteStatement>(db().handle(), insertFiles(kRowsAtOnce));
        folders_ = std::make_unique<FolderTotals>(db(), "folders");
        inserts_ = std::make_unique<InsertThread>(
            [this](const std::vector<FileRow>& rows) { insert(rows); });
    } catch (const std::exception& e) {
        // Releases whatever was made before the failure, so no statement outlives its database.
        closeAll();
        throw snapshotFailure(e);
    }
}

void SnapshotRows::write(const FileRow& row) {
    inserts_->add(row);
}

void SnapshotRows::insert(const std::vector<FileRow>& rows) {
    // The rows last until their insert has run: SQLite reads their bytes where they are.
    std::size_t next = 0;
    // next never passes rows.size(), so the subtraction cannot wrap. For 37 rows: two runs of 16
    // (rows 0 to 31), then rows 32 to 36 one by one.
    for (; rows.size() - next >= kRowsAtOnce; next += kRowsAtOnce) {
        for (std::size_t row = 0; row < kRowsAtOnce; ++row) {
            // Each row's parameters start at row * 20, its slot in the many-row statement.
            bind(*insertMany_, static_cast<int>(row) * kFileColumns, rows[next + row]);
        }
        insertMany_->run();
    }
    for (; next < rows.size(); ++next) {
        bind(*insert_, 0, rows[next]);
        insert_->run();
    }
}

void SnapshotRows::bind(SqliteStatement& s, int first, const FileRow& row) {
    // Tells the statement the bytes stay where they are until it runs, so it binds them without
    // copying.
    constexpr bool kLasting = true;
    const std::string_view name = row.name();
    s.bindBlob(first + 1, row.path, kLasting)
        .bindBlob(first + 2, row.folder(), kLasting)
        .bindBlob(first + 3, name, kLasting);
    s.bindBlob(first + 4, ExtensionOf(name), kLasting);
    const std::string_view kind = kindOf(row);
    kind.empty() ? s.bindNull(first + 5) : s.bindText(first + 5, kind, kLasting);
    const FileDetails* details = row.details ? &*row.details : nullptr;
    const LinkFacts* link = details && details->link ? &*details->link : nullptr;
    // These feed only the folder totals; they stay empty when there is no link and the stat is
    // unknown.
    std::optional<std::int64_t> size, modified;
    // For a link, the columns hold its own facts, not those of its target.
    if (link) {
        size = link->size;
        modified = link->modifiedSeconds;
        // The link's own facts: what lstat tells of it.
        s.bind(first + 6, link->size)
            .bind(first + 7, link->modifiedSeconds)
            .bind(first + 8, link->modifiedNanoseconds);
        s.bindOptional(first + 9, link->createdSeconds).bind(first + 10, link->accessedSeconds);
        s.bind(first + 11, link->modeBits).bindText(first + 12, link->mode, kLasting);
        s.bind(first + 13, static_cast<std::int64_t>(link->ownerId));
        s.bind(first + 14, static_cast<std::int64_t>(link->groupId));
        s.bindText(first + 15, link->owner, kLasting).bindText(first + 16, link->group, kLasting);
        s.bind(first + 17, static_cast<std::int64_t>(link->device));
        s.bind(first + 18, static_cast<std::int64_t>(link->inode));
        s.bindBlob(first + 19, link->target, kLasting);
    } else {
        if (row.stat.known) {
            size = row.stat.size;
            modified = row.stat.modifiedSeconds;
            s.bind(first + 6, row.stat.size).bind(first + 7, row.stat.modifiedSeconds);
            s.bind(first + 8, row.stat.modifiedNanoseconds);
        }
        if (details) {
            s.bindOptional(first + 9, details->createdSeconds)
                .bind(first + 10, details->accessedSeconds);
            s.bind(first + 11, details->modeBits).bindText(first + 12, details->mode, kLasting);
            s.bind(first + 13, static_cast<std::int64_t>(details->ownerId));
            s.bind(first + 14, static_cast<std::int64_t>(details->groupId));
            s.bindText(first + 15, details->owner, kLasting)
                .bindText(first + 16, details->group, kLasting);
        }
        // The listing's stat tells which file it is where its system does; the details
        // otherwise (Windows).
        const std::uint64_t device = row.stat.device ? row.stat.device
                                     : details       ? details->device
                                                     : 0;
        const std::uint64_t inode = row.stat.inode ? row.stat.inode : details ? details->inode : 0;
        // An inode of 0 means no system gave one; device and inode are then both left unbound,
        // even when a device is known.
        if (inode != 0) {
            s.bind(first + 17, static_cast<std::int64_t>(device))
                .bind(first + 18, static_cast<std::int64_t>(inode));
        }
    }
    // Empty when no checksum was read for this file; the column is then left unbound.
    if (!row.sha256.empty()) {
        s.bindText(first + 20, row.sha256, kLasting);
    }
    // Every bound row is counted in its folder, with its size and modification time when known.
    folders_->add(row.folder(), size, modified);
}

void SnapshotRows::finish(const RunReport& report) {
    try {
        // The insert thread is drained before the totals are flushed, because bind, run from
        // insert, is what adds to them.
        inserts_->finish();
        inserts_.reset();
        folders_->flush();
        folders_.reset();
        SqliteDatabase& db = this->db();
        auto run = db.prepare(
            "INSERT INTO run (command_line, started, ended, host, system, version, checksums, "
            "files, bytes) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        run.bindText(1, report.commandLine).bind(2, report.startSeconds);
        run.bind(3, report.endSeconds).bindText(4, HostName()).bindText(5, SystemName());
        run.bindText(6, QUORVANE_VERSION).bind(7, checksums_ ? 1 : 0);
        run.bind(8, report.files).bind(9, report.bytes);
        run.run();
        auto argument = db.prepare("INSERT INTO arguments (position, argument) VALUES (?1, ?2)");
        for (std::size_t i = 0; i < report.arguments.size(); ++i) {
            // Positions count from 1, in the order the run was given its arguments.
            argument.bind(1, static_cast<std::int64_t>(i) + 1).bindBlob(2, report.arguments[i]);
            argument.run();
        }
        auto listed = db.prepare("INSERT INTO listed (path) VALUES (?1)");
        for (const auto& path : report.listed) {
            listed.bindBlob(1, path);
            listed.run();
        }
        auto omission =
            db.prepare("INSERT INTO omissions (kind, path, reason) VALUES (?1, ?2, ?3)");
        for (const auto& o : report.omissions) {
            omission.bindText(1, omissionKind(o.kind)).bindBlob(2, o.path).bindText(3, o.reason);
            omission.run();
        }
        // The listing is over and its threads are done: SQLite sorts the index in pieces of
        // 4 MiB on helper threads instead of alone (0.40 s to 0.33 s for 1,000,000 files on
        // two cores).
        db.exec("PRAGMA threads = 2; PRAGMA cache_size = -4096;");
        CreateSnapshotIndexes(db);
        // The statements are finalized before the database is committed and closed.
        insert_.reset();
        insertMany_.reset();
        if (direct_) {
            // Ends the transaction begun when the database was opened in start; the database is
            // closed right after.
            direct_->exec("COMMIT");
            direct_.reset();
        } else {
            // Closed first so that its file is complete on disk before its bytes are read back.
            scratch_->close();
            copyOut();
        }
    } catch (const std::exception& e) {
        closeAll();
        throw snapshotFailure(e);
    }
    // Reached only when everything above succeeded, so commit_ never runs after a failure.
    scratch_.reset();
    commit_();
}

void SnapshotRows::copyOut() {
    std::ifstream in(toFsPath(scratch_->path()), std::ios::binary);
    // Reads in pieces of 1 MiB (1 << 20 = 1,048,576 bytes); gcount gives the length of the last,
    // shorter piece.
    std::string buffer(1 << 20, '\0');
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (const auto got = in.gcount(); got > 0) {
            write_(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    }
    // The loop ends both at end of file and on a read error; only end of file counts as success,
    // and a file that never opened fails here too.
    if (!in.eof()) {
        throw Failure(errnum::kPathFileAccessError, "cannot read back " + scratch_->path());
    }
}

}  // namespace quorvane
