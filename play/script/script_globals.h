#pragma once
// Registering the script API's globals: every name that the API reference
// table marks as a global, in the table's order, with the API's body for it
// or, while the API has none, one that answers "<name> is not available in
// this build yet".

#include <string_view>

#include "luau/vm/vm.h"
#include "play/script/script_api.h"

namespace hv::play {

// Stores `fn` under `name` in the VM's globals. It runs only while the host
// builds the VM; a failure stops the program with "register <name>: <error>".
void register_script_global(luau::Vm& vm, std::string_view name, const luau::Value& fn);

// Registers the global `name` with its body from `api`. A function that
// cannot be made stops the program with "<name>: <error>".
void register_api_global(luau::Vm& vm, const ScriptApi& api, std::string_view name);
// Every global of the reference table, in its order.
void register_api_globals(luau::Vm& vm, const ScriptApi& api);

}  // namespace hv::play
