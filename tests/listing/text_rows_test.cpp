/*
 * Checks IsoLocalTime on seconds since the epoch, under a zone that ScopedZone sets for each case.
 * A time is written with its zone's offset when it can be. When the offset has seconds, or the
 * year needs more than four digits or falls before year 0, the time is written in UTC with Z and a
 * signed, expanded year. Skipped on Windows.
 */
#include "listing/text_rows.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "support/scoped_zone.h"

namespace quorvane {
namespace {

#ifndef _WIN32
// Windows' C library knows no zone by its IANA name.
TEST(IsoLocalTime, LocalWithItsOffsetElseUtcWithAnExpandedYear) {
    struct Case {
        const char* zone;
        std::int64_t seconds;
        const char* text;
    };
    // Berlin's local mean time has seconds in its offset, so that case falls back to Z.
    // Kiritimati's -10:40 is whole minutes, so it keeps its offset. The last case steps back 9999
    // years at the Gregorian 146097 days per 400 years.
    const Case cases[] = {
        {"Europe/Berlin", 1774747800, "2026-03-29T03:30:00+02:00"},
        {"Europe/Berlin", 1792890900, "2026-10-25T02:15:00+01:00"},
        {"America/St_Johns", 1780264800, "2026-05-31T19:30:00-02:30"},
        {"Pacific/Kiritimati", 1630404000, "2021-09-01T00:00:00+14:00"},
        // Local mean time, +00:53:28 in Berlin and -10:40 at Kiritimati.
        {"Europe/Berlin", -2422054409, "1893-03-31T23:06:31Z"},
        {"Europe/Berlin", -2422054408, "1893-04-01T00:06:32+01:00"},
        {"Pacific/Kiritimati", 0, "1969-12-31T13:20:00-10:40"},
        {"UTC", 253402300799, "9999-12-31T23:59:59+00:00"},
        {"UTC", 253402300800, "+10000-01-01T00:00:00Z"},
        {"Europe/Berlin", 253402300800, "+10000-01-01T00:00:00Z"},
        {"UTC", -62167219200, "0000-01-01T00:00:00+00:00"},
        {"UTC", -62167219201, "-00001-12-31T23:59:59Z"},
        {"UTC", -62167219201 - 9999LL * 146097 / 400 * 86400, "-10000-12-31T23:59:59Z"},
    };
    for (const auto& c : cases) {
        const test::ScopedZone zone(c.zone);
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.seconds));
        EXPECT_EQ(IsoLocalTime(c.seconds), c.text);
    }
}
#endif

}  // namespace
}  // namespace quorvane
