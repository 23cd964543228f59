#pragma once
// Calling scripts' functions by name: the per-tick callbacks, the save hooks
// and the functions the AI asks for all go through run_hook_with_debug.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "luau/vm/vm.h"
#include "play/script/script_state.h"

namespace hv::play {

class ScriptHost;

// Ran: the function's first result (nil when it returned nothing). Nothing:
// the script is not loaded or defines no function of that name itself.
using HookResult = luau::VmResult<std::optional<luau::Value>>;

// Calls `function` of the loaded script `script` with `args` under a fresh
// call budget, after storing `this_value` as the global `this` of the
// script's environment. Only functions the script itself defined count.
HookResult run_hook_with_debug(ScriptHost& host, std::string_view script, std::string_view function,
                               const luau::Value& this_value, std::span<const luau::Value> args);

// The script binding of an entity, for capturing its description.
struct ScriptBinding {
  std::optional<std::string> script;
  std::optional<json::Value> vars;  // a non-empty JSON object only
};
ScriptBinding script_instance_of(luau::Vm& vm, const BorrowCell<ScriptState>& state, engine::EntityId entity);

}  // namespace hv::play
