// eval: code run in the live game, keeping its top-level names.
#include <map>
#include <string>
#include <vector>

#include "play/script/call_budget.h"
#include "play/script/code_tools.h"
#include "play/script/host_records.h"
#include "play/script/script_env.h"
#include "play/script/script_errors.h"
#include "play/script/script_host.h"
#include "play/script/value_json.h"
#include "play/script/world_lending.h"

namespace hv::play {
namespace {

using Snapshot = std::map<std::string, luau::Value>;

// Every entry of `table` under a string key, or a number key as its text.
Snapshot table_string_pairs(luau::Vm& vm, const luau::Value& table) {
  // The walk starts from a nil key and goes on from the last key returned. Keys of other kinds are
  // skipped. The number 1 and the string "1" share one name here, and emplace keeps the one met
  // first.
  Snapshot out;
  luau::Value key;
  while (auto entry = vm.next(table, key)) {
    key = entry->first;
    if (key.kind() == luau::Kind::String) {
      out.emplace(key.as_string(), entry->second);
    } else if (key.kind() == luau::Kind::Number) {
      if (auto text = vm.to_string(key)) out.emplace(*text, entry->second);
    }
  }
  return out;
}

}  // namespace

std::optional<luau::Value> game_script_env(ScriptHost& host) {
  if (!host.game_script) return std::nullopt;
  LoadedScript* script = host.find_script(*host.game_script);
  if (!script) return std::nullopt;
  (void)host.vm.raw_set(script->env, luau::Value::string("this"), host.game_this);
  return script->env;
}

Result<json::Value> eval_chunk(luau::Vm& vm, std::string_view code, const luau::Value& environment) {
  // One reset covers both tries below, so they share a single allowance.
  reset_call_budget(vm);
  auto run = [&](std::string_view source) -> luau::VmResult<std::vector<luau::Value>> {
    auto fn = vm.load("eval", source, environment);
    if (!fn) return std::unexpected(fn.error());
    return vm.call(*fn);
  };
  auto result = run("return " + std::string(code));
  // "1 + 2" runs as "return 1 + 2" and gives 3. "x = 5" does not compile behind return, so nothing
  // has run when it is tried again as statements. Other errors are not retried, as that would
  // repeat what the code had already done.
  if (!result && result.error().kind == luau::VmError::Kind::Syntax) result = run(code);
  if (!result) return fail(script_error_text(result.error()));
  if (result->empty()) return json::Value();
  ConversionContext context;
  context.budget = kConversionValues;
  return lua_to_json(vm, result->front(), context);
}

Result<json::Value> eval_in_game(ScriptHost& host, std::string_view code) {
  luau::Vm& vm = host.vm;
  // The fallback is chosen anew at every call, so lookups follow the game script that is loaded
  // now.
  std::optional<luau::Value> scope = game_script_env(host);
  if (!scope) scope = *host_record(vm).env_base.read();
  luau::Value meta = vm.get_metatable(host.eval_env);
  if (!meta.is_nil()) {
    if (scope) {
      (void)vm.raw_set(meta, luau::Value::string("__index"), *scope);
    } else if (auto hook = index_hook_function(vm, vm.globals())) {
      (void)vm.raw_set(meta, luau::Value::string("__index"), *hook);
    }
  }
  (void)vm.raw_set(host.eval_env, luau::Value::string("this"), host.game_this);

  // Taken after `this` is set, so a failed chunk that overwrote `this` gets game_this back.
  Snapshot before = table_string_pairs(vm, host.eval_env);
  auto outcome = eval_chunk(vm, code, host.eval_env);
  if (outcome) return outcome;

  // Take back the top-level names the failed code made or changed; names it
  // set to nil stay gone.
  for (const auto& [name, value] : table_string_pairs(vm, host.eval_env)) {
    // If the table held a = 1 and the failed code set a = 2 and b = 3, b is removed and a becomes
    // 1 again. The loop walks a copy, so writing to the table does not disturb it.
    auto old = before.find(name);
    luau::Value key = luau::Value::string(name);
    if (old == before.end()) {
      (void)vm.raw_set(host.eval_env, key, luau::Value());
    } else if (!vm.raw_equal(old->second, value)) {
      (void)vm.raw_set(host.eval_env, key, old->second);
    }
  }
  return fail(improve_script_error(outcome.error().message));
}

Result<json::Value> eval_with_world(ScriptHost& host, engine::Engine& engine, std::string_view code) {
  // The loan must be a named local: it then lasts until the result has been made and ends on
  // success and failure alike.
  WorldLoan loan(*host.state, engine);
  return eval_in_game(host, code);
}

Result<json::Value> run_extension_script(ScriptHost& host, std::string_view text) {
  luau::Vm& vm = host.vm;
  // The environment is used for this run alone, so a failure needs no snapshot and no taking back
  // of names.
  luau::VmResult<luau::Value> env = make_script_env(vm, *host_record(vm).env_base.read());
  if (!env) return fail(script_error_text(env.error()));
  Result<json::Value> outcome = eval_chunk(vm, text, *env);
  if (!outcome) return fail(improve_script_error(outcome.error().message));
  return outcome;
}

Result<json::Value> run_extension_with_world(ScriptHost& host, engine::Engine& engine, std::string_view text) {
  WorldLoan loan(*host.state, engine);
  return run_extension_script(host, text);
}

}  // namespace hv::play
