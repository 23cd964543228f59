#pragma once
// The free camera: while it flies, the look axes and the captured mouse turn
// it and the move axes push it along the view, E and Q lift and lower it,
// and sprint makes it four times faster.

#include "engine/camera/camera.h"
#include "engine/input/input_state.h"

namespace hv::engine {

// Turns the camera by the look axes, the captured mouse and the wheel (fly
// speed); nothing unless the camera's fly flag is set.
void player_look(Camera& camera, const InputState& input, float dt, bool mouse_captured);

void apply_move_actions(Camera& camera, const InputState& input, float dt, bool mouse_captured);

}  // namespace hv::engine
