/*
 * Takes the difference in whole nanoseconds and divides in double precision, so 1,500,000 ns gives
 * 1.5 ms.
 */
#include "engine/core/elapsed.h"

namespace hv::engine {

float ms_since(std::chrono::steady_clock::time_point start) {
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  return ns > 0 ? static_cast<float>(static_cast<double>(ns) / 1e6) : 0.0f;
}

}  // namespace hv::engine
