#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "listing/file_row.h"

namespace quorvane {

// Hands rows to `insert` on a thread of its own, a batch at a time and in order, so that the
// listing goes on while SQLite stores them. A few batches wait at most; the first failure
// stops the inserting and is thrown by finish.
class InsertThread {
  public:
    explicit InsertThread(std::function<void(const std::vector<FileRow>&)> insert);
    // Waits for the thread; rows not yet inserted are dropped.
    ~InsertThread();
    InsertThread(const InsertThread&) = delete;
    InsertThread& operator=(const InsertThread&) = delete;

    void add(const FileRow& row);
    // Waits until every row is inserted. Throws what the first failed insert threw.
    void finish();

  private:
    void handOver(bool last);
    void run();

    std::function<void(const std::vector<FileRow>&)> insert_;
    std::vector<FileRow> batch_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<FileRow>> queue_;
    bool done_ = false;
    bool busy_ = false;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace quorvane
