#pragma once
// When the window first presented a frame that showed the world, in seconds
// from the process's start: a fact of the whole run, kept by the window's
// frame loop and reported by `info`, so start-up can be measured from outside.

#include <optional>

namespace hv::engine {

// Keeps the first time given; later calls change nothing.
void note_first_world_frame(float seconds_since_start);
// None before that frame, and in runs without a window.
std::optional<float> first_world_frame_seconds();

}  // namespace hv::engine
