#include "play/script/script_host.h"

#include "engine/sim/debug_gate.h"
#include "platform/os/output.h"
#include "platform/text/utf8.h"
#include "play/crash/crash_report.h"
#include "play/script/api_reference.h"
#include "play/script/call_budget.h"
#include "play/script/debug_hooks.h"
#include "play/script/host_records.h"
#include "play/script/prelude.h"
#include "play/script/script_env.h"
#include "play/script/script_errors.h"
#include "play/script/script_globals.h"

namespace hv::play {
namespace {

// The VM with Luau's base, coroutine, table, string, utf8, bit32,
// buffer, vector, math and debug libraries; no os, no package.
luau::Vm make_vm() {
  luau::VmOptions options;
  options.memory_limit = kScriptMemoryLimit;
  // The budget's clock is read at every callback: at least every 256
  // checkpoints.
  options.interrupt_interval = 256;
  auto vm = luau::Vm::create(options);
  if (!vm) panic("luau vm: " + vm.error().text());
  return std::move(*vm);
}

template <class T>
T step(luau::VmResult<T> r, std::string_view what) {
  if (!r) panic(std::string(what) + ": " + r.error().text());
  if constexpr (!std::is_void_v<T>) return std::move(*r);
}

// The global lookup, the prelude and the number metatable.
void run_prelude(luau::Vm& vm) {
  constexpr std::string_view kWhat = "luau runtime";
  luau::Value globals = vm.globals();
  luau::Value lookup = step(make_index_lookup(vm), kWhat);
  step(vm.set(globals, luau::Value::string("__halvern_index"), lookup), kWhat);
  luau::Value chunk = step(vm.load("runtime", kPrelude), kWhat);
  step(vm.call(chunk), kWhat);
  luau::Value mt = step(vm.get(globals, luau::Value::string("__halvern_num_mt")), kWhat);
  vm.set_number_metatable(mt.kind() == luau::Kind::Table ? mt : luau::Value());
  step(vm.set(globals, luau::Value::string("__halvern_num_mt"), luau::Value()), kWhat);
}

}  // namespace

ScriptHost::ScriptHost(const ScriptApi& api) : vm(make_vm()), entity_methods(api.entity_methods) {
  // The shared state, the host record with the script object types, and
  // what the API sets up before its globals exist.
  state = std::make_shared<BorrowCell<ScriptState>>();
  auto host = std::make_shared<HostRecord>();
  host->state = state;
  host->ent_type = vm.define_userdata<Ent>("Entity", {});
  vm.set_record(host);
  forget_host_records();
  if (api.set_up) api.set_up(vm);
  // The call budget, the memory limit, the debugger's record.
  auto budget = std::make_shared<CallBudget>();
  vm.set_record(budget);
  vm.set_memory_limit(kScriptMemoryLimit);
  vm.set_record(std::make_shared<DebuggerRecord>());
  // The debugger hooks, then the runtime.
  register_debug_hooks(vm);
  run_prelude(vm);
  // The script API's globals, in the order of its reference table.
  register_api_globals(vm, api);
  // What scripts must not reach; a failure to clear a name is ignored.
  // A documented global among them (`debug(value)`) is set again after the
  // library went, so scripts have it while the debug library stays out of
  // reach.
  luau::Value globals = vm.globals();
  for (std::string_view name : {"debug", "os", "loadstring", "load", "require", "dofile", "collectgarbage",
                                "newproxy", "getfenv", "setfenv", "_G"}) {
    (void)vm.set(globals, luau::Value::string(name), luau::Value());
    if (const ApiEntry* row = find_api_entry(name); row && used_as_global(row->use)) register_api_global(vm, api, name);
  }
  // The game script's `this`, the environment of evaluated code, and the
  // budget that every call spends.
  game_this = vm.new_table();
  eval_env = step(make_script_env(vm, std::nullopt), "eval env");
  std::weak_ptr<CallBudget> spend = budget;
  vm.set_interrupt([spend](uint32_t checkpoints) -> Status {
    std::shared_ptr<CallBudget> b = spend.lock();
    if (!b) return {};
    return script_interrupt(*b, checkpoints, Clock::now());
  });
}

ScriptHost::~ScriptHost() {
  if (live_.on) release_host_records(vm);
}

void ScriptHost::report_error(std::string_view text) {
  std::string line = improve_script_error(cut_long_line(text, kErrorBytes));
  ++reported_errors;
  note_recent_event("error", line);
  if (!recent_errors.empty() && recent_errors.back() == line) return;
  err_line(line);
  if (error_log.size() < kErrorLogEntries) error_log.push_back(line);
  recent_errors.push_back(std::move(line));
  ++printed_errors;
  while (recent_errors.size() > kRecentErrors) recent_errors.pop_front();
}

LoadedScript* ScriptHost::find_script(std::string_view name) {
  auto it = scripts.find(name);
  return it == scripts.end() ? nullptr : &it->second;
}

void ScriptHost::flush_pending_errors() {
  std::vector<std::string> pending = std::exchange(state->write()->pending_errors, {});
  for (const std::string& e : pending) report_error(e);
}

bool ScriptHost::has_function(std::string_view script, std::string_view function) {
  LoadedScript* s = find_script(script);
  if (!s) return false;
  return vm.raw_get(s->env, luau::Value::string(function)).kind() == luau::Kind::Function;
}

}  // namespace hv::play
