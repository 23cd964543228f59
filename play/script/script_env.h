#pragma once
// Script environments: every chunk the host compiles runs in a table of its
// own, so the globals one script assigns stay its own. Reads of names the
// environment lacks fall through to a base (the library environment) or to
// the global `__halvern_index`, which finds the VM's globals and fails with
// "unknown variable <name>" for the rest.

#include <optional>

#include "luau/vm/vm.h"

namespace hv::play {

// The `__halvern_index` function: reads the VM's globals and fails with
// "unknown variable <name>" where they hold nothing. Made by the host once,
// while it builds the VM; lookups through it stay inside compiled code.
luau::VmResult<luau::Value> make_index_lookup(luau::Vm& vm);

// The global `__halvern_index` of `globals` as a function; anything else
// gives a conversion error naming its type.
luau::VmResult<luau::Value> index_hook_function(luau::Vm& vm, const luau::Value& globals);

// A new, empty environment whose metatable holds only "__index": `base`
// when given, else the `__halvern_index` function.
luau::VmResult<luau::Value> make_script_env(luau::Vm& vm, const std::optional<luau::Value>& base);

}  // namespace hv::play
