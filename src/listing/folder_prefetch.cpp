#include "listing/folder_prefetch.h"

#include <chrono>
#include <system_error>

#include "listing/file_facts.h"
#include "platform/thread_waits.h"

namespace quorvane {

namespace {

// A wait for one folder this long says the device is slow: more reads at once pay.
constexpr auto kLongWait = std::chrono::milliseconds(1);
// A read this long may have waited on its device.
constexpr auto kSlowRead = std::chrono::microseconds(200);

}  // namespace

thread_local std::uint64_t FolderPrefetch::ownWaits_ = 0;
thread_local bool FolderPrefetch::slowReads_ = true;

FolderReadHook& FolderReadTesting() {
    static FolderReadHook hook;
    return hook;
}

FolderPrefetch::FolderPrefetch(FolderFileFacts facts, std::size_t maxFiles, std::size_t pieceSize,
                               std::size_t readers)
    : maxFiles_(maxFiles),
      pieceSize_(pieceSize),
      wantStats_(facts.stat),
      wantDetails_(facts.details),
      wantOwners_(facts.owners),
      beforeRead_(FolderReadTesting().beforeRead) {
    if (readers == 0) {
        readers = FolderReadTesting().readers;
    }
    // Left to itself, it starts with one reader and adds more while the run waits long for
    // its folders: a device that makes each read wait is answered by more reads at once,
    // while folders in memory are read fastest by few threads that do not fight over them.
    maxReaders_ = readers ? readers : kFolderReaders;
    const std::size_t first = readers ? readers : 1;
    try {
        for (std::size_t i = 0; i < first; ++i) {
            readers_.emplace_back([this] { readAll(); });
        }
    } catch (const std::system_error&) {
        // Fewer threads than asked for still read ahead; none at all is the caller's to handle.
        if (readers_.empty()) {
            throw;
        }
        maxReaders_ = readers_.size();
    }
}

// One more reader, while the run waits and there is more to read than the readers have.
void FolderPrefetch::addReader() {
    if (readers_.size() >= maxReaders_ || nextRead_ >= added_) {
        return;
    }
    try {
        readers_.emplace_back([this] { readAll(); });
    } catch (const std::system_error&) {
        maxReaders_ = readers_.size();
    }
}

FolderPrefetch::~FolderPrefetch() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (auto& reader : readers_) {
        reader.join();
    }
}

void FolderPrefetch::add(std::string item, bool withFolders) {
    {
        const std::lock_guard lock(mutex_);
        Slot& slot = slots_[added_++];
        slot.item = std::move(item);
        slot.withFolders = withFolders;
        if (idleReaders_ == 0) {
            return;  // the busy readers take it when they are done
        }
    }
    work_.notify_one();
}

std::size_t FolderPrefetch::added() const {
    const std::lock_guard lock(mutex_);
    return added_;
}

void FolderPrefetch::readAll() {
    for (;;) {
        std::size_t index = 0;
        std::string item;
        bool withFolders = false;
        {
            std::unique_lock lock(mutex_);
            while (!stop_ && !(nextRead_ < added_ && (held_ < maxFiles_ || nextRead_ <= runAt_))) {
                const bool forRoom = nextRead_ < added_;
                (forRoom ? waitingForRoom_ : idleReaders_) += 1;
                work_.wait(lock);
                (forRoom ? waitingForRoom_ : idleReaders_) -= 1;
            }
            if (stop_) {
                return;
            }
            index = nextRead_++;
            const auto slot = slots_.find(index);
            if (slot == slots_.end()) {
                continue;  // passed by the run already
            }
            item = slot->second.item;
            withFolders = slot->second.withFolders;
        }
        readOne(index, item, withFolders);
    }
}

void FolderPrefetch::readOne(std::size_t index, const std::string& item, bool withFolders) {
    if (item.empty()) {
        publish(index, std::nullopt, true);
        return;
    }
    if (beforeRead_) {
        beforeRead_(item);
    }
    // Whether the read waited on its device, not counting the waits for the run. Asked of
    // the system only once one of this reader's reads took long: a quick read waited on
    // nothing worth more readers, and most reads of a tree in memory are quick.
    const auto started = std::chrono::steady_clock::now();
    const auto waitsBefore = slowReads_ ? ThreadWaitCount() : std::nullopt;
    ownWaits_ = 0;
    struct CountWaits {
        FolderPrefetch& prefetch;
        const std::optional<std::uint64_t>& before;
        std::chrono::steady_clock::time_point started;
        ~CountWaits() {
            slowReads_ = std::chrono::steady_clock::now() - started >= kSlowRead;
            const auto after = before ? ThreadWaitCount() : std::nullopt;
            if (before && after && *after > *before + prefetch.ownWaits_) {
                prefetch.readsWaited_.fetch_add(1, std::memory_order_relaxed);
            }
        }
    } countWaits{*this, waitsBefore, started};
    const bool withStat = wantStats_;
    // A piece is handed on once the next one is read, so the last one is known as such.
    Listing held{{}, withStat, nullptr, false, {}, {}};
    bool piecesRead = false;
    FolderExtras extras;
    try {
        ListFolderFilesInPieces(
            item.substr(0, item.size() - 1), "*.*",
            FolderFileFacts(withStat, wantDetails_, wantOwners_), pieceSize_,
            [&](std::vector<FolderFile>& piece) {
                if (piecesRead) {
                    held.more = true;
                    if (!publish(index, std::move(held), false)) {
                        return false;
                    }
                }
                held = Listing{std::move(piece), withStat, nullptr, false, extras.identity, {}};
                piecesRead = true;
                return true;
            },
            withFolders ? &extras : nullptr);
    } catch (...) {
        if (!piecesRead && !extras.identity) {
            // Not read at all: the run reads it itself and tells why it could not.
            publish(index, std::nullopt, true);
            return;
        }
        // The pieces read before the failure come first, then the failure.
        if (piecesRead) {
            held.more = true;
            if (!publish(index, std::move(held), false)) {
                return;
            }
        }
        held = Listing{{}, withStat, std::current_exception(), false, extras.identity, {}};
    }
    held.identity = extras.identity;
    held.folders = std::move(extras.folders);
    publish(index, std::move(held), true);
}

