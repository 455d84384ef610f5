#include "listing/row_workers.h"

#include <algorithm>
#include <utility>

namespace quorvane {

namespace {

// Rows held per thread: enough that a slow file does not leave the others idle at once.
constexpr std::size_t kRowsPerThread = 32;

}  // namespace

RowWorkers::RowWorkers(Work work, std::size_t threads, Waiting waiting,
                       std::chrono::milliseconds tick)
    : work_(std::move(work)), waiting_(std::move(waiting)), tick_(tick) {
    if (threads == 0) {
        threads = std::max(1u, std::thread::hardware_concurrency());
    }
    slots_ = std::vector<Slot>(threads * kRowsPerThread);
    try {
        for (std::size_t i = 0; i < threads; ++i) {
            threads_.emplace_back([this] { workAll(); });
        }
    } catch (...) {
        if (threads_.empty()) {
            throw;
        }
        // Fewer threads than asked for still do the work.
    }
}

RowWorkers::~RowWorkers() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

void RowWorkers::workAll() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || started_ < count_; });
        if (stop_) {
            return;
        }
        Slot& slot = slots_[(first_ + started_) % slots_.size()];
        ++started_;
        slot.state = State::kWorking;
        lock.unlock();
        work_(slot.row, slot.progress);
        lock.lock();
        slot.state = State::kDone;
        changed_.notify_all();
    }
}

bool RowWorkers::handBackFirst(std::unique_lock<std::mutex>& lock, const Done& done, bool wait,
                               Clock::time_point& tellAt) {
    if (count_ == 0) {
        return false;
    }
    Slot& slot = slots_[first_];
    if (slot.state != State::kDone) {
        if (!wait) {
            return false;
        }
        const auto finished = [&] { return slot.state == State::kDone; };
        if (!waiting_) {
            changed_.wait(lock, finished);
        }
        // Wakes every tick to tell how far the row has got.
        while (!changed_.wait_until(lock, tellAt, finished)) {
            const std::int64_t progress = slot.progress.load(std::memory_order_relaxed);
            // Unlocked, so that the workers go on meanwhile; the slot stays, as only this
            // thread hands rows back or puts new ones in.
            lock.unlock();
            waiting_(slot.row, progress);
            lock.lock();
            tellAt = Clock::now() + tick_;
        }
    }
    FileRow row = std::move(slot.row);
    first_ = (first_ + 1) % slots_.size();
    --count_;
    --started_;
    lock.unlock();
    done(row);
    lock.lock();
    return true;
}

void RowWorkers::add(FileRow row, const Done& done) {
    std::unique_lock lock(mutex_);
    // What is due goes first; a full ring waits for its oldest row.
    Clock::time_point tellAt = Clock::now() + tick_;
    while (handBackFirst(lock, done, count_ == slots_.size(), tellAt)) {
    }
    Slot& slot = slots_[(first_ + count_) % slots_.size()];
    slot.row = std::move(row);
    slot.state = State::kQueued;
    slot.progress.store(0, std::memory_order_relaxed);
    ++count_;
    lock.unlock();
    changed_.notify_one();
}

void RowWorkers::finish(const Done& done) {
    std::unique_lock lock(mutex_);
    // One wait from the first row to the last: rows that each take less than a tick are
    // told of too when together they take longer.
    Clock::time_point tellAt = Clock::now() + tick_;
    while (handBackFirst(lock, done, true, tellAt)) {
    }
}

}  // namespace quorvane
