#pragma once

#include <cstdint>
#include <optional>

namespace localclock {

// Seconds since 1970 of a wall-clock time in the system's zone, as QDateTime reads
// it; nothing for a date or time that does not exist. Cheap on repeated calls within
// a day: the C library re-reads the zone file on every mktime, so a day without a
// change of offset is read from its offset instead.
std::optional<int64_t> Seconds(int year, int month, int day, int hour, int minute, int second);

}  // namespace localclock
