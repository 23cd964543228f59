/*
 * Keeps two moments of the run, each in its own atomic float where NaN means not yet noted, so a
 * write keeps the first number and a read turns NaN into none.
 */
#include "engine/stats/first_world_frame.h"

#include <atomic>
#include <cmath>
#include <limits>

namespace hv::engine {

namespace {

// NaN until noted; the main thread writes, the simulation reads.
std::atomic<float> g_first_world_frame{std::numeric_limits<float>::quiet_NaN()};
std::atomic<float> g_splash_end{std::numeric_limits<float>::quiet_NaN()};

// The exchange compares bits, not values, so the NaN just loaded can match although NaN equals
// nothing. A failed exchange reloads seen, and a number found there ends the loop.
void note_once(std::atomic<float>& moment, float seconds) {
  float seen = moment.load();
  while (std::isnan(seen) && !moment.compare_exchange_weak(seen, seconds)) {
  }
}

std::optional<float> noted(const std::atomic<float>& moment) {
  const float seen = moment.load();
  if (std::isnan(seen)) return std::nullopt;
  return seen;
}

}  // namespace

void note_first_world_frame(float seconds_since_start) { note_once(g_first_world_frame, seconds_since_start); }
std::optional<float> first_world_frame_seconds() { return noted(g_first_world_frame); }

void note_splash_end(float seconds_since_start) { note_once(g_splash_end, seconds_since_start); }
std::optional<float> splash_end_seconds() { return noted(g_splash_end); }

}  // namespace hv::engine
