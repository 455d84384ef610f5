/*
 * Checks that an `InsertThread` passes every added row to its callback, in the order added, by the
 * time `finish` returns. It also checks that an exception thrown by the callback comes back out of
 * `finish` unchanged, and that an `InsertThread` destroyed without `finish` still lets the test
 * end.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "snapshot/insert_thread.h"

namespace quorvane {
namespace {

FileRow rowNamed(int n) {
    FileRow row;
    row.path = "/f" + std::to_string(n);
    return row;
}

// Every row, in order, across many batches; the first failure stops the inserting and comes
// out of finish; rows left waiting are dropped without a hang.
TEST(InsertThread, RowsInOrderAndTheFirstFailure) {
    // Read only after `finish` and the end of the block.
    std::vector<std::string> seen;
    {
        InsertThread inserts([&](const std::vector<FileRow>& rows) {
            for (const auto& row : rows) {
                seen.push_back(row.path);
            }
        });
        for (int i = 0; i < 5000; ++i) {
            inserts.add(rowNamed(i));
        }
        inserts.finish();
    }
    ASSERT_EQ(seen.size(), 5000u);
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], "/f" + std::to_string(i));
    }

    int tried = 0;
    InsertThread failing([&](const std::vector<FileRow>& rows) {
        for (const auto& row : rows) {
            ++tried;
            if (row.path == "/f700") {
                throw std::runtime_error("disk full");
            }
        }
    });
    for (int i = 0; i < 5000; ++i) {
        failing.add(rowNamed(i));
    }
    EXPECT_THROW(
        {
            try {
                failing.finish();
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "disk full");
                throw;
            }
        },
        std::runtime_error);
    // 701 counts rows `/f0` through `/f700`. The rows after the row that threw, in its batch and
    // in every later batch, never reach the callback.
    EXPECT_EQ(tried, 701);

    // Never finished: the test ends only if destroying it with 3000 rows still waiting returns.
    InsertThread dropped([](const std::vector<FileRow>&) {});
    for (int i = 0; i < 3000; ++i) {
        dropped.add(rowNamed(i));
    }
}

}  // namespace
}  // namespace quorvane
