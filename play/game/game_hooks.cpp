/*
 * Forwards the simulation's calls to one optional Game, which open_game creates and sets up from
 * the start options. The hooks that need the game do nothing until it exists, so open_game has to
 * come first. After it, control passes straight to the Game's own methods, and the crash report
 * hooks work without a game.
 */
#include "play/game/game_hooks.h"

#include "engine/sim/sim_start.h"
#include "play/crash/crash_report.h"
#include "play/game/opening.h"

namespace hv::play {

void GameHooks::open_game(const engine::SimStart& start) {
  // The two openers both give a Result, so a failure of either takes the same path below.
  Result<Game> opened = start.code_mode ? open_folder(start.project_folder) : open_project(start.project_folder);
  if (opened) {
    game.emplace(std::move(*opened));
  } else {
    // An empty game runs, so the editor and the error log show why.
    game.emplace(std::filesystem::path(start.project_folder));
    // The error can be reported only after emplace, since it is stored through the game itself.
    game->report_error(opened.error().message);
  }
  game->player_mode = start.player_mode;
  // Joining needs both player mode and a join choice; an id is copied below only when the choice
  // is by id.
  game->join_allowed = start.player_mode && start.join.kind != engine::JoinChoice::Kind::None;
  if (start.join.kind == engine::JoinChoice::Kind::Id) game->game_id = start.join.id;
  game->read_player_settings = true;
  game->script_host.debugger = start.debug_gate;
  // Game::poll_file_changes takes the paths written by others from here, whether or not a watcher
  // runs.
  game->outside_changes = start.project_changes;
  // The editor opens on the world paused, and edits it.
  game->keeps_edits = start.start_paused && !start.player_mode;
  // A watcher that cannot start leaves the game without hot reload.
  if (!game->player_mode && !game->no_manifest && !game->watch.watcher) (void)start_watcher(game->watch);
  if (start.saves_folder) game->saves_folder = std::filesystem::path(*start.saves_folder);
  // The store is made after saves_folder is set, because its directory is worked out from the
  // game.
  game->script_host.state->write()->saves = SaveStore(game_saves_dir(*game));
}

void GameHooks::load_game(engine::Engine& engine, engine::MainExchange& exchange) {
  if (game) game->pump_platform(engine, exchange);
}

void GameHooks::game_tick(engine::Engine& engine, engine::MainExchange& exchange) {
  if (game) game->tick(engine, exchange);
}

// The same conditions decide whether a watcher is started and whether a tick polls. It stays true
// when the watcher failed to start, as outside changes still have to be taken.
bool GameHooks::watches_files() const { return game && !game->no_manifest && !game->player_mode; }

void GameHooks::poll_file_changes(engine::Engine& engine, engine::MainExchange& exchange) {
  if (!game) return;
  game->poll_file_changes(engine, exchange);
  // A tick collects at its end, but this poll runs outside a tick, so errors and UI lines from a
  // reload would otherwise not reach the engine and the exchange until the next one.
  game->collect_engine_events(engine, exchange);
}

void GameHooks::begin_play(engine::Engine& engine) {
  // A second call during a session keeps the first snapshot, so ending play goes back to the world
  // from before the first call.
  if (game) game->begin_play_session(engine);
}

void GameHooks::end_play(engine::Engine& engine, engine::MainExchange& exchange) {
  // Without a kept snapshot, the session's end restores and reloads nothing.
  if (game) game->end_play_session(engine, exchange);
}

void GameHooks::set_crash_report_folder(const std::string& folder) { set_crash_project_folder(folder); }

// The play:: qualifier selects the free function; the bare name would find this method and call
// itself without end.
void GameHooks::note_recent_event(std::string_view kind, std::string_view text) { play::note_recent_event(kind, text); }

}  // namespace hv::play
