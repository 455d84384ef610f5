#pragma once

#include <cstdint>

#include "workbook/spreadsheet.h"

namespace quorvane {

// The local calendar date and clock time of `seconds` since 1970-01-01 UTC. Beyond what the
// C library converts (a year that does not fit an int), UTC.
LocalDateTime LocalTimeOf(std::int64_t seconds);

// The calendar date and time of `seconds` in UTC, for any 64-bit count.
LocalDateTime UtcTimeOf(std::int64_t seconds);

// Seconds since 1970-01-01 of a date and time read as UTC: the inverse of UtcTimeOf.
std::int64_t SecondsOfUtc(const LocalDateTime& time);

// Seconds since 1970-01-01 UTC of a local date and time; a time that a change of offset
// skips or shows twice gets one of the readings near it.
std::int64_t SecondsOfLocalTime(const LocalDateTime& local);

// How far local time is ahead of UTC at `seconds`, which `local` shows: east is positive.
inline std::int64_t LocalOffsetSeconds(const LocalDateTime& local, std::int64_t seconds) {
    return SecondsOfUtc(local) - seconds;
}

}  // namespace quorvane
