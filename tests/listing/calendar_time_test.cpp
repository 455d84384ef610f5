/*
 * Checks ReadLocalTime against the time zone database around clock changes. For each case TZ is
 * set through ScopedZone for one loop pass and a local date-time is read. The result is either its
 * epoch seconds or, for a wall time that never occurred in that zone, no seconds together with the
 * start and end of the skipped span. Overlaps must resolve to the earlier instant. The test is
 * compiled only off Windows.
 */
#include "listing/calendar_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "support/scoped_zone.h"

namespace quorvane {
namespace {

#ifndef _WIN32
// Windows' C library knows no zone by its IANA name.
TEST(ReadLocalTime, ShownTwiceIsTheFirstAndSkippedNamesTheJump) {
    struct Case {
        const char* zone;
        LocalDateTime local;
        std::optional<std::int64_t> seconds;  // none: skipped
        // Compared only when seconds is empty; the other cases leave them at their defaults.
        LocalDateTime skippedFrom = {}, skippedTo = {};
    };
    const Case cases[] = {
        {"Europe/Berlin", {2026, 3, 29, 1, 59, 59}, 1774745999},
        {"Europe/Berlin", {2026, 3, 29, 2, 0, 0}, {}, {2026, 3, 29, 2, 0, 0}, {2026, 3, 29, 3}},
        {"Europe/Berlin", {2026, 3, 29, 2, 30, 0}, {}, {2026, 3, 29, 2, 0, 0}, {2026, 3, 29, 3}},
        {"Europe/Berlin", {2026, 3, 29, 3, 0, 0}, 1774746000},
        // 02:30+02:00, not 02:30+01:00 an hour later.
        {"Europe/Berlin", {2026, 10, 25, 2, 30, 0}, 1792888200},
        {"Europe/Berlin", {2026, 10, 25, 3, 0, 0}, 1792893600},
        {"Europe/Berlin", {2026, 6, 1}, 1780264800},
        // Local mean time, +00:53:28, gave way to +01:00 at midnight.
        {"Europe/Berlin", {1893, 4, 1, 0, 3, 0}, {}, {1893, 4, 1}, {1893, 4, 1, 0, 6, 32}},
        {"Europe/Berlin", {1893, 3, 31, 23, 59, 59}, -2422054409},
        // A change at midnight: the day starts at 01:00.
        {"America/Santiago", {2026, 9, 6}, {}, {2026, 9, 6}, {2026, 9, 6, 1}},
        {"America/Santiago", {2026, 9, 6, 1}, 1788667200},
        // Half an hour, shown twice: the first is still +11:00.
        {"Australia/Lord_Howe", {2026, 4, 5, 1, 45}, 1775313900},
        {"Australia/Lord_Howe",
         {2026, 10, 4, 2, 15},
         {},
         {2026, 10, 4, 2, 0, 0},
         {2026, 10, 4, 2, 30}},
        {"UTC", {2026, 3, 29, 2, 30, 0}, 1774751400},
    };
    for (const auto& c : cases) {
        const test::ScopedZone zone(c.zone);
        // Names the zone and local time so a failure points at its case.
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.local.year) + "-" +
                     std::to_string(c.local.month) + "-" + std::to_string(c.local.day) + " " +
                     std::to_string(c.local.hour) + ":" + std::to_string(c.local.minute));
        const LocalTimeReading reading = ReadLocalTime(c.local);
        EXPECT_EQ(reading.seconds, c.seconds);
        if (!c.seconds) {
            EXPECT_EQ(reading.skippedFrom, c.skippedFrom);
            EXPECT_EQ(reading.skippedTo, c.skippedTo);
        }
    }
}
#endif

}  // namespace
}  // namespace quorvane
