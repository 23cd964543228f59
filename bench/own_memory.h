#pragma once
// The process's own resident memory: its anonymous pages, not the pages of
// files (the program's code, brought in as it runs) or those shared with
// other processes (a window's images shared with the X server). Counted page
// by page from the process's page tables: the kernel's running totals
// (statm, status) are summed lazily across processors and can be off by a
// few megabytes.

#include <cstddef>
#include <fstream>
#include <limits>
#include <string>

namespace hv::bench {

inline std::size_t own_resident_bytes() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  for (std::string key; rollup >> key;) {
    if (key == "Anonymous:") {
      std::size_t kb = 0;
      rollup >> kb;
      return kb * 1024;
    }
    rollup.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return 0;
}

}  // namespace hv::bench
