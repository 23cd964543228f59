#pragma once
// A game's input.json: actions and axes that replace or join the default
// map, and the stick deadzone. Reading it changes nothing shared; the
// result is a whole map or the first error.

#include <expected>
#include <string_view>

#include "engine/actions/action_map.h"

namespace hv::engine {

// The default map with the file's entries applied. Every message begins
// with `label` (the project loader passes "input.json", the file-writing
// command the file's path). Errors come in this order: the JSON itself, the
// deadzone, the actions by name, the axes by name; only the first is given.
std::expected<ActionMap, ActionError> read_input_file(std::string_view label, std::string_view text);

}  // namespace hv::engine
