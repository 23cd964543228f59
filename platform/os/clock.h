#pragma once
// Wall-clock time in UTC, and the process's age.

#include <cstdint>
#include <string>

#include "platform/core/result.h"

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

// Seconds since this process was started (forked), to the kernel's clock
// tick (10 ms): start-up is measured from there, dynamic loading included.
Result<double> seconds_since_process_start();

}  // namespace hv
