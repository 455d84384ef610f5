#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "listing/file_row.h"

namespace quorvane {

// Does the slow part of each row (reading a file whole for its checksum) on threads of
// their own, several rows at once, and hands the rows back in the order they came. At most
// a few rows per thread are held at a time.
class RowWorkers {
  public:
    using Work = std::function<void(FileRow&)>;
    using Done = std::function<void(FileRow&)>;

    // `threads` 0: as many as the machine has cores. Throws std::system_error when no
    // thread can be had.
    RowWorkers(Work work, std::size_t threads = 0);
    // Rows not yet handed back are dropped.
    ~RowWorkers();
    RowWorkers(const RowWorkers&) = delete;
    RowWorkers& operator=(const RowWorkers&) = delete;

    // Hands a row over; `done` gets, on the caller's thread, every row that is finished and
    // due, first to last.
    void add(FileRow row, const Done& done);
    // Waits for every row handed over and gives each to `done` in turn.
    void finish(const Done& done);

  private:
    enum class State { kQueued, kWorking, kDone };
    struct Slot {
        FileRow row;
        State state = State::kQueued;
    };

    void workAll();
    // Hands back the first row once it is done; false when there is none to hand back.
    bool handBackFirst(std::unique_lock<std::mutex>& lock, const Done& done, bool wait);

    Work work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // A ring: `first_` is the oldest row not handed back, `count_` rows from there are held,
    // `started_` of them (from the first) have been taken by a worker.
    std::vector<Slot> slots_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::size_t started_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace quorvane
