#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/failure.h"

namespace quorvane {

class SqliteDatabase;

// A snapshot that cannot be compared: `file` names it, the description says why.
class SnapshotUnreadable : public Failure {
  public:
    SnapshotUnreadable(const std::string& file, const std::string& reason)
        : Failure(errnum::kFileNotFound, "cannot compare " + file + ": " + reason) {}
};

// What a snapshot says of the run that made it.
struct SnapshotRun {
    std::string file;
    std::string commandLine;
    std::int64_t started = 0;
    std::int64_t ended = 0;
    std::string host;
    std::string system;
    std::string version;
    bool checksums = false;
    std::int64_t files = 0;
    std::int64_t bytes = 0;
    // Its PRAGMA user_version.
    std::int64_t schemaVersion = 0;
};

// Whether a run's filters take a file: `below` is its path below the listed folder that
// holds it; its size and modification time are those the other run saw.
using FileTaker = std::function<bool(std::string_view below, std::optional<std::int64_t> size,
                                     std::optional<std::int64_t> modified)>;
// The filters of a run from the arguments it was given; null when it takes every file.
using FiltersOf = std::function<FileTaker(const std::vector<std::string>& arguments)>;

// One file that differs between two snapshots.
struct FileChange {
    enum class Kind { kAdded, kRemoved, kChanged, kMoved, kNotSeen };
    Kind kind = Kind::kAdded;
    // Where it is now; for a file removed, or not seen by the newer run, where it was.
    std::string path;
    // Where a moved file was.
    std::string oldPath;
    std::optional<std::int64_t> oldSize, newSize, oldModified, newModified;
    std::string oldSha256, newSha256;
    // Changed: the facts that differ ("size, modified"); not seen: why.
    std::string facts;
};

// "added", "removed", ...: as the text formats' change column says it.
const char* ChangeName(FileChange::Kind kind);

// The files directly in one folder, before and after.
struct FolderChange {
    std::string folder;
    std::int64_t oldFiles = 0, newFiles = 0, oldBytes = 0, newBytes = 0;
};

// Two snapshots side by side, compared in SQL: both are attached to one connection, read
// together in the order of their paths (as bytes), and what differs is gathered in temporary tables
// that SQLite keeps on disk, so that memory stays small whatever the number of files. A file of one
// run that lies outside the other's paths or under a folder the other could not read or that the
// other's filters leave out, is "not seen", never added or removed. A path gone and another come
// with the same contents (the same checksum and size where both runs read checksums, else the same
// device, inode, size and modification time) is a move.
class SnapshotComparison {
  public:
    // Reads both; throws SnapshotUnreadable naming the file at fault, or Failure when the
    // comparison itself fails.
    SnapshotComparison(const std::string& oldFile, const std::string& newFile,
                       const FiltersOf& filtersOf = {});
    ~SnapshotComparison();

    const SnapshotRun& oldRun() const { return old_; }
    const SnapshotRun& newRun() const { return new_; }
    std::int64_t count(FileChange::Kind kind);
    // Added, removed, changed or moved: what makes the runs differ.
    bool anyChange();

    // The changes of one kind, by path.
    void eachChange(FileChange::Kind kind, const std::function<void(const FileChange&)>& take);
    // Every folder of either run, the largest change of size first.
    void eachFolder(const std::function<void(const FolderChange&)>& take);

    // What a run looked at: its paths, with its separator, and its filters.
    struct Scope {
        std::vector<std::string> listed;
        char separator = '/';
        FileTaker taker;
    };

  private:
    void attach(const std::string& file, const char* schema, SnapshotRun& run);
    void readScope(const char* schema, const SnapshotRun& run, const FiltersOf& filtersOf,
                   Scope& scope);
    void compare();
    void gatherDifferences();
    [[noreturn]] void throwReadFailure(const std::exception& e);

    std::unique_ptr<SqliteDatabase> db_;
    SnapshotRun old_;
    SnapshotRun new_;
    Scope oldScope_;
    Scope newScope_;
};

}  // namespace quorvane
