/*
 * Finds script files on disk and turns one script's text into a loaded entry of the host. Loading
 * prepares the debugger's record, builds an environment, compiles and runs the chunk in it, and
 * only then touches the script table and the shared state. A script that fails to compile or run
 * therefore leaves the earlier entry of its name in use.
 */
#include "play/script/script_loading.h"

#include <string>
#include <system_error>

#include "engine/sim/debug_gate.h"
#include "play/script/call_budget.h"
#include "play/script/host_records.h"
#include "play/script/instrument_source.h"
#include "play/script/script_env.h"
#include "play/script/script_errors.h"
#include "play/script/script_host.h"

namespace hv::play {

namespace fs = std::filesystem;

void collect_files_with_extension(const fs::path& folder, std::string_view extension, std::vector<fs::path>& out,
                                  int depth) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    const fs::directory_entry& entry = *it;
    std::error_code lec;
    // The link is tested on the entry itself, before `status` would follow it; this also keeps a
    // link back to a parent folder from causing a loop.
    if (fs::is_symlink(entry.symlink_status(lec)) && !lec) continue;
    std::error_code sec;
    fs::file_status st = entry.status(sec);
    if (!sec && fs::is_directory(st)) {
      if (depth < kFolderDepth) collect_files_with_extension(entry.path(), extension, out, depth + 1);
      continue;
    }
    std::string name = entry.path().filename().string();
    if (name == "..") continue;
    std::size_t dot = name.rfind('.');
    // A leading dot alone makes no extension, so ".luau" is skipped, while "a.b.luau" has the
    // extension "luau".
    if (dot == std::string::npos || dot == 0) continue;
    if (std::string_view(name).substr(dot + 1) == extension) out.push_back(entry.path());
  }
}

bool debugger_armed(const engine::DebugGate& gate) {
  return gate.armed();
}

Status instrument_chunk(ScriptHost& host, std::string_view name, std::string_view source, TopLevelStops stops) {
  auto failure = [&](const luau::VmError& e) { return fail(std::string(name) + ": " + script_error_text(e)); };
  luau::Vm& vm = host.vm;
  bool armed = host.debugger && debugger_armed(*host.debugger);
  // The breakpoints its top-level lines meet are this file's, not those of
  // the hook that ran last; with `Never`, none, and no step goes on into it.
  if (DebuggerRecord* d = vm.record<DebuggerRecord>()) {
    {
      // The inner block ends this write borrow before the frames are borrowed and the chunk runs.
      auto loc = d->location.write();
      loc->file.assign(stops == TopLevelStops::Never ? std::string_view() : name);
      loc->hook.clear();
    }
    d->frames.write()->clear();
    if (stops == TopLevelStops::Never) d->step = {};
  }
  std::optional<luau::Value> base = *host_record(vm).env_base.read();
  auto env = make_script_env(vm, base);
  if (!env) return failure(env.error());
  // The chunk's top level spends the same per-call budget as hooks do, so what an earlier call
  // used must be cleared first.
  reset_call_budget(vm);
  auto chunk = vm.load(name, armed ? instrument_source(source) : std::string(source), *env);
  if (!chunk) return failure(chunk.error());
  if (auto run = vm.call(*chunk); !run) return failure(run.error());

  LoadedScript loaded;
  loaded.name = std::string(name);
  loaded.source = std::string(source);
  loaded.env = *env;
  loaded.instrumented = armed;
  // The raw read skips the metatable, so a library function called `start` does not count as the
  // script's own. It has to follow the run, because the top level is what assigns these functions.
  auto defines = [&](const char* fn) { return vm.raw_get(*env, luau::Value::string(fn)).kind() == luau::Kind::Function; };
  loaded.has_start = defines("start");
  loaded.has_update = defines("update");
  loaded.has_on_hit = defines("on_hit");
  loaded.has_on_leave = defines("on_leave");
  host.scripts.insert_or_assign(std::string(name), std::move(loaded));
  {
    auto state = host.state->write();
    state->ui_lines.clear();
    state->buttons.clear();
    state->title.reset();
    // Bindings are per entity, so one reload can revive several entities; those bound to other
    // scripts keep their failed mark.
    for (auto& [id, binding] : state->entity_scripts)
      if (binding.script == name) binding.failed = false;
  }
  if (host.game_script && *host.game_script == name) host.game_failed = false;
  return {};
}

}  // namespace hv::play
