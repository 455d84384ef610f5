#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/folder_reader.h"

namespace quorvane {

// Reads the folders of a listing run ahead of it, on a thread of its own, so that the run
// finds each folder's files ready when it gets there. A folder comes in pieces of at most
// `pieceSize` files, so a big one is never held whole; what has been read and not yet taken
// stays under `maxFiles` files, beyond the piece being read.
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
    };

    // `withStat`: whether the files come with their stats, until wantStats says otherwise.
    explicit FolderPrefetch(bool withStat, std::size_t maxFiles = 4096,
                            std::size_t pieceSize = 1024);
    ~FolderPrefetch();
    FolderPrefetch(const FolderPrefetch&) = delete;
    FolderPrefetch& operator=(const FolderPrefetch&) = delete;

    // The text of the next item of the folder list, numbered from 0 as they are added; a
    // folder item ends in its separator.
    void add(std::string item);
    // Whether the folders still to be read should come with each file's stat.
    void wantStats(bool want) { wantStats_ = want; }

    // The next piece of the listing of item `index` when it was read ahead for the text
    // `item`; nothing when it was not (not added, not a folder then, or another text). Items
    // before `index` not taken are dropped. While the reader is still at it, runs
    // `whileWaiting` every few milliseconds.
    std::optional<Listing> take(std::size_t index, const std::string& item,
                                const std::function<void()>& whileWaiting);

  private:
    struct Read {
        std::size_t index = 0;
        std::string item;
        Listing listing;
        std::size_t files = 0;
    };

    void readAll();
    bool publish(Read read);
    void drop();

    const std::size_t maxFiles_;
    const std::size_t pieceSize_;
    std::atomic<bool> wantStats_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::string> toRead_;
    std::size_t added_ = 0;
    std::deque<Read> ready_;
    std::size_t readyFiles_ = 0;
    // Items below this one have been read or passed over.
    std::size_t next_ = 0;
    bool stop_ = false;
    std::thread reader_;
};

}  // namespace quorvane
