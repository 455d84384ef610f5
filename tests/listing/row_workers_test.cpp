#include "listing/row_workers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace quorvane {
namespace {

// Rows whose work takes very different times still come back whole and in order, also when
// the ring is full many times over.
TEST(RowWorkers, HandsRowsBackInTheirOrder) {
    for (const std::size_t threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(threads);
        RowWorkers workers(
            [](FileRow& row, RowWorkers::Progress&) {
                const int n = std::stoi(row.path);
                if (n % 7 == 0) {
                    std::this_thread::sleep_for(std::chrono::microseconds(300 * (n % 5)));
                }
                row.sha256 = "done " + row.path;
            },
            threads);
        std::vector<std::string> back;
        const auto done = [&](FileRow& row) {
            EXPECT_EQ(row.sha256, "done " + row.path);
            back.push_back(row.path);
        };
        for (int i = 0; i < 2000; ++i) {
            FileRow row;
            row.path = std::to_string(i);
            workers.add(std::move(row), done);
        }
        workers.finish(done);
        ASSERT_EQ(back.size(), 2000u);
        for (int i = 0; i < 2000; ++i) {
            EXPECT_EQ(back[i], std::to_string(i));
        }
    }
}

}  // namespace
}  // namespace quorvane
