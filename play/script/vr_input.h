#pragma once
// The headset as scripts read it through vr(): one record per tick, copied
// from a real headset or, without one, simulated from the camera, the
// keyboard and the mouse while the `vr` command has simulation on.

#include <array>
#include <optional>

#include "engine/camera/camera.h"
#include "engine/input/input_state.h"
#include "engine/math/vec.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

struct VrInput {
  bool left_tracked = false;
  engine::Quat left_rotation;
  engine::Vec3 left_position;
  bool right_tracked = false;
  engine::Quat right_rotation;
  engine::Vec3 right_position;
  engine::Quat head_rotation;
  engine::Vec3 head_position;
  engine::Vec2 left_stick, right_stick;
  float left_trigger = 0, right_trigger = 0;
  // Kept from the record this one replaces; vr() keeps last tick's trigger
  // state here.
  std::array<float, 2> carried{};
  bool simulated = false;
  bool operator==(const VrInput&) const = default;
};

// A posed hand: each value applies only when its flag is set.
struct HandOverride {
  bool rotation_set = false;
  engine::Quat rotation;
  bool position_set = false;
  engine::Vec3 position;
  bool trigger_set = false;
  float trigger = 0;
  bool stick_set = false;
  engine::Vec2 stick;
  bool operator==(const HandOverride&) const = default;
};

struct VrSim {
  HandOverride left, right;
  bool simulate = false;
  bool operator==(const VrSim&) const = default;
};

// The tick's record: the headset's (not simulated) when there is one, else
// the simulated one while simulation is on, else none. Carried values are 0.
std::optional<VrInput> sample_vr_input(const std::optional<VrInput>& headset, const VrSim& sim,
                                       const engine::Camera& camera, const engine::InputState& input);

// The rotation whose -Z axis points along `direction`, +Y up; the identity
// for a zero or non-finite direction.
engine::Quat look_rotation(engine::Vec3 direction);

// The `vr` command on the stored simulation and record: checks every key in
// order on a copy, stores it and the record recomputed at once (keeping the
// carried values) only when all passed, and answers with the state. A
// refusal changes nothing.
Result<json::Value> vr_command(const json::Value& args, VrSim& sim, std::optional<VrInput>& input,
                               const std::optional<VrInput>& headset, const engine::Camera& camera,
                               const engine::InputState& state);

// {position, forward, rotation} of a pose.
json::Value vr_pose_to_json(engine::Vec3 position, engine::Quat rotation);
// The pose with trigger and stick; `fallback` when the hand is untracked.
json::Value vr_hand_to_json(bool tracked, engine::Vec3 position, engine::Quat rotation, float trigger,
                            engine::Vec2 stick, const json::Value& fallback);
// A list of three numbers, else "<path> takes [x, y, z], not <value>".
Result<engine::Vec3> vec3_arg(const json::Value& value, std::string_view path);

}  // namespace hv::play
