#pragma once
// How another writer's last change shows in the editor: a caret that
// blinks for 20 seconds after the change, fading in the last two, with a
// name tag above its row, or below it on the top row in view.

#include <optional>

#include "code/workspace/workspace.h"

namespace hv::code {

inline constexpr double kMarkSeconds = 20, kBlinkHalfPeriod = 0.53, kReducedMotionRepaint = 0.25;

// The mark's strength `elapsed` seconds after it was made: 1 until 18 s,
// then down to 0 at 20 s; none from 20 s on.
std::optional<float> mark_fade(double elapsed);

// The tag sits below the caret's row only on the top row in view (or above it).
bool tag_below_row(uint64_t row, uint64_t first_visible_row);

// Seconds until the view wants its next frame while a tag shows: the next
// blink flip (never sooner than a frame), or a steady 250 ms when motion is
// reduced.
double mark_repaint_after(double time, bool reduced_motion);

}  // namespace hv::code
