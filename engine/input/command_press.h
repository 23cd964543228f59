#pragma once
// A press or release of a key or mouse button that a command makes as the
// player would.

#include <variant>

#include "engine/input_names/input_names.h"

namespace hv::engine {

struct CommandPress {
  std::variant<KeyCode, MouseButton> what;
  bool pressed = false;
  // A tap's release: the key or button stays held to the end of the tick
  // that takes it in, and goes up at the next, even when it was held
  // before the tap.
  bool tap = false;
};

}  // namespace hv::engine
