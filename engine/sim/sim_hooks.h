#pragma once
// What the simulation thread hands to the game above the engine: opening
// and loading the project, the game's share of each playing tick, polling
// the project's files while paused, and the game's commands. Besides the
// game, the crash reports sit above the engine and are reached here: their
// folder and their ring of recent commands. The defaults are those of a
// world without a game: nothing happens.

#include <optional>
#include <string>
#include <string_view>

#include "engine/commands/command_set.h"
#include "engine/commands/dispatch.h"
#include "engine/sim/agent_request.h"
#include "engine/sim/router_commands.h"
#include "engine/sim/sim_exchange.h"
#include "json/value/value.h"

namespace hv::engine {

class Engine;
struct SimStart;

// The game's answer to one of its commands. With `later`, the reply comes on
// that channel and `result` only says whether the command started.
struct GameAnswer {
  EngineCommandResult result;
  std::optional<DeferredReply> later;
};

class SimHooks {
 public:
  virtual ~SimHooks() = default;

  // Opens the project (in code mode as a plain folder), sets player mode,
  // the join permission, the game id and the player-settings flag, starts
  // the watcher and stores the saves folder. A failure leaves an empty game
  // with the failure reported as a script error. The start record's
  // debugger gate is the one the thread uses.
  virtual void open_game(const SimStart&) {}
  // Loads the project into the world and starts the platform session.
  virtual void load_game(Engine&, MainExchange&) {}
  // The game's share of a playing tick, with its scripts.
  virtual void game_tick(Engine&, MainExchange&) {}
  // Whether a paused tick polls the project for changes (a project is open
  // and the game is not in player mode), and the poll itself.
  virtual bool watches_files() const { return false; }
  virtual void poll_file_changes(Engine&, MainExchange&) {}
  // The editor's play session: the world as it is when the game goes from
  // paused to playing is kept (once, until it is put back), and put back
  // when the editor returns to editing.
  virtual void begin_play(Engine&) {}
  virtual void end_play(Engine&, MainExchange&) {}
  // Every command the program knows (the engine's rows, then the game's),
  // and the game's executor; nothing when the name is not the game's.
  // Without a game, the rows of the simulation thread.
  virtual const CommandSet& commands() const { return sim_commands(); }
  virtual std::optional<GameAnswer> run_game_command(Engine&, MainExchange&, std::string_view,
                                                     const json::Value&) {
    return std::nullopt;
  }

  // The crash reports' folder and their ring of recent commands and errors.
  virtual void set_crash_report_folder(const std::string&) {}
  virtual void note_recent_event(std::string_view kind, std::string_view text) { (void)kind, (void)text; }
};

}  // namespace hv::engine
