// The game's share of each playing tick, the file poll with its hot reload,
// and the game's start.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "engine/core/engine.h"
#include "engine/sim/debug_gate.h"
#include "engine/sim/sim_exchange.h"
#include "platform/core/output.h"
#include "play/game/game.h"
#include "play/game/game_events.h"
#include "play/game/game_paths.h"
#include "play/scene/apply_scene.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

constexpr engine::KeyCode kF5 = 163;  // f1 to f12 are 159 to 170

}  // namespace

void Game::tick(engine::Engine& engine, engine::MainExchange& exchange) {
  // 1. What the platform answered, in arrival order.
  if (platform) {
    std::vector<PlatformReply> replies;
    while (std::optional<PlatformReply> r = platform->replies->try_recv()) replies.push_back(std::move(*r));
    apply_platform_replies(std::move(replies));
  }
  // 2. The player's answer to the purchase prompt.
  answer_purchase_prompt(*this, exchange);
  // 3. Chat both ways.
  if (chat) {
    for (const std::string& line : exchange.ui.chat_out) chat->lines->send(line);
    while (std::optional<engine::ChatEntry> m = chat->messages->try_recv()) push_chat(exchange.ui.chat_log, std::move(*m));
  }
  // 4. Files changed on disk, every half second of engine time.
  if (engine.time >= next_poll && !no_manifest && !player_mode) {
    next_poll = engine.time + kPollSeconds;
    poll_file_changes(engine, exchange);
  }
  // 5. F5 reloads everything, once per press.
  if (!player_mode && engine.input.keys_pressed.test(kF5)) {
    out_line("Reloading project");
    load_project(engine, exchange);
    play::refresh_watch_snapshot(watch);
  }
  // 6, 7.
  update(engine, exchange);
  collect_engine_events(engine, exchange);
}

void Game::update(engine::Engine& engine, engine::MainExchange&) {
  // 1. The world steps once per tick, whoever calls.
  if (!engine.world_stepped) {
    engine.physics.sync_and_step(engine.entities, engine.mesh_shapes);
    engine.world_stepped = true;
  }
  // 2. Cell streaming, 3. lending the world to the scripts, 4. the scripts'
  // callbacks and 5. taking their results back join here, in this order.
  // 6. The headset's buttons of this tick become last tick's, once scripts
  // see a VR state.
  // 7. The scripts have seen this tick's purchase events.
  script_host.state->write()->purchase_events.clear();
  // 8. Errors reported since the last tick go to the event log.
  for (std::string& text : script_host.error_log) engine.event_log.push(engine::ErrorEvent{std::move(text)}, engine.tick);
  script_host.error_log.clear();
  // 9. The world events of this tick (printed lines among them).
  {
    std::vector<engine::EngineEvent> events = std::exchange(script_host.state->write()->world_events, {});
    for (engine::EngineEvent& e : events) engine.event_log.push(std::move(e), engine.tick);
  }
  // 10. The debugger's pauses and resumes.
  if (script_host.debugger) {
    for (engine::DebugGateEvent& e : script_host.debugger->take_events())
      engine.event_log.push(engine::DebugEvent{std::move(e.event), std::move(e.file), e.line}, engine.tick);
  }
  // 11. The scripts' requests and 12. sequence playback follow here.
}

void Game::poll_file_changes(engine::Engine& engine, engine::MainExchange& exchange) {
  std::optional<FileSnapshot> fresh = newest_snapshot(watch);
  if (!fresh) return;
  std::optional<std::string> cells_folder;
  if (scene.cell_state.settings) cells_folder = normalize_slashes(scene.cell_state.settings->dir);
  std::vector<Change> changes;
  for (const std::string& path : changed_paths(watch.snapshot, *fresh)) {
    std::optional<Change> change = classify_changed_path(cells_folder, path);
    if (change && std::find(changes.begin(), changes.end(), *change) == changes.end()) changes.push_back(*change);
  }
  watch.snapshot = std::move(*fresh);
  for (const Change& change : changes) hot_reload(engine, exchange, change);
}

void Game::hot_reload(engine::Engine& engine, engine::MainExchange& exchange, const Change& change) {
  switch (change.kind) {
    case ChangeKind::Project:
      out_line("Reloading project");
      load_project(engine, exchange);
      return;
    case ChangeKind::TexturesAndMaterials:
      out_line("Reloading textures and materials");
      load_textures(engine);
      load_materials(engine);
      return;
    case ChangeKind::AudioConfigFile:
      out_line("Reloading audio.json");
      load_audio_config(engine);
      return;
    case ChangeKind::Script: {
      struct stat st {};
      if (::stat((folder / change.path).c_str(), &st) != 0) return;  // a deleted script stays loaded
      out_line("Reloading " + change.path);
      load_script(change.path);
      // A main script that failed before becomes the game script once it loads.
      const std::string main = slash_path(manifest.script.value_or(std::string(kDefaultScript)));
      if (change.path == main && !script_host.game_script && script_host.find_script(main))
        script_host.game_script = main;
      return;
    }
    case ChangeKind::Cell: out_line("Checking " + change.path); return;
    case ChangeKind::Models: out_line("Reloading models"); return;
    case ChangeKind::Sounds: out_line("Reloading sounds"); return;
    case ChangeKind::Screens: out_line("Reloading screens"); return;
    case ChangeKind::DataTables: out_line("Reloading data tables"); return;
    case ChangeKind::StatsAndEffects: out_line("Reloading stats and effects"); return;
    case ChangeKind::Particles: out_line("Reloading particles"); return;
    case ChangeKind::Ai: out_line("Reloading AI"); return;
    case ChangeKind::AnimationGraphs: out_line("Reloading animation graphs"); return;
    case ChangeKind::Motions: out_line("Reloading motions"); return;
    case ChangeKind::Weather: out_line("Reloading weather"); return;
    case ChangeKind::Navigation: out_line("Reloading nav settings"); return;
    case ChangeKind::InputBindings: out_line("Reloading input bindings"); return;
    case ChangeKind::Translations: out_line("Reloading translations"); return;
    case ChangeKind::Dialogue: out_line("Reloading dialogue"); return;
    case ChangeKind::QuestDefinitions: out_line("Reloading quests"); return;
    case ChangeKind::Prefabs: out_line("Reloading prefabs"); return;
    case ChangeKind::Sequences: out_line("Reloading sequences"); return;
    case ChangeKind::Ragdolls: out_line("Reloading ragdolls"); return;
  }
}

void Game::pump_platform(engine::Engine& engine, engine::MainExchange& exchange) {
  // The game's start. Without a platform session (none in this build) the
  // game only loads; the session's links stay absent.
  engine.screenshots_dir = (folder / "screenshots").string();
  load_project(engine, exchange);
}

}  // namespace hv::play
