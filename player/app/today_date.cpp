#include "player/app/today_date.h"

#include <chrono>

namespace hv::player {

CivilDate civil_from_days(std::int64_t z) {
  // Eras of 400 years (146,097 days) starting on 0000-03-01.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<std::int32_t>(year), static_cast<std::uint8_t>(month), static_cast<std::uint8_t>(day)};
}

CivilDate date_of_file_time(std::uint64_t ticks) {
  constexpr std::uint64_t kUnixEpoch = 116'444'736'000'000'000ull;
  constexpr std::uint64_t kTicksPerDay = 864'000'000'000ull;
  const std::uint64_t days = ticks > kUnixEpoch ? (ticks - kUnixEpoch) / kTicksPerDay : 0;
  return civil_from_days(static_cast<std::int64_t>(days));
}

CivilDate today_date() {
  using namespace std::chrono;
  const auto since_unix = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  const std::int64_t ticks_since_unix = since_unix / 100;
  const std::uint64_t ticks =
      ticks_since_unix > 0 ? 116'444'736'000'000'000ull + static_cast<std::uint64_t>(ticks_since_unix) : 0;
  return date_of_file_time(ticks);
}

}  // namespace hv::player
