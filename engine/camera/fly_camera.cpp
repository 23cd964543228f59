#include "engine/camera/fly_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/action_queries.h"

namespace hv::engine {

namespace {

float axis_or_zero(const InputState& input, const ActionMap& map, std::string_view name) {
  return action_axis(input, map, name).value_or(0.0f);
}

}  // namespace

void player_look(Camera& camera, const InputState& input, const ActionMap& map, float dt,
                 bool mouse_captured) {
  if (!camera.fly) return;
  const float a = dt * camera.look_speed * 0.017453292f;
  camera.yaw -= axis_or_zero(input, map, "look_x") * a;
  camera.pitch = std::clamp(camera.pitch + axis_or_zero(input, map, "look_y") * a, -1.55f, 1.55f);
  if (mouse_captured) {
    camera.yaw -= input.mouse_dx * 0.0025f;
    camera.pitch = std::clamp(camera.pitch - input.mouse_dy * 0.0025f, -1.55f, 1.55f);
  }
  if (input.scroll != 0)
    camera.speed = std::clamp(camera.speed * std::pow(1.15f, input.scroll), 0.5f, 200.0f);
}

void apply_move_actions(Camera& camera, const InputState& input, const ActionMap& map, float dt,
                        bool mouse_captured) {
  if (!camera.fly) return;
  player_look(camera, input, map, dt, mouse_captured);
  const float yaw = camera.yaw, pitch = camera.pitch;
  const Vec3 forward{-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)};
  const Vec3 right{std::cos(yaw), 0, -std::sin(yaw)};
  Vec3 wish = forward * action_axis(input, map, "move_y").value_or(0.0f) +
              right * action_axis(input, map, "move_x").value_or(0.0f);
  if (const auto e = key_code_from_name("e"); e && input.keys_held.test(*e)) wish.y += 1;
  if (const auto q = key_code_from_name("q"); q && input.keys_held.test(*q)) wish.y -= 1;
  const float sprint = action_held(input, map, "sprint").value_or(false) ? 4.0f : 1.0f;
  const float len = length(wish);
  const float inverse = 1.0f / len;
  if (!(std::isfinite(inverse) && inverse > 0)) return;
  const Vec3 dir = wish * (inverse * std::min(len, 1.0f));
  camera.position = camera.position + dir * (camera.speed * sprint * dt);
}

}  // namespace hv::engine
