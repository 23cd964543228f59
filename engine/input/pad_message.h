#pragma once
// What a gamepad tells the simulation: a button going down or up, an axis
// value, or the gamepad connected or gone. Codes and axis indexes are the
// input state's.

#include <cstdint>

namespace hv::engine {

struct PadMessage {
  enum Sub : uint8_t { Button = 0, Axis = 1, Connection = 2 };
  uint8_t sub = Button;
  uint8_t code = 0;  // button code, axis index, or connected (0 or 1)
  bool pressed = false;
  float value = 0;
  bool operator==(const PadMessage&) const = default;
};

}  // namespace hv::engine
