#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
    // How far the work on a row has got, in whatever the work counts (bytes read); the work
    // adds to it as it goes, and it starts at 0 for each row.
    using Progress = std::atomic<std::int64_t>;
    using Work = std::function<void(FileRow&, Progress&)>;
    using Done = std::function<void(FileRow&)>;
    // Told, on the caller's thread, once every `tick` that `add` or `finish` spends waiting
    // for a row, of that row and how far its work has got. It may read the row's path and
    // stat only: the work may be filling in the rest.
    using Waiting = std::function<void(const FileRow&, std::int64_t progress)>;

    // `threads` 0: as many as the machine has cores. Throws std::system_error when no
    // thread can be had.
    RowWorkers(Work work, std::size_t threads = 0, Waiting waiting = {},
               std::chrono::milliseconds tick = std::chrono::milliseconds(150));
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
        Progress progress{0};
    };

    void workAll();
    using Clock = std::chrono::steady_clock;
    // Hands back the first row once it is done; false when there is none to hand back.
    // Waiting past `tellAt` tells `waiting_`, and moves `tellAt` a tick on.
    bool handBackFirst(std::unique_lock<std::mutex>& lock, const Done& done, bool wait,
                       Clock::time_point& tellAt);

    Work work_;
    Waiting waiting_;
    std::chrono::milliseconds tick_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // A ring: `first_` is the oldest row not handed back, `count_` rows from there are held,
    // `started_` of them (from the first) have been taken by a worker. Never resized: a
    // slot stays where it is while a worker or a waiting caller holds it.
    std::vector<Slot> slots_;
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    std::size_t started_ = 0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace quorvane
