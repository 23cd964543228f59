#pragma once
// The script API's globals: how one is registered, and the names the host
// registers, in their fixed order.

#include <optional>
#include <span>
#include <string_view>

#include "luau/vm/vm.h"

namespace hv::play {

// Stores `fn` under `name` in the VM's globals. It runs only while the host
// builds the VM; a failure stops the program with "register <name>: <error>".
void register_script_global(luau::Vm& vm, std::string_view name, const luau::Value& fn);

// The 29 core globals registered before the world services, and the 56
// after them.
std::span<const std::string_view> core_globals_before();
std::span<const std::string_view> core_globals_after();
// The 93 world-service globals, in registration order.
std::span<const std::string_view> world_globals();

// Creates the native function of each name and registers it, in order. A
// function that cannot be created stops the program with "<name>: <error>".
void register_globals(luau::Vm& vm, std::span<const std::string_view> names);
void register_world_globals(luau::Vm& vm);

// Provided by the script API (play/api): the body of the global `name`, or
// null while the API has none (the global then answers "<name> is not
// available in this build yet"); and, run once before the globals are
// registered, the metamethods of the script object types (Vec3, Entity,
// Camera).
luau::Native script_api_body(std::string_view name);
// A global whose body is written in Lua (made by install_script_api), which
// then stands in place of the native body; nullopt for the others.
std::optional<luau::Value> script_api_function(luau::Vm& vm, std::string_view name);
void install_script_api(luau::Vm& vm);

}  // namespace hv::play
