#include "listing/folder_prefetch.h"

#include <chrono>

#include "listing/file_facts.h"

namespace quorvane {

FolderPrefetch::FolderPrefetch(bool withStat, std::size_t maxFiles, std::size_t pieceSize)
    : maxFiles_(maxFiles),
      pieceSize_(pieceSize),
      wantStats_(withStat),
      reader_([this] { readAll(); }) {}

FolderPrefetch::~FolderPrefetch() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    reader_.join();
}

void FolderPrefetch::add(std::string item) {
    {
        const std::lock_guard lock(mutex_);
        toRead_.push_back(std::move(item));
        ++added_;
    }
    changed_.notify_all();
}

void FolderPrefetch::readAll() {
    for (std::size_t i = 0;; ++i) {
        std::string item;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock,
                          [&] { return stop_ || (!toRead_.empty() && readyFiles_ < maxFiles_); });
            if (stop_) {
                return;
            }
            item = std::move(toRead_.front());
            toRead_.pop_front();
        }
        if (!item.empty() && IsFolder(item)) {
            const bool withStat = wantStats_;
            // A piece is handed on once the next one is read, so the last one is known as such.
            Read held{i, item, {{}, withStat, nullptr, false}, 0};
            bool piecesRead = false;
            try {
                ListFolderFilesInPieces(item.substr(0, item.size() - 1), "*.*", withStat,
                                        pieceSize_, [&](std::vector<FolderFile>& piece) {
                                            if (piecesRead) {
                                                held.listing.more = true;
                                                if (!publish(std::move(held))) {
                                                    return false;
                                                }
                                            }
                                            held = Read{i, item, {{}, withStat, nullptr, false}, 0};
                                            held.listing.files = std::move(piece);
                                            piecesRead = true;
                                            return true;
                                        });
            } catch (...) {
                // The pieces read before the failure come first, then the failure.
                const std::exception_ptr failure = std::current_exception();
                if (piecesRead) {
                    held.listing.more = true;
                    if (!publish(std::move(held))) {
                        return;
                    }
                }
                held = Read{i, item, {{}, withStat, failure, false}, 0};
            }
            if (!publish(std::move(held))) {
                return;
            }
        }
        {
            const std::lock_guard lock(mutex_);
            next_ = i + 1;
        }
        changed_.notify_all();
    }
}

// Hands a piece to the run once there is room for it; false when the reader is to stop.
bool FolderPrefetch::publish(Read read) {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stop_ || readyFiles_ < maxFiles_; });
        if (stop_) {
            return false;
        }
        read.files = read.listing.files.size();
        readyFiles_ += read.files;
        ready_.push_back(std::move(read));
    }
    changed_.notify_all();
    return true;
}

void FolderPrefetch::drop() {
    readyFiles_ -= ready_.front().files;
    ready_.pop_front();
}

std::optional<FolderPrefetch::Listing> FolderPrefetch::take(
    std::size_t index, const std::string& item, const std::function<void()>& whileWaiting) {
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!ready_.empty() && ready_.front().index < index) {
            drop();
            changed_.notify_all();
        }
        if (!ready_.empty() && ready_.front().index == index) {
            std::optional<Listing> listing;
            if (ready_.front().item == item) {
                listing = std::move(ready_.front().listing);
            } else {
                // Read for another text: none of its pieces is wanted.
                while (!ready_.empty() && ready_.front().index == index) {
                    drop();
                }
                changed_.notify_all();
                return listing;
            }
            drop();
            changed_.notify_all();
            return listing;
        }
        if (next_ > index || index >= added_) {
            return std::nullopt;  // passed over (not a folder when read), or never added
        }
        if (!changed_.wait_for(lock, std::chrono::milliseconds(5), [&] { return next_ > index; })) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
}

}  // namespace quorvane
