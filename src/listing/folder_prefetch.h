#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder_reader.h"

namespace quorvane {

// The most folder reads in flight at once: a cold disk or a network share answers several at
// once faster than one after another.
inline constexpr std::size_t kFolderReaders = 12;

// For tests: how many readers a prefetch keeps when its caller leaves it open (0: as many as
// the reads' speed asks for),
// and what runs on the reader's thread before each folder is read, to slow a read down or to
// change the tree at a chosen point.
struct FolderReadHook {
    std::size_t readers = 0;
    std::function<void(const std::string& folder)> beforeRead;
};
FolderReadHook& FolderReadTesting();

// Reads the folders of a listing run ahead of it, several at once on threads of their own,
// so that the run finds each folder's files ready when it gets there, in the order it asked
// for them. A folder comes in pieces of at most `pieceSize` files, so a big one is never held
// whole; what has been read and not yet taken stays under `maxFiles` entries, beyond the
// pieces of the folder the run is waiting for.
class FolderPrefetch {
  public:
    // A piece of what ListFolderFiles(folder, "*.*", withStat) gives for one folder, or the
    // failure that ended it.
    struct Listing {
        std::vector<FolderFile> files;
        bool withStat = false;
        std::exception_ptr failure;
        // More of the folder follows: take the same item again.
        bool more = false;
        // For an item added with `withFolders`: the folder read, with every piece, and its
        // subfolders, with the last.
        std::optional<FolderIdentity> identity;
        std::vector<SubFolder> folders;
    };

    // `facts`: what the files come with; their stats until wantStats says otherwise.
    // `readers`: the reads in flight at once; 0 takes the default.
    explicit FolderPrefetch(FolderFileFacts facts, std::size_t maxFiles = 4096,
                            std::size_t pieceSize = 1024, std::size_t readers = 0);
    ~FolderPrefetch();
    FolderPrefetch(const FolderPrefetch&) = delete;
    FolderPrefetch& operator=(const FolderPrefetch&) = delete;

    // The text of the next item of the folder list, numbered from 0 as they are added; a
    // folder item ends in its separator, and an empty text holds the place of an item that
    // is not read ahead. `withFolders`: the read also tells the folder's subfolders.
    void add(std::string item, bool withFolders = false);
    // The items added so far.
    std::size_t added() const;
    // Whether the folders still to be read should come with each file's stat.
    void wantStats(bool want) { wantStats_ = want; }

    // The next piece of the listing of item `index` when it was read ahead for the text
    // `item`; nothing when it was not (not added, not readable as a folder, or another text):
    // the run then reads it itself. Items before `index` not taken are dropped. While the
    // readers are still at it, runs `whileWaiting` every few milliseconds.
    std::optional<Listing> take(std::size_t index, const std::string& item,
                                const std::function<void()>& whileWaiting);

  private:
    struct Slot {
        std::string item;
        bool withFolders = false;
        std::vector<Listing> pieces;
        std::size_t taken = 0;
        // The read is over: every piece is in `pieces`; none when it failed at once.
        bool done = false;
        // What the slot holds, in entries, as counted against the limit: nothing until it
        // is read.
        std::size_t weight = 0;
    };

    void readAll();
    void readOne(std::size_t index, const std::string& item, bool withFolders);
    bool publish(std::size_t index, std::optional<Listing> listing, bool last);
    void dropBefore(std::size_t index);
    void addReader();
    void roomMade();
    // Drops a slot and what it holds.
    void erase(std::map<std::size_t, Slot>::iterator slot);
    static std::size_t weightOf(const Listing& listing);

    const std::size_t maxFiles_;
    const std::size_t pieceSize_;
    std::atomic<bool> wantStats_;
    // The details with each file's stat, and the owners' names with them.
    const bool wantDetails_;
    const bool wantOwners_;
    const std::function<void(const std::string&)> beforeRead_;
    mutable std::mutex mutex_;
    // Readers wait here for an item or for room; the run waits on `ready_`.
    std::condition_variable work_;
    std::condition_variable ready_;
    std::map<std::size_t, Slot> slots_;
    std::size_t added_ = 0;
    // The next item to be read, and the item the run is at: the one read that may always go
    // on, whatever the others hold.
    std::size_t nextRead_ = 0;
    std::size_t runAt_ = 0;
    std::size_t held_ = 0;
    // Readers waiting for room, and for an item; the item the run waits for.
    std::size_t waitingForRoom_ = 0;
    std::size_t idleReaders_ = 0;
    static constexpr std::size_t kNobody = static_cast<std::size_t>(-1);
    std::size_t runWaitsFor_ = kNobody;
    std::size_t maxReaders_ = 0;
    bool stop_ = false;
    std::vector<std::thread> readers_;
    // Reads that waited on their device since the last reader was added; and, per reader,
    // the waits of its own read that were for the run.
    std::atomic<std::size_t> readsWaited_{0};
    static thread_local std::uint64_t ownWaits_;
    // Whether this reader's last read took long enough to count its waits on the next.
    static thread_local bool slowReads_;
};

}  // namespace quorvane
