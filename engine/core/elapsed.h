#pragma once
// The time a step of the tick took, for its timing figures.

#include <chrono>

namespace hv::engine {

// Milliseconds since `start` as a 32-bit float; a clock that went
// backwards gives 0.
float ms_since(std::chrono::steady_clock::time_point start);

}  // namespace hv::engine
