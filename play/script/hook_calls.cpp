/*
 * Calls a script's function by name and reads an entity's script binding. run_hook_with_debug
 * first resets what the debug hooks and the call budget share with it, then sets `this`, finds the
 * function and calls it.
 */
#include "play/script/hook_calls.h"

#include "play/script/call_budget.h"
#include "play/script/host_records.h"
#include "play/script/script_host.h"
#include "play/script/value_json.h"

namespace hv::play {

HookResult run_hook_with_debug(ScriptHost& host, std::string_view script, std::string_view function,
                               const luau::Value& this_value, std::span<const luau::Value> args) {
  LoadedScript* loaded = host.find_script(script);
  if (!loaded) return std::nullopt;
  luau::Vm& vm = host.vm;
  if (DebuggerRecord* d = vm.record<DebuggerRecord>()) {
    {
      // line_hook matches breakpoints against this file, so it must be set before the call.
      auto loc = d->location.write();
      loc->file.assign(script);
      loc->hook.assign(function);
    }
    // Frames left from the previous hook would otherwise show up in this one's stack.
    d->frames.write()->clear();
  }
  if (CallBudget* b = vm.record<CallBudget>()) b->reset(Clock::now());
  // The environment has no __newindex: the value lands in it, where the
  // script reads it as its global `this`.
  if (auto r = vm.raw_set(loaded->env, luau::Value::string("this"), this_value); !r) return std::unexpected(r.error());
  // A raw read skips metatables, so a function the environment merely inherits is not found.
  // `this` has been stored by then even if no function exists.
  luau::Value fn = vm.raw_get(loaded->env, luau::Value::string(function));
  if (fn.kind() != luau::Kind::Function) return std::nullopt;
  auto results = vm.call(fn, args);
  if (!results) return std::unexpected(std::move(results.error()));
  if (results->empty()) return luau::Value();
  return std::move(results->front());
}

ScriptBinding script_instance_of(luau::Vm& vm, const BorrowCell<ScriptState>& state, engine::EntityId entity) {
  ScriptBinding out;
  {
    auto s = state.read();
    auto it = s->entity_scripts.find(entity);
    if (it != s->entity_scripts.end()) out.script = it->second.script;
  }
  // The table value is copied out so that the borrow ends before lua_to_json walks it on the VM.
  luau::Value table;
  {
    auto tables = host_record(vm).entity_tables.read();
    auto it = tables->find(entity);
    if (it == tables->end()) return out;
    table = it->second;
  }
  json::Value vars = lua_to_json(vm, table);
  // A table that converts to something other than an object, or to an empty one, leaves vars
  // unset.
  if (vars.is_object() && !vars.empty()) out.vars = std::move(vars);
  return out;
}

}  // namespace hv::play
