#pragma once

#include <xlsxwriter.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quorvane {

// Makes the writer's cell calls on a thread of its own, in the order they are handed over,
// so that turning rows into XML overlaps with finding the next files. The caller checks
// beforehand whatever the writer would refuse, so that a refusal is reported with the call
// that caused it; one met here all the same is kept for takeFailure. What has been handed
// over and not yet written stays under a few thousand cells. Without a thread of its own
// (not asked for, or none to be had) each cell is written as it is handed over, and a
// refusal is thrown as Failure by that call.
class CellWriterThread {
  public:
    explicit CellWriterThread(bool ownThread = true);
    // Cells not yet written are dropped.
    ~CellWriterThread();
    CellWriterThread(const CellWriterThread&) = delete;
    CellWriterThread& operator=(const CellWriterThread&) = delete;

    void writeString(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, std::string_view text);
    void writeNumber(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, double number);
    void writeDateTime(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, const lxw_datetime& time,
                       lxw_format* format);
    void writeUrl(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col, std::string_view url,
                  std::string_view text);

    // Waits until every cell handed over is written. Until the next cell is handed over,
    // the caller may use the workbook itself.
    void finish();
    // The first call the writer refused since the last take, as "<operation> failed:
    // <reason>"; "" when none was.
    std::string takeFailure();
    // Whether the cells are written later, on the thread: only then must the caller check
    // ahead what the writer would refuse.
    bool ownThread() const { return thread_.joinable(); }

  private:
    enum class Kind : std::uint8_t { String, Number, DateTime, Url };
    struct Op {
        Kind kind;
        lxw_col_t col;
        lxw_row_t row;
        lxw_worksheet* sheet;
        // Offsets into the batch's characters, each text ending in a NUL.
        std::uint32_t text;
        std::uint32_t url;
        double number;
        lxw_datetime time;
        lxw_format* format;
    };
    struct Batch {
        std::vector<Op> ops;
        std::string chars;
    };

    static Op cell(Kind kind, lxw_worksheet* sheet, lxw_row_t row, lxw_col_t col);
    std::uint32_t keep(std::string_view text);
    void add(const Op& op);
    void handOver();
    void writeAll();
    void write(const Batch& batch);

    std::unique_ptr<Batch> filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::unique_ptr<Batch>> full_;
    std::vector<std::unique_ptr<Batch>> spare_;
    bool writing_ = false;
    bool stop_ = false;
    std::string failure_;
    // Whether failure_ holds one, read without the lock on every cell.
    std::atomic<bool> failed_{false};
    std::thread thread_;
};

}  // namespace quorvane