// Hands a piece to the run once there is room for it, or at once when the run waits for
// this very item; the last call of an item marks it done, with no piece for an item not
// read. False when the piece is not wanted any more.
bool FolderPrefetch::publish(std::size_t index, std::optional<Listing> listing, bool last) {
    {
        std::unique_lock lock(mutex_);
        // An item waiting to be read holds nothing; one read holds its names, and counts one
        // more so that empty folders read ahead are bounded too.
        const std::size_t weight = listing ? weightOf(*listing) : 0;
        const auto mayGoOn = [&] {
            return stop_ || index <= runAt_ || held_ + weight <= maxFiles_ || weight == 0;
        };
        if (!mayGoOn()) {
            // The wait for room is the run's, not the device's.
            const auto waitsBefore = ThreadWaitCount();
            while (!mayGoOn()) {
                ++waitingForRoom_;
                work_.wait(lock);
                --waitingForRoom_;
            }
            const auto waitsAfter = ThreadWaitCount();
            if (waitsBefore && waitsAfter) {
                ownWaits_ += *waitsAfter - *waitsBefore;
            }
        }
        const auto slot = slots_.find(index);
        if (stop_ || slot == slots_.end()) {
            return false;
        }
        if (listing) {
            slot->second.weight += weight;
            held_ += weight;
            slot->second.pieces.push_back(std::move(*listing));
        }
        slot->second.done = last;
        if (runWaitsFor_ != index) {
            return true;
        }
    }
    ready_.notify_one();
    return true;
}

void FolderPrefetch::roomMade() {
    if (waitingForRoom_ > 0) {
        work_.notify_all();
    }
}

std::size_t FolderPrefetch::weightOf(const Listing& listing) {
    return listing.files.size() + listing.folders.size() + 1;
}

void FolderPrefetch::erase(std::map<std::size_t, Slot>::iterator slot) {
    held_ -= slot->second.weight;
    slots_.erase(slot);
    roomMade();
}

void FolderPrefetch::dropBefore(std::size_t index) {
    while (!slots_.empty() && slots_.begin()->first < index) {
        erase(slots_.begin());
    }
}

std::optional<FolderPrefetch::Listing> FolderPrefetch::take(
    std::size_t index, const std::string& item, const std::function<void()>& whileWaiting) {
    std::unique_lock lock(mutex_);
    if (index > runAt_) {
        runAt_ = index;
    }
    dropBefore(index);
    roomMade();  // the run has moved on: a reader waiting for it may go on
    const auto waitFrom = std::chrono::steady_clock::now();
    for (;;) {
        const auto found = slots_.find(index);
        if (found == slots_.end()) {
            return std::nullopt;  // never added, or dropped
        }
        Slot& slot = found->second;
        if (slot.item != item) {
            erase(found);  // read for another text: none of it is wanted
            return std::nullopt;
        }
        if (slot.taken < slot.pieces.size()) {
            Listing listing = std::move(slot.pieces[slot.taken++]);
            slot.weight -= weightOf(listing);
            held_ -= weightOf(listing);
            if (listing.more) {
                roomMade();
            } else {
                erase(found);
            }
            return listing;
        }
        if (slot.done) {
            erase(found);
            return std::nullopt;  // not readable as a folder: the run reads it itself
        }
        const bool growing = readers_.size() < maxReaders_;
        runWaitsFor_ = index;
        const bool ready = ready_.wait_for(lock, std::chrono::milliseconds(growing ? 1 : 5), [&] {
            const auto again = slots_.find(index);
            return again == slots_.end() || again->second.done ||
                   again->second.taken < again->second.pieces.size();
        });
        runWaitsFor_ = kNobody;
        if (!ready) {
            // Where the system tells, only reads that waited on their device call for more;
            // a busy processor would not read faster with more threads.
            if (growing && std::chrono::steady_clock::now() - waitFrom >= kLongWait &&
                (!ThreadWaitCount() || readsWaited_.exchange(0) > 0)) {
                addReader();
            }
            lock.unlock();
            whileWaiting();
            lock.lock();
        }
    }
}

}  // namespace quorvane
