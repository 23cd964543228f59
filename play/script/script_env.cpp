/*
 * Each environment is a fresh table whose metatable passes reads of missing names on through
 * `__index`, while assignments stay in the table itself. Without a base, that link is the function
 * stored under `__halvern_index`, so the global must be set before such an environment is made.
 * Failures travel back to the caller as results.
 */
#include "play/script/script_env.h"

#include "platform/text/utf8.h"

namespace hv::play {

luau::VmResult<luau::Value> make_index_lookup(luau::Vm& vm) {
  // Runs for a name the globals lack; a key that does not read as a string is reported by its
  // type.
  return vm.new_global_lookup(vm.globals(), [](luau::Call& call) -> luau::VmResult<int> {
    if (auto name = call.string(1)) return luau::vm_fail("unknown variable " + lossy_utf8(*name));
    return luau::vm_fail("unknown variable " + call.api_type_name(1));
  });
}

luau::VmResult<luau::Value> index_hook_function(luau::Vm& vm, const luau::Value& globals) {
  auto fn = vm.get(globals, luau::Value::string("__halvern_index"));
  if (!fn) return fn;
  if (fn->kind() != luau::Kind::Function)
    return std::unexpected(luau::VmError::conversion(vm.api_type_name(*fn), "function"));
  return fn;
}

luau::VmResult<luau::Value> make_script_env(luau::Vm& vm, const std::optional<luau::Value>& base) {
  luau::Value env = vm.new_table();
  luau::Value meta = vm.new_table(0, 1);
  luau::Value index;
  if (base) {
    index = *base;
  } else {
    auto fn = index_hook_function(vm, vm.globals());
    if (!fn) return std::unexpected(std::move(fn.error()));
    index = std::move(*fn);
  }
  if (auto r = vm.raw_set(meta, luau::Value::string("__index"), index); !r) return std::unexpected(r.error());
  if (auto r = vm.set_metatable(env, meta); !r) return std::unexpected(r.error());
  return env;
}

}  // namespace hv::play
