#pragma once
// Layer 4 of the engine: the pad command, a gamepad button pressed, released
// or tapped, or a stick or trigger held at a value, as a real pad would.

#include <vector>

#include "engine/input/input_state.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// `taps`: the buttons a tap pressed this tick, released at the next.
Result<json::Value> run_pad_command(const json::Value& args, InputState& input, std::vector<PadCode>& taps);

}  // namespace hv::engine
