#include "listing/folder_prefetch.h"

#include <chrono>

#include "listing/file_facts.h"

namespace quorvane {

FolderPrefetch::FolderPrefetch(bool withStat, std::size_t maxFiles)
    : maxFiles_(maxFiles), wantStats_(withStat), reader_([this] { readAll(); }) {}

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
        Read read;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock,
                          [&] { return stop_ || (!toRead_.empty() && readyFiles_ < maxFiles_); });
            if (stop_) {
                return;
            }
            read.item = std::move(toRead_.front());
            toRead_.pop_front();
        }
        const bool folder = !read.item.empty() && IsFolder(read.item);
        if (folder) {
            read.index = i;
            read.listing.withStat = wantStats_;
            try {
                read.listing.files = ListFolderFiles(read.item.substr(0, read.item.size() - 1),
                                                     "*.*", read.listing.withStat);
            } catch (...) {
                read.listing.failure = std::current_exception();
            }
        }
        {
            const std::lock_guard lock(mutex_);
            if (folder) {
                read.files = read.listing.files.size();
                readyFiles_ += read.files;
                ready_.push_back(std::move(read));
            }
            next_ = i + 1;
        }
        changed_.notify_all();
    }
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
