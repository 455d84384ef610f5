#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "listing/column_listing.h"
#include "listing/row_workers.h"
#include "platform/file_digest.h"
#include "platform/file_stat.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace quorvane {
namespace {

constexpr std::int64_t kMb = 1 << 20;
// Only a guard against a hang when what is waited for never comes.
constexpr auto kGiveUp = std::chrono::seconds(10);

// "1.0 MB": tenths, rounded down.
std::string megabytes(std::int64_t bytes) {
    return std::to_string(bytes / kMb) + "." + std::to_string(bytes % kMb * 10 / kMb) + " MB";
}

// What each call of the digest's pause was told, in order.
std::vector<std::int64_t> pausedAt;

// The counter grows by each piece as it is read, and ends at the size; the pause sees the
// same counts, from 0 before the first byte.
TEST(HashingProgress, DigestCountsTheBytesItReads) {
    for (const std::int64_t size : {std::int64_t{0}, std::int64_t{3}, 2 * kMb + 5}) {
        SCOPED_TRACE(size);
        test::TempDir dir;
        const std::string path = dir.file("f.bin", std::string(size, 'x'));
        std::atomic<std::int64_t> bytesRead{0};
        pausedAt.clear();
        SetDigestPauseForTests(
            [](const std::string&, std::int64_t read) { pausedAt.push_back(read); });
        const FileDigest digest = Sha256OfFile(path, StatPath(path), &bytesRead);
        SetDigestPauseForTests(nullptr);
        EXPECT_EQ(digest.outcome, FileDigest::Outcome::kRead);
        EXPECT_EQ(bytesRead.load(), size);
        ASSERT_FALSE(pausedAt.empty());
        EXPECT_EQ(pausedAt.front(), 0);
        EXPECT_EQ(pausedAt.back(), size);
        for (std::size_t i = 1; i < pausedAt.size(); ++i) {
            EXPECT_LT(pausedAt[i - 1], pausedAt[i]);
        }
    }
}

// The caller, held waiting for a row, is told on its own thread how far the work on that
// row has got, while the work is still going.
TEST(HashingProgress, WaitingCallerIsToldOfTheWorkInProgress) {
    std::mutex mutex;
    std::condition_variable seen;
    std::int64_t told = -1;
    bool offThread = false;
    const std::thread::id caller = std::this_thread::get_id();
    RowWorkers workers(
        [&](FileRow& row, RowWorkers::Progress& progress) {
            progress += 42;
            // Finishes only once the caller has been told of the 42.
            std::unique_lock lock(mutex);
            seen.wait_for(lock, kGiveUp, [&] { return told == 42; });
            row.sha256 = "done";
        },
        1,
        [&](const FileRow& row, std::int64_t progress) {
            EXPECT_EQ(row.path, "slow");
            const std::lock_guard lock(mutex);
            offThread = offThread || std::this_thread::get_id() != caller;
            told = progress;
            seen.notify_all();
        },
        std::chrono::milliseconds(1));
    FileRow row;
    row.path = "slow";
    std::vector<std::string> back;
    const auto done = [&](FileRow& finished) { back.push_back(finished.sha256); };
    workers.add(std::move(row), done);
    workers.finish(done);
    EXPECT_EQ(told, 42);
    EXPECT_FALSE(offThread);
    EXPECT_EQ(back, std::vector<std::string>{"done"});
}

class KeptRows : public RowSink {
  public:
    std::vector<FileRow> rows;
    void start() override {}
    void write(const FileRow& row) override { rows.push_back(row); }
    void finish(const RunReport&) override {}
    std::string workingFile() const override { return {}; }
};

// Notes what it is told and whether any of it came from another thread than the listing's;
// a worker may wait for a text.
class WatchedProgress : public ProgressDisplay {
  public:
    std::vector<double> values;
    std::vector<std::string> texts;
    bool offThread = false;

    void setValue(double percent) override {
        const std::lock_guard lock(mutex_);
        offThread = offThread || std::this_thread::get_id() != owner_;
        values.push_back(percent);
    }
    void setText(const std::string& text) override {
        const std::lock_guard lock(mutex_);
        offThread = offThread || std::this_thread::get_id() != owner_;
        texts.push_back(text);
        shown_.notify_all();
    }
    // Whether `text` was shown, waiting for it; else the last text shown.
    bool waitFor(const std::string& text, std::string& last) {
        std::unique_lock lock(mutex_);
        const bool shown =
            shown_.wait_for(lock, kGiveUp, [&] { return !texts.empty() && texts.back() == text; });
        last = texts.empty() ? "" : texts.back();
        return shown;
    }

  private:
    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable shown_;
};

// For the pause: the file held mid-way and the display it waits on.
struct Held {
    std::string path;
    WatchedProgress* display = nullptr;
    std::int64_t size = 0;
    std::int64_t at = -1;
    bool shown = false;
    std::string last;
} held;

// A file held still half read: the display says how much of it has been read, and the file
// still gets its checksum. The percentage stays the folders', and moves only forward.
TEST(HashingProgress, DisplayTellsOfAFileWhileItIsRead) {
    test::TempDir dir;
    const std::string top = dir.folder("L") + kSeparator;
    dir.file("L/a.txt", "abc");
    held.size = 2 * kMb;
    held.path = dir.file("L/big.bin", std::string(held.size, 'q'));
    const std::vector<ListItem> items = {{top, true, top.size()}};
    KeptRows sink;
    WatchedProgress display;
    held.display = &display;
    SetDigestPauseForTests([](const std::string& path, std::int64_t read) {
        if (path != held.path || held.at >= 0 || read < kMb) {
            return;
        }
        held.at = read;
        held.shown = held.display->waitFor(
            "Hashing: big.bin (" + megabytes(read) + " of " + megabytes(held.size) + ")",
            held.last);
    });
    std::vector<Omission> omissions;
    const ListingTotals totals =
        RunColumnListing({items, NeedsOf({Column::kName, Column::kSha256}), sink, display,
                          [&](Omission omission) { omissions.push_back(omission); }});
    SetDigestPauseForTests(nullptr);

    EXPECT_GT(held.at, 0);
    EXPECT_LT(held.at, held.size);
    EXPECT_TRUE(held.shown) << "held at " << held.at << ", shown \"" << held.last << "\"";
    EXPECT_FALSE(display.offThread);
    EXPECT_TRUE(omissions.empty());
    EXPECT_EQ(totals.files, 2);
    ASSERT_EQ(sink.rows.size(), 2u);
    for (const FileRow& row : sink.rows) {
        EXPECT_EQ(row.sha256, Sha256OfFile(row.path, StatPath(row.path)).sha256) << row.path;
    }
    ASSERT_FALSE(display.values.empty());
    for (std::size_t i = 0; i < display.values.size(); ++i) {
        EXPECT_LE(display.values[i], 100.0);
        EXPECT_GE(display.values[i], i == 0 ? 0.0 : display.values[i - 1]);
    }
    // The read over, the display is back at the folder.
    EXPECT_EQ(display.texts.back(), "Processing: " + top);
}

}  // namespace
}  // namespace quorvane
