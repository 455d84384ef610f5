/*
 * Tests the report text and ErrorTrap. ErrorReportText joins the description, CR LF, the location,
 * "at line N", CR CR and a fixed request. ErrorTrap runs a callable, catches what it throws,
 * passes the report text to the reporter and lets the caller go on. With reportRepeatsOnce, a
 * failure of the same line and description is reported only the first time and counted after that.
 */
#include "listing/error_report.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/fakes.h"

namespace quorvane {
namespace {

TEST(ErrorReportText, IsBuiltPieceByPiece) {
    struct Case {
        std::string description;
        std::string expected;
    };
    const std::string tail =
        "in Quorvane2021/08/31.Form1.PushButton1_Click at line 186\r\r"
        "Please email screenshot of this message to support@tellwyn.example";
    const Case cases[] = {
        {"File not found", "File not found\r\n" + tail},
        {"", "\r\n" + tail},
        {"Ends in a break\r\n", "Ends in a break\r\n\r\n" + tail},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            ErrorReportText(c.description, "in Quorvane2021/08/31.Form1.PushButton1_Click ", 186),
            c.expected);
    }
}

TEST(ErrorTrap, ReportsEachFailureAndGoesOn) {
    test::RecordingReporter reporter;
    ErrorTrap trap(reporter, "in X ");
    int ran = 0;
    for (int pass = 0; pass < 3; ++pass) {
        trap.run(120, [] { throw std::runtime_error("boom"); });
        // Reaching this line after each throw shows that run swallows the failure.
        ++ran;
    }
    EXPECT_EQ(ran, 3);
    ASSERT_EQ(reporter.reports.size(), 3u);
    EXPECT_EQ(reporter.reports[0].substr(0, 24), "boom\r\nin X at line 120\r\r");
}

TEST(ErrorTrap, RepeatedFailureIsReportedOnceAndCounted) {
    test::RecordingReporter reporter;
    ErrorTrap trap(reporter, "in X ");
    trap.reportRepeatsOnce();
    struct Step {
        int line;
        const char* description;
    };
    // "gone" comes again before the "full" of line 122 does, but was first reported after it.
    const Step steps[] = {{120, "full"}, {120, "full"}, {122, "full"}, {120, "gone"},
                          {120, "gone"}, {120, "full"}, {122, "full"}, {124, "other"}};
    int ran = 0;
    for (const auto& step : steps) {
        trap.run(step.line, [&] { throw std::runtime_error(step.description); });
        ++ran;
    }
    EXPECT_EQ(ran, 8);  // every statement after a failure still runs
    EXPECT_THAT(reporter.lines(), ::testing::ElementsAre(120, 122, 120, 124));
    const auto repeats = trap.repeats();  // in the order of the first reports
    // 124 "other" failed once and is absent, so only failures that came again are listed.
    ASSERT_EQ(repeats.size(), 3u);
    EXPECT_EQ(repeats[0].line, 120);
    EXPECT_EQ(repeats[0].description, "full");
    EXPECT_EQ(repeats[0].more, 2);
    EXPECT_EQ(repeats[1].line, 122);
    EXPECT_EQ(repeats[1].more, 1);
    EXPECT_EQ(repeats[2].line, 120);
    EXPECT_EQ(repeats[2].description, "gone");
    EXPECT_EQ(repeats[2].more, 1);
}

TEST(ErrorTrap, FailedTestCountsAsPassed) {
    test::RecordingReporter reporter;
    ErrorTrap trap(reporter, "in X ");
    // A throwing test is reported and counts as true; a plain false is returned as false without a
    // report.
    EXPECT_TRUE(trap.test(130, []() -> bool { throw std::runtime_error("Type mismatch"); }));
    EXPECT_FALSE(trap.test(132, [] { return false; }));
    ASSERT_EQ(reporter.reports.size(), 1u);
    EXPECT_NE(reporter.reports[0].find("at line 130"), std::string::npos);
}

}  // namespace
}  // namespace quorvane
