#pragma once
// What the system says about the machine: its memory and its processors.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace hv {

struct SystemMemory {
  std::uint64_t total = 0;      // bytes of physical memory
  std::uint64_t available = 0;  // bytes a program could still take without swapping
};

// The machine's memory, or nothing when the system does not tell or
// reports a total of 0.
std::optional<SystemMemory> system_memory();

// The process's memory: resident set and virtual size, in bytes.
struct ProcessMemory {
  std::uint64_t resident = 0;
  std::uint64_t virtual_size = 0;
  bool operator==(const ProcessMemory&) const = default;
};

// From the text of /proc/self/status (its VmRSS and VmSize lines); nothing
// when either is missing.
std::optional<ProcessMemory> process_memory_from_status(std::string_view status);
// This process's, or nothing when the system does not tell.
std::optional<ProcessMemory> process_memory();

// The process keeps freed memory mapped (the worker pool asks it to, for its
// per-tick buffers). After a job on a large text (a check of a whole script,
// a read of a large file) its copies and what working on it built stay
// resident until every heap hands its free pages back, which this does.
// The jobs worth it are those on a text of this many bytes or more.
inline constexpr std::size_t kLargeTextBytes = 256 * 1024;
void give_back_freed_memory();

// The logical processors this process may run on (its affinity), else the
// ones the system reports online; 4 when it reports none.
std::uint32_t logical_processors();

}  // namespace hv
