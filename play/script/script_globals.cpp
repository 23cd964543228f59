/*
 * Walks the reference table and stores one function per global name, choosing its body from the
 * API's rows. A name without a row still gets a function, which fails only when a script calls it.
 * The API's set-up must have run first, since a Lua body is fetched from what it made in the VM.
 */
#include "play/script/script_globals.h"

#include <string>

#include "play/crash/crash_report.h"
#include "play/script/api_reference.h"

namespace hv::play {
namespace {

// The body of a global whose part of the API this build does not have yet.
luau::Native not_available(std::string_view name) {
  // The message owns its text, because the function outlives the view it was built from.
  return [message = std::string(name) + " is not available in this build yet"](luau::Call&) -> luau::VmResult<int> {
    return luau::vm_fail(message);
  };
}

luau::VmResult<luau::Value> make_global(luau::Vm& vm, std::string_view name, const ScriptGlobal* row) {
  if (!row) return vm.new_function(std::string(name), not_available(name));
  if (const LuaBody* lua = std::get_if<LuaBody>(&row->body)) return lua->made(vm, name);
  // The native is copied out of the constant row, so the same name can be registered a second
  // time.
  return vm.new_function(std::string(name), std::get<luau::Native>(row->body));
}

}  // namespace

void register_script_global(luau::Vm& vm, std::string_view name, const luau::Value& fn) {
  if (auto r = vm.set(vm.globals(), luau::Value::string(name), fn); !r)
    panic("register " + std::string(name) + ": " + r.error().text());
}

void register_api_global(luau::Vm& vm, const ScriptApi& api, std::string_view name) {
  auto fn = make_global(vm, name, api.globals.find(name));
  if (!fn) panic(std::string(name) + ": " + fn.error().text());
  register_script_global(vm, name, *fn);
}

void register_api_globals(luau::Vm& vm, const ScriptApi& api) {
  for (const ApiEntry& row : api_reference())
    if (used_as_global(row.use)) register_api_global(vm, api, row.name);
}

}  // namespace hv::play
