#pragma once

#include <cstdint>
#include <optional>

#include "workbook/spreadsheet.h"

namespace quorvane {

// The local calendar date and clock time of `seconds` since 1970-01-01 UTC. Beyond what the
// C library converts (a year that does not fit an int), UTC.
LocalDateTime LocalTimeOf(std::int64_t seconds);

// The calendar date and time of `seconds` in UTC, for any 64-bit count.
LocalDateTime UtcTimeOf(std::int64_t seconds);

// Seconds since 1970-01-01 of a date and time read as UTC: the inverse of UtcTimeOf.
std::int64_t SecondsOfUtc(const LocalDateTime& time);

// A local date and time as seconds since 1970-01-01 UTC.
struct LocalTimeReading {
    // A time that a change of offset shows twice is the first of the two; one that it skips
    // has none.
    std::optional<std::int64_t> seconds;
    // For a skipped time: the first local time skipped, and the one the clock shows next.
    LocalDateTime skippedFrom;
    LocalDateTime skippedTo;
};
// Found by converting candidates back, as C libraries differ on such times.
LocalTimeReading ReadLocalTime(const LocalDateTime& local);

// How far local time is ahead of UTC at `seconds`, which `local` shows: east is positive.
inline std::int64_t LocalOffsetSeconds(const LocalDateTime& local, std::int64_t seconds) {
    return SecondsOfUtc(local) - seconds;
}

}  // namespace quorvane
