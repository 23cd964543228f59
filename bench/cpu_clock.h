#pragma once
// CPU time as benchmarks read it beside the wall clock: a thread's own time
// leaves out what other work on a busy machine takes from it.

#include <ctime>

namespace hv::bench {

// Seconds of CPU time on `clock` (CLOCK_THREAD_CPUTIME_ID,
// CLOCK_PROCESS_CPUTIME_ID).
inline double cpu_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds of CPU time the calling thread has taken.
inline double thread_cpu_seconds() { return cpu_seconds(CLOCK_THREAD_CPUTIME_ID); }

}  // namespace hv::bench
