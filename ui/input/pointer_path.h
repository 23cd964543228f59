#pragma once
// Where the pointer went during a frame. The toolkit knows only where it is
// as the frame begins; a hand that draws a curve between two slow frames
// passed through many more points, each in an event the frame took.

#include <array>
#include <vector>

#include "ui/input/input_queue.h"

namespace hv::ui {

// The points the pointer passed through in a frame's events, in order, as
// the toolkit places it (whole points): each move's and each button
// change's, which lands where it was made; a point the pointer stayed on
// once. The last is where the toolkit finds the pointer, unless the pointer
// left the window; none when the frame took no event of the pointer.
std::vector<std::array<float, 2>> pointer_path(const std::vector<InputEvent>& events);

}  // namespace hv::ui
