#pragma once
// Wall-clock time in UTC.

#include <cstdint>
#include <string>

namespace hv {

struct UtcTime {
  int year = 1970, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
};

// Seconds since 1970-01-01 00:00:00 UTC.
std::int64_t unix_seconds();
// The calendar date and time of `seconds` (proleptic Gregorian calendar).
UtcTime utc_from_unix(std::int64_t seconds);
// "YYYY-MM-DD HH:MM:SS", zero-padded.
std::string format_utc(std::int64_t seconds);

}  // namespace hv
