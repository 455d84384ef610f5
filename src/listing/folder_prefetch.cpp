#include "listing/folder_prefetch.h"

#include <chrono>

#include "listing/file_facts.h"

namespace quorvane {

FolderPrefetch::FolderPrefetch(std::vector<std::string> items, bool withStat, std::size_t maxFiles)
    : items_(std::move(items)),
      maxFiles_(maxFiles),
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

void FolderPrefetch::readAll() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || readyFiles_ < maxFiles_; });
            if (stop_) {
                return;
            }
        }
        const std::string& item = items_[i];
        std::optional<Read> read;
        if (!item.empty() && IsFolder(item)) {
            read.emplace();
            read->index = i;
            read->listing.withStat = wantStats_;
            try {
                read->listing.files =
                    ListFolderFiles(item.substr(0, item.size() - 1), "*.*", read->listing.withStat);
            } catch (...) {
                read->listing.failure = std::current_exception();
            }
        }
        {
            const std::lock_guard lock(mutex_);
            if (read) {
                read->files = read->listing.files.size();
                readyFiles_ += read->files;
                ready_.push_back(std::move(*read));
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
    if (index >= items_.size()) {
        return std::nullopt;
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        while (!ready_.empty() && ready_.front().index < index) {
            drop();
            changed_.notify_all();
        }
        if (!ready_.empty() && ready_.front().index == index) {
            std::optional<Listing> listing;
            if (items_[index] == item) {
                listing = std::move(ready_.front().listing);
            }
            drop();
            changed_.notify_all();
            return listing;
        }
        if (next_ > index) {
            return std::nullopt;  // passed over: not a folder when the reader looked
        }
        if (!changed_.wait_for(lock, std::chrono::milliseconds(5), [&] { return next_ > index; })) {
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
}

}  // namespace quorvane
