#pragma once
// Layer 0 of the engine: the action map, read by the camera, the physics and commands.
//
// Named actions and axes bound to inputs, so games read their player the
// same way from keyboard, mouse and gamepad.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace hv::engine {

struct BoundInput {
  std::string name;  // normalised input name, e.g. "space", "pad:south"
  bool operator==(const BoundInput&) const = default;
};

inline constexpr uint8_t kNoStick = 255;

struct AxisBinding {
  std::vector<BoundInput> negative;  // each held pushes toward -1
  std::vector<BoundInput> positive;  // each held pushes toward +1
  uint8_t stick = kNoStick;          // gamepad axis index 0..5
  bool operator==(const AxisBinding&) const = default;
};

struct ActionMap {
  std::map<std::string, std::vector<BoundInput>> actions;  // never an empty list
  std::map<std::string, AxisBinding> axes;
  float deadzone = 0.15f;
};

ActionMap default_input_map();

}  // namespace hv::engine
