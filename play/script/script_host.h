#pragma once
// The script host: the one Luau VM of a running game and everything its
// scripts may touch. Built once with its game (sandboxed libraries, a
// 512 MiB memory limit, a per-call budget, the prelude and the globals of
// the script API that the game hands it), then driven from the simulation thread: scripts are loaded into
// environments of their own (script_loading.h), their functions called by
// name (hook_calls.h), and every failure reported as one line.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "luau/vm/vm.h"
#include "play/script/script_api.h"
#include "play/script/script_state.h"

namespace hv::engine {
class DebugGate;
}

namespace hv::play {

inline constexpr std::size_t kScriptMemoryLimit = std::size_t{512} * 1024 * 1024;
inline constexpr std::size_t kRecentErrors = 30;
inline constexpr std::size_t kErrorLogEntries = 4096;
inline constexpr std::size_t kErrorBytes = 4096;

// One loaded script of the host's script table.
struct LoadedScript {
  std::string name;    // project-relative path with "/", the chunk name
  std::string source;  // as the caller passed it, never the instrumented text
  luau::Value env;     // its environment: its own globals live there
  bool instrumented = false;
  bool has_start = false, has_update = false, has_on_hit = false, has_on_leave = false;
};

// Script tables looked up by name without making a string.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using ScriptTable = std::unordered_map<std::string, LoadedScript, NameHash, std::equal_to<>>;

// Whether loaded scripts carry the debugger's instrumentation.
enum class Instrumentation : uint8_t { Undecided, Off, On };

class ScriptHost {
 public:
  // Builds the VM, its records, the prelude and the globals, with the
  // bodies and the set-up that `api` gives. Nothing here is a script's
  // failure: a step that fails stops the program.
  explicit ScriptHost(const ScriptApi& api);
  ScriptHost(ScriptHost&&) noexcept = default;
  ScriptHost& operator=(ScriptHost&&) = delete;
  ~ScriptHost();

  // The one way the game reports an error: cut to 4,096 bytes, hinted,
  // counted, and printed and kept unless it repeats the newest one.
  void report_error(std::string_view text);

  // The loaded script of that name, or null.
  LoadedScript* find_script(std::string_view name);
  // The script is loaded and its own environment holds a function of that
  // name (library functions reached through its base do not count).
  bool has_function(std::string_view script, std::string_view function);
  // Reports the errors that script functions queued in the state.
  void flush_pending_errors();

  // The scripts' share of a playing tick (run_frame.cpp), while the world
  // is lent to the state (world_lending.h): the game script's start and
  // update, contacts as on_hit / on_leave, the AI's variable writes and
  // calls, every entity script's start and update within 2 s a tick, and
  // the records of entities that are gone dropped. `dt` is the tick's step
  // in seconds. Every failure is reported; the tick goes on.
  void run_frame(float dt);

  // Declared first: the values below hold references into it.
  luau::Vm vm;
  SharedScriptState state;
  ScriptTable scripts;
  luau::Value game_this;  // `this` of the game script
  luau::Value eval_env;

  std::deque<std::string> recent_errors;  // newest last, at most 30
  std::vector<std::string> error_log;     // at most 4,096
  uint64_t reported_errors = 0;
  uint64_t printed_errors = 0;

  std::optional<std::string> game_script;
  bool game_started = false;
  bool game_failed = false;
  Instrumentation instrumentation = Instrumentation::Undecided;
  // Entity scripts of one tick run while they have used no more than this.
  std::chrono::nanoseconds tick_script_budget = std::chrono::seconds(2);
  // The debugger this host reports to, once one is attached.
  std::shared_ptr<engine::DebugGate> debugger;
  // The API's entity methods, which no entity variable may be named after.
  std::vector<std::string_view> entity_methods;

 private:
  // False once moved from: the records then left with the VM.
  struct Live {
    bool on = true;
    Live() = default;
    Live(Live&& o) noexcept : on(std::exchange(o.on, false)) {}
  } live_;
};

}  // namespace hv::play
