/*
 * Steers the free camera from one step's input. Turning comes first and moving second, so the push
 * follows the view as it stands after this step's turn. Both do nothing while the fly flag is
 * clear.
 */
#include "engine/camera/fly_camera.h"

#include <algorithm>
#include <cmath>

namespace hv::engine {

namespace {

constexpr KeyCode kLift = keys::kA + ('e' - 'a');
constexpr KeyCode kLower = keys::kA + ('q' - 'a');

}  // namespace

void player_look(Camera& camera, const InputState& input, float dt, bool mouse_captured) {
  if (!camera.fly) return;
  const float a = dt * camera.look_speed * 0.017453292f;
  camera.yaw -= axis_or_zero(input, "look_x") * a;
  // 1.55 is just short of a quarter turn (1.5708), so the view never tips over the vertical.
  camera.pitch = std::clamp(camera.pitch + axis_or_zero(input, "look_y") * a, -1.55f, 1.55f);
  if (mouse_captured) {
    camera.yaw -= input.look_delta.x * 0.0025f;
    camera.pitch = std::clamp(camera.pitch - input.look_delta.y * 0.0025f, -1.55f, 1.55f);
  }
  // The wheel scales the speed instead of adding to it: one step up takes 6 to 6.9.
  if (input.scroll != 0)
    camera.speed = std::clamp(camera.speed * std::pow(1.15f, input.scroll), 0.5f, 200.0f);
}

void apply_move_actions(Camera& camera, const InputState& input, float dt, bool mouse_captured) {
  if (!camera.fly) return;
  // This already turns the camera, so a caller that also calls player_look with the same input
  // turns it twice.
  player_look(camera, input, dt, mouse_captured);
  const float yaw = camera.yaw, pitch = camera.pitch;
  const Vec3 forward{-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
  const Vec3 right{std::cos(yaw), 0, -std::sin(yaw)};
  Vec3 wish = forward * axis_or_zero(input, "move_y") + right * axis_or_zero(input, "move_x");
  if (input.keys_held.test(kLift)) wish.y += 1;
  if (input.keys_held.test(kLower)) wish.y -= 1;
  const float sprint = input.action_held("sprint").value_or(false) ? 4.0f : 1.0f;
  const float len = length(wish);
  const float inverse = 1.0f / len;
  // No input gives length 0 and an infinite inverse, which ends here before it can reach the
  // position.
  if (!(std::isfinite(inverse) && inverse > 0)) return;
  // Lengths above 1 are cut to 1, so a diagonal is no faster, while an axis at 0.5 still moves at
  // half speed.
  const Vec3 dir = wish * (inverse * std::min(len, 1.0f));
  camera.position = camera.position + dir * (camera.speed * sprint * dt);
}

}  // namespace hv::engine
