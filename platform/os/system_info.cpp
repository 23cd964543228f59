#include "platform/os/system_info.h"

#include <malloc.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace hv {

namespace {

// MemAvailable counts the page cache the kernel would give back; sysinfo's
// free memory does not, and would call a busy machine full.
std::optional<std::uint64_t> meminfo_available_bytes() {
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return std::nullopt;
  std::optional<std::uint64_t> found;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned long long kib = 0;
    if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
      found = static_cast<std::uint64_t>(kib) * 1024;
      break;
    }
  }
  std::fclose(f);
  return found;
}

}  // namespace

std::optional<SystemMemory> system_memory() {
  struct sysinfo info;
  std::memset(&info, 0, sizeof info);
  if (::sysinfo(&info) != 0) return std::nullopt;
  const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  SystemMemory m;
  m.total = static_cast<std::uint64_t>(info.totalram) * unit;
  if (m.total == 0) return std::nullopt;
  m.available = meminfo_available_bytes().value_or(static_cast<std::uint64_t>(info.freeram) * unit);
  return m;
}

std::uint32_t logical_processors() {
  // The processors this process may run on: a cpuset or `taskset` leaves
  // fewer than the machine has, and pools sized for all of them would only
  // take turns.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int count = CPU_COUNT(&allowed);
    if (count > 0) return static_cast<std::uint32_t>(count);
  }
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<std::uint32_t>(n) : 4;
}

std::optional<ProcessMemory> process_memory_from_status(std::string_view status) {
  std::optional<std::uint64_t> resident, size;
  size_t at = 0;
  while (at < status.size()) {
    size_t end = status.find('\n', at);
    if (end == std::string_view::npos) end = status.size();
    const std::string line(status.substr(at, end - at));
    at = end + 1;
    unsigned long long kib = 0;
    if (std::sscanf(line.c_str(), "VmRSS: %llu kB", &kib) == 1) resident = static_cast<std::uint64_t>(kib) * 1024;
    if (std::sscanf(line.c_str(), "VmSize: %llu kB", &kib) == 1) size = static_cast<std::uint64_t>(kib) * 1024;
  }
  if (!resident || !size) return std::nullopt;
  return ProcessMemory{*resident, *size};
}

std::optional<ProcessMemory> process_memory() {
  std::ifstream in("/proc/self/status");
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return process_memory_from_status(text.str());
}

void give_back_freed_memory() { ::malloc_trim(0); }

}  // namespace hv
