#include "listing/calendar_time.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "platform/local_time.h"

namespace quorvane {

LocalDateTime UtcTimeOf(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days to civil date, in eras of 400 years counted from 0000-03-01.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    return LocalDateTime{year,
                         month,
                         day,
                         static_cast<int>(rest / 3600),
                         static_cast<int>(rest / 60 % 60),
                         static_cast<int>(rest % 60)};
}

std::int64_t SecondsOfUtc(const LocalDateTime& t) {
    // Civil date to days, the inverse of the conversion above.
    const std::int64_t y = t.year - (t.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = t.month > 2 ? t.month - 3 : t.month + 9;
    const std::int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const std::int64_t days = era * 146097 + doe - 719468;
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

LocalDateTime LocalTimeOf(std::int64_t seconds) {
    std::tm local{};
    if (ToLocalTime(static_cast<std::time_t>(seconds), local)) {
        return LocalDateTime{std::int64_t{local.tm_year} + 1900,
                             local.tm_mon + 1,
                             local.tm_mday,
                             local.tm_hour,
                             local.tm_min,
                             local.tm_sec};
    }
    // No reader shows such a time as a date anyway.
    return UtcTimeOf(seconds);
}

}  // namespace quorvane

namespace quorvane {

namespace {

std::int64_t offsetAt(std::int64_t seconds) {
    return LocalOffsetSeconds(LocalTimeOf(seconds), seconds);
}

}  // namespace

LocalTimeReading ReadLocalTime(const LocalDateTime& local) {
    const std::int64_t asUtc = SecondsOfUtc(local);
    // Every offset the zone has within a day either side (no zone is further from UTC), then
    // the offsets where those lead.
    std::vector<std::int64_t> candidates;
    for (const std::int64_t at : {asUtc - 86400, asUtc, asUtc + 86400}) {
        candidates.push_back(asUtc - offsetAt(at));
    }
    for (std::size_t i = 0, n = candidates.size(); i < n; ++i) {
        candidates.push_back(asUtc - offsetAt(candidates[i]));
    }
    std::sort(candidates.begin(), candidates.end());
    LocalTimeReading reading;
    for (const std::int64_t seconds : candidates) {
        if (LocalTimeOf(seconds) == local) {
            reading.seconds = seconds;
            return reading;
        }
    }
    // Skipped: read with the offset before the change it lands after it, and the other way
    // round, so the change lies between the two readings.
    std::int64_t before = candidates.front();
    std::int64_t after = candidates.back();
    const std::int64_t offsetBefore = offsetAt(before);
    if (offsetAt(after) == offsetBefore) {
        reading.seconds = asUtc - offsetAt(asUtc);  // no change found: the plain reading
        return reading;
    }
    while (after - before > 1) {
        const std::int64_t middle = before + (after - before) / 2;
        (offsetAt(middle) == offsetBefore ? before : after) = middle;
    }
    reading.skippedFrom = UtcTimeOf(after + offsetBefore);
    reading.skippedTo = LocalTimeOf(after);
    return reading;
}

}  // namespace quorvane
