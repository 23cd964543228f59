#pragma once
// Benchmarks run at their full size for `make bench`, and once at a tiny
// size when HV_BENCH_SMOKE is set: make test runs every benchmark so, and a
// benchmark that no longer runs to its end fails the tests.

#include <cstdint>
#include <cstdlib>

namespace hv::bench {

inline bool smoke() {
  static const bool on = std::getenv("HV_BENCH_SMOKE") != nullptr;
  return on;
}

// `full` normally, `tiny` in a smoke run.
template <class T>
T size(T full, T tiny) {
  return smoke() ? tiny : full;
}

// For Iterations() and MinTime(): one short pass in a smoke run.
inline int64_t iterations(int64_t n) { return smoke() ? 1 : n; }
inline double min_time(double seconds) { return smoke() ? 1e-6 : seconds; }

}  // namespace hv::bench
