#include "engine/stats/first_world_frame.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace hv::engine {

namespace {

// NaN until the frame was noted; the main thread writes, the simulation reads.
std::atomic<float> g_first_world_frame{std::numeric_limits<float>::quiet_NaN()};

}  // namespace

void note_first_world_frame(float seconds_since_start) {
  float seen = g_first_world_frame.load();
  while (std::isnan(seen) && !g_first_world_frame.compare_exchange_weak(seen, seconds_since_start)) {
  }
}

std::optional<float> first_world_frame_seconds() {
  const float seen = g_first_world_frame.load();
  if (std::isnan(seen)) return std::nullopt;
  return seen;
}

}  // namespace hv::engine
