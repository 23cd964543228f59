#pragma once
// When the window first presented a frame that showed the world, and when
// its splash gave way to it, in seconds from the process's start: facts of
// the whole run, kept by the window's frame loop and reported by `info` (the
// first) or read by the benchmarks in the process, so start-up can be
// measured from outside.

#include <optional>

namespace hv::engine {

// Keeps the first time given; later calls change nothing.
void note_first_world_frame(float seconds_since_start);
// None before that frame, and in runs without a window.
std::optional<float> first_world_frame_seconds();

// The same for the frame on which the splash switched off.
void note_splash_end(float seconds_since_start);
std::optional<float> splash_end_seconds();

}  // namespace hv::engine
