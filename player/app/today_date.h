#pragma once
// Today's calendar date in UTC, for the account pages' age checks.

#include <cstdint>

namespace hv::player {

struct CivilDate {
  std::int32_t year = 1970;
  std::uint8_t month = 1;
  std::uint8_t day = 1;
  bool operator==(const CivilDate&) const = default;
};

// The proleptic Gregorian date of a day count since 1970-01-01.
CivilDate civil_from_days(std::int64_t days);

// The date of a time in 100-nanosecond ticks since 1601-01-01 UTC; a time
// before 1970 gives 1970-01-01.
CivilDate date_of_file_time(std::uint64_t ticks);

CivilDate today_date();

}  // namespace hv::player
