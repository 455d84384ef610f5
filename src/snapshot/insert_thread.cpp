/*
 * add fills batch_ on the caller's thread. Every 512 rows, handOver moves the batch into queue_
 * under the mutex, blocking while 8 batches already wait. run, on the worker thread, takes batches
 * in order and calls insert_ outside the lock, with busy_ set while a batch is in hand. One
 * condition variable wakes both sides. finish must be called to learn of a failure; the destructor
 * drops whatever is still queued.
 */
#include "snapshot/insert_thread.h"

namespace quorvane {

namespace {

constexpr std::size_t kBatchRows = 512;
constexpr std::size_t kWaitingBatches = 8;

}  // namespace

InsertThread::InsertThread(std::function<void(const std::vector<FileRow>&)> insert)
    : insert_(std::move(insert)), thread_([this] { run(); }) {
    batch_.reserve(kBatchRows);
}

InsertThread::~InsertThread() {
    {
        const std::lock_guard lock(mutex_);
        done_ = true;
        // The queue is emptied, so run returns at its next wake without inserting more. A batch
        // already being inserted finishes before join returns.
        queue_.clear();
    }
    changed_.notify_all();
    thread_.join();
}

void InsertThread::add(const FileRow& row) {
    batch_.push_back(row);
    if (batch_.size() >= kBatchRows) {
        handOver(false);
    }
}

void InsertThread::handOver(bool last) {
    std::unique_lock lock(mutex_);
    // The wait also ends on a failure, so a caller never blocks forever behind a worker that has
    // stopped.
    changed_.wait(lock, [&] { return queue_.size() < kWaitingBatches || failure_; });
    // After a failure, batches are thrown away instead of queued.
    if (!batch_.empty() && !failure_) {
        queue_.push_back(std::move(batch_));
    }
    batch_ = {};
    // The last hand-over reserves nothing, so no empty 512-row buffer is kept after finish.
    batch_.reserve(last ? 0 : kBatchRows);
    lock.unlock();
    changed_.notify_all();
}

void InsertThread::finish() {
    handOver(true);
    std::unique_lock lock(mutex_);
    // Waiting only for an empty queue would return while the worker still inserts the final batch,
    // so busy_ must be clear too.
    changed_.wait(lock, [&] { return (queue_.empty() && !busy_) || failure_; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void InsertThread::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [&] { return done_ || !queue_.empty(); });
        if (done_) {
            return;
        }
        std::vector<FileRow> rows = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        changed_.notify_all();
        std::exception_ptr failure;
        try {
            insert_(rows);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        busy_ = false;
        if (failure) {
            failure_ = failure;
            // The first failure is kept and the waiting batches are dropped. Later failures cannot
            // occur, because nothing more is queued.
            queue_.clear();
        }
        changed_.notify_all();
    }
}

}  // namespace quorvane
