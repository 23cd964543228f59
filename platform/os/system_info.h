#pragma once
// What the system says about the machine: its memory and its processors.

#include <cstdint>
#include <optional>

namespace hv {

struct SystemMemory {
  std::uint64_t total = 0;      // bytes of physical memory
  std::uint64_t available = 0;  // bytes a program could still take without swapping
};

// The machine's memory, or nothing when the system does not tell or
// reports a total of 0.
std::optional<SystemMemory> system_memory();

// The logical processors the system reports; 4 when it reports none.
std::uint32_t logical_processors();

}  // namespace hv
