#include "platform/os/clock.h"

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>

#include "platform/fs/files.h"

namespace hv {

std::int64_t unix_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

UtcTime utc_from_unix(std::int64_t secs) {
  using namespace std::chrono;
  sys_seconds tp{seconds{secs}};
  auto day_point = floor<days>(tp);
  year_month_day ymd{day_point};
  hh_mm_ss hms{tp - day_point};
  return UtcTime{static_cast<int>(ymd.year()), static_cast<int>(unsigned(ymd.month())),
                 static_cast<int>(unsigned(ymd.day())), static_cast<int>(hms.hours().count()),
                 static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count())};
}

std::string format_utc(std::int64_t secs) {
  UtcTime t = utc_from_unix(secs);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

Result<double> seconds_since_process_start() {
  Result<std::string> read = read_file("/proc/self/stat");
  if (!read) return std::unexpected(read.error());
  const std::string& text = *read;
  // The command name in parentheses may hold blanks and parentheses; the
  // fields after its last ')' start with the third, the state.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return fail("could not read /proc/self/stat");
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int i = 3; i < 22 && fields >> field;) ++i;
  unsigned long long start_ticks = 0;
  if (!(fields >> start_ticks)) return fail("could not read the start time in /proc/self/stat");
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  timespec now{};
  if (ticks_per_second <= 0 || clock_gettime(CLOCK_BOOTTIME, &now) != 0)
    return fail("could not read the system's clock");
  const double since_boot = double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
  return since_boot - double(start_ticks) / double(ticks_per_second);
}

}  // namespace hv
