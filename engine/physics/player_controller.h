#pragma once
// The player's walking body: while the camera walks, an invisible capsule
// 1.8 m tall carries it over the ground with gravity, jumping, sprinting,
// stepping up ledges and sliding on steep slopes. The eye sits 1.7 m above
// the capsule's feet.

#include "engine/camera/camera.h"
#include "engine/input/input_state.h"
#include "engine/physics/physics_world.h"

namespace hv::engine {

inline constexpr float kPlayerEyeHeight = 1.7f;
inline constexpr float kPlayerHalfHeight = 0.9f;
inline constexpr float kPlayerRadius = 0.3f;

// One tick of walking; makes the capsule on the first call after it was
// removed. The body reaches its new place during the next physics step.
void move_player_character(PhysicsWorld& world, Camera& camera, const InputState& input,
                           float dt, bool mouse_captured);

}  // namespace hv::engine
