/*
 * Queues worksheet cell writes in batches and, when a thread can be started, writes them on that
 * thread while the caller goes on. The caller fills one batch, and handOver queues it, waiting
 * while eight are queued, then takes a spare or new batch to fill. The writer thread writes queued
 * batches in order under the C numeric locale and returns them emptied as spares. finish waits
 * until the queue is drained and the writer is idle. Without a thread, add writes each cell at
 * once and throws on a refusal.
 */
#include "workbook/cell_writer_thread.h"

#include <system_error>

#include "platform/c_numeric_locale.h"
#include "platform/failure.h"

namespace quorvane {

namespace {

// Cells per hand-over: few enough that the queue stays small, enough that taking the lock
// costs nothing next to writing them.
constexpr std::size_t kBatchCells = 512;
// At most 8 full batches of 512 cells, 4096 cells in all, wait while the writer works; handOver
// blocks beyond that.
constexpr std::size_t kBatchesQueued = 8;

}  // namespace

CellWriterThread::CellWriterThread(bool ownThread) : filling_(std::make_unique<Batch>()) {
    filling_->ops.reserve(kBatchCells);
    if (ownThread) {
        try {
            // Started in the body, after every member is built, so writeAll finds the mutex, the
            // condition variable and the queue ready.
            thread_ = std::thread([this] { writeAll(); });
        } catch (const std::system_error&) {
            // No thread to be had: each cell is written as it comes.
        }
    }
}

CellWriterThread::~CellWriterThread() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        // stop_ is set under the lock so that the writer, waiting on changed_, cannot miss it;
        // batches still in full_ are then left unwritten.
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

// Each text gets a NUL after it so the writer can pass C strings. An offset, unlike a pointer,
// stays valid as chars grows: keeping "ab" and then "c" gives offsets 0 and 3.
std::uint32_t CellWriterThread::keep(std::string_view text) {
    const auto offset = static_cast<std::uint32_t>(filling_->chars.size());
    filling_->chars.append(text);
    filling_->chars.push_back('\0');
    return offset;
}

void CellWriterThread::add(const Op& op) {
    filling_->ops.push_back(op);
    // Without a thread, the single cell is written at once under the C numeric locale, and the
    // batch is then emptied so that offsets restart at 0.
    if (!ownThread()) {
        {
            const CNumericLocale cLocale;
            write(*filling_);
        }
        filling_->ops.clear();
        filling_->chars.clear();
        if (const std::string failure = takeFailure(); !failure.empty()) {
            throw Failure(errnum::kAutomation, failure);
        }
    } else if (filling_->ops.size() >= kBatchCells) {
        handOver();
    }
}

CellWriterThread::Op CellWriterThread::cell(Kind kind, lxw_worksheet* sheet, lxw_row_t row,
                                            lxw_col_t col) {
    Op op{};
    op.kind = kind;
    op.sheet = sheet;
    op.row = row;
    op.col = col;
    return op;
}

void CellWriterThread::writeString(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col,
                                   std::string_view text) {
    Op op = cell(Kind::String, sheet, row, col);
    op.text = keep(text);
    add(op);
}

void CellWriterThread::writeNumber(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col,
                                   double number) {
    Op op = cell(Kind::Number, sheet, row, col);
    op.number = number;
    add(op);
}

void CellWriterThread::writeDateTime(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col,
                                     const lxw_datetime& time, lxw_format* format) {
    Op op = cell(Kind::DateTime, sheet, row, col);
    op.time = time;
    op.format = format;
    add(op);
}

void CellWriterThread::writeUrl(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col,
                                std::string_view url, std::string_view text) {
    Op op = cell(Kind::Url, sheet, row, col);
    op.url = keep(url);
    op.text = keep(text);
    add(op);
}

void CellWriterThread::handOver() {
    std::unique_lock lock(mutex_);
    // Blocks while 8 batches wait, which bounds memory when the writer falls behind; the writer's
    // notify after it takes a batch wakes this wait.
    changed_.wait(lock, [&] { return full_.size() < kBatchesQueued; });
    full_.push_back(std::move(filling_));
    if (spare_.empty()) {
        filling_ = std::make_unique<Batch>();
        filling_->ops.reserve(kBatchCells);
    } else {
        filling_ = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    changed_.notify_all();
}

void CellWriterThread::finish() {
    // A partly filled batch is handed over too, so finish covers every cell.
    if (!filling_->ops.empty()) {
        handOver();
    }
    std::unique_lock lock(mutex_);
    // Both conditions are needed: a batch taken off full_ is still being written while writing_ is
    // true.
    changed_.wait(lock, [&] { return full_.empty() && !writing_; });
}

std::string CellWriterThread::takeFailure() {
    if (!failed_.load(std::memory_order_acquire)) {
        return {};
    }
    const std::lock_guard lock(mutex_);
    std::string failure;
    failure.swap(failure_);
    failed_.store(false, std::memory_order_relaxed);
    return failure;
}

void CellWriterThread::writeAll() {
    // The writer prints its numbers with the C library, in this thread's locale.
    const CNumericLocale cLocale;
    std::unique_lock lock(mutex_);
    for (;;) {
        // The lock is held while waiting and is released only around write, so full_, spare_ and
        // writing_ are never touched unlocked.
        changed_.wait(lock, [&] { return stop_ || !full_.empty(); });
        if (stop_) {
            return;
        }
        std::unique_ptr<Batch> batch = std::move(full_.front());
        full_.pop_front();
        writing_ = true;
        lock.unlock();
        changed_.notify_all();
        write(*batch);
        batch->ops.clear();
        batch->chars.clear();
        lock.lock();
        spare_.push_back(std::move(batch));
        writing_ = false;
        changed_.notify_all();
    }
}

void CellWriterThread::write(const Batch& batch) {
    const char* chars = batch.chars.data();
    for (const Op& op : batch.ops) {
        lxw_error error = LXW_NO_ERROR;
        const char* operation = "Writing a cell";
        switch (op.kind) {
            case Kind::String:
                error = worksheet_write_string(op.sheet, op.row, op.col, chars + op.text, nullptr);
                break;
            case Kind::Number:
                error = worksheet_write_number(op.sheet, op.row, op.col, op.number, nullptr);
                break;
            case Kind::DateTime: {
                // Copied because the library call takes a non-const pointer and op is const.
                lxw_datetime time = op.time;
                error = worksheet_write_datetime(op.sheet, op.row, op.col, &time, op.format);
                break;
            }
            case Kind::Url:
                operation = "Adding a hyperlink";
                error = worksheet_write_url_opt(op.sheet, op.row, op.col, chars + op.url, nullptr,
                                                chars + op.text, nullptr);
                break;
        }
        if (error != LXW_NO_ERROR) {
            const std::lock_guard lock(mutex_);
            // Only the first refusal since the last take is kept; later ones are ignored, but the
            // rest of the batch is still written.
            if (failure_.empty()) {
                failure_ = std::string(operation) + " failed: " + lxw_strerror(error);
                failed_.store(true, std::memory_order_release);
            }
        }
    }
}

}  // namespace quorvane
