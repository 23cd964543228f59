#pragma once
// The answer of the engine's `input` command: how the game reads its
// player right now. Every action with its bindings and whether it is held,
// every axis with its bindings and value, the deadzone, whether a gamepad
// is active and which device was used last.

#include "engine/input/input_state.h"
#include "json/value/value.h"

namespace hv::engine {

json::Value input_report(const InputState& input);

}  // namespace hv::engine
