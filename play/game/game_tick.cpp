// The game's share of each playing tick, the file poll and the game's start.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/terrain_tick.h"
#include "engine/sim/debug_gate.h"
#include "engine/sim/sim_exchange.h"
#include "platform/fs/files.h"
#include "platform/fs/project_changes.h"
#include "play/cells/cell_update.h"
#include "play/game/cell_view.h"
#include "play/game/game.h"
#include "play/game/game_events.h"
#include "play/script/world_lending.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

constexpr engine::KeyCode kF5 = engine::keys::kF1 + 4;

// What the application sent for this tick's scripts: the headset and the
// script buttons clicked since the last tick.
LoanInputs loan_inputs(const engine::MainExchange& exchange) {
  LoanInputs inputs;
  inputs.headset = headset_input(exchange);
  inputs.clicked_buttons = exchange.ui.clicked_buttons;
  return inputs;
}

}  // namespace

std::optional<VrInput> headset_input(const engine::MainExchange& exchange) {
  if (!exchange.vr.headset) return std::nullopt;
  const engine::VrInput::Headset& seen = *exchange.vr.headset;
  VrInput headset;
  headset.head_rotation = seen.rotation;
  headset.head_position = seen.position;
  if (seen.left) {
    headset.left_tracked = true;
    headset.left_rotation = seen.left->rotation;
    headset.left_position = seen.left->position;
  }
  if (seen.right) {
    headset.right_tracked = true;
    headset.right_rotation = seen.right->rotation;
    headset.right_position = seen.right->position;
  }
  headset.left_stick = seen.left_stick;
  headset.right_stick = seen.right_stick;
  headset.left_trigger = seen.left_trigger;
  headset.right_trigger = seen.right_trigger;
  return headset;
}

void Game::tick(engine::Engine& engine, engine::MainExchange& exchange) {
  // What the platform answered, in arrival order.
  if (platform) {
    std::vector<PlatformReply> replies;
    while (std::optional<PlatformReply> r = platform->replies.try_recv()) replies.push_back(std::move(*r));
    apply_platform_replies(std::move(replies));
  }
  // The player's answer to the purchase prompt.
  answer_purchase_prompt(*this, exchange);
  // Chat both ways.
  if (presence) {
    for (const std::string& line : exchange.ui.chat_out) presence->chat_texts.send(line);
    while (std::optional<RoomChatItem> item = presence->chat_items.try_recv())
      push_chat(exchange.ui.chat_log, engine::RoomChatEntry{item->name.value_or(""), std::move(item->text)});
  }
  // Files changed on disk, every half second of engine time.
  if (engine.time >= next_poll && !no_manifest && !player_mode) {
    next_poll = engine.time + kPollSeconds;
    poll_file_changes(engine, exchange);
  }
  // F5 reloads everything, once per press; the reload's own writes are not
  // taken for changes. The key is the reload's: the game it loads, whose
  // scripts run in this tick, does not see it pressed, nor held after, nor
  // let go (a release of a key not held is none).
  if (!player_mode && engine.input.keys_pressed.test(kF5)) {
    hot_reload(engine, exchange, Change{ChangeKind::Project});
    play::refresh_watch_snapshot(watch);
    engine.input.keys_pressed.reset(kF5);
    engine.input.keys_held.reset(kF5);
  }
  update(engine, exchange);
  collect_engine_events(engine, exchange);
}

void Game::update(engine::Engine& engine, engine::MainExchange& exchange) {
  // The world steps once per tick, whoever calls.
  if (!engine.world_stepped) {
    engine::update_terrain(engine, false);
    engine.physics.sync_and_step(engine.entities, engine.mesh_shapes);
    engine.world_stepped = true;
  }
  // Cell streaming: reads taken in, cells chosen, applied within the budget.
  step_cell_streaming(scene.cell_state, *this, engine);
  give_scripts_cells(scene.cell_state, *script_host.state->write());
  // The world is lent to the scripts, their callbacks run, and the world
  // and what they changed are taken back; the headset's buttons of this
  // tick become last tick's inside the scripts' own VR record.
  sequence_player.publish(script_host.state->write()->sequences);
  run_scripts_for_tick(script_host, engine, engine.seconds_per_tick, loan_inputs(exchange));
  // The scripts have seen this tick's purchase and sequence events.
  script_host.state->write()->purchase_events.clear();
  sequence_player.events.clear();
  // Errors reported since the last tick go to the event log.
  for (std::string& text : script_host.error_log) engine.event_log.push(engine::ErrorEvent{std::move(text)}, engine.tick);
  script_host.error_log.clear();
  // The world events of this tick (printed lines among them).
  {
    std::vector<engine::EngineEvent> events = std::exchange(script_host.state->write()->world_events, {});
    for (engine::EngineEvent& e : events) engine.event_log.push(std::move(e), engine.tick);
  }
  // The debugger's pauses and resumes.
  if (script_host.debugger) {
    for (engine::DebugGateEvent& e : script_host.debugger->take_events())
      engine.event_log.push(engine::DebugEvent{std::move(e.event), std::move(e.file), e.line}, engine.tick);
  }
  // The scripts' requests.
  serve_script_requests(*this, engine, exchange);
  // Sequence playback.
  sequence_player.step(engine, engine.seconds_per_tick, [this](std::string m) { report_error(std::move(m)); });
}

void Game::poll_file_changes(engine::Engine& engine, engine::MainExchange& exchange) {
  // A project folder that went away (renamed, moved, its disk gone) reloads
  // nothing: every kind of content would go empty and the scene would not
  // read. The snapshot kept stays, so the folder coming back as it was
  // changes nothing; the watcher's scans meanwhile are dropped.
  struct stat st {};
  const bool found = ::stat(folder.c_str(), &st) == 0;
  if (!found || !S_ISDIR(st.st_mode)) {
    const std::string why = found ? "it is not a folder" : system_error_text(errno);
    (void)newest_snapshot(watch);
    if (!std::exchange(folder_gone, true))
      report_error(folder.string() + ": the project folder cannot be found (" + why +
                   "); nothing is reloaded until it is back");
    return;
  }
  folder_gone = false;
  if (std::optional<std::string> main = std::exchange(pending_main_script, std::nullopt)) take_main_script(*main);
  // What collaboration wrote is taken as a file command's write: its time
  // goes into the kept snapshot, so the scan below does not see it again,
  // and it counts whether the watcher covers its folder or not.
  std::vector<std::string> paths = outside_changes ? outside_changes->take() : std::vector<std::string>{};
  for (const std::string& path : paths) record_written_path(watch, path);
  note_changes_in_play(paths, true);
  // A peer's save of the scene edited here with them loads nothing: it may
  // lack edits made here since, which the room already shares.
  std::erase_if(paths, [&](const std::string& path) { return peer_saved_world(path); });
  if (std::optional<FileSnapshot> fresh = newest_snapshot(watch)) {
    std::vector<std::string> seen = changed_paths(watch.snapshot, *fresh);
    note_changes_in_play(seen, false);
    for (std::string& path : seen) paths.push_back(std::move(path));
    watch.snapshot = std::move(*fresh);
  }
  // The scene's file holding the world as it already is loads nothing: the
  // world keeps its entities' ids, which the editor's undo steps name.
  std::erase_if(paths, [&](const std::string& path) { return file_shows_world(engine, path); });
  const std::optional<std::string> cells = cells_folder();
  std::vector<Change> changes;
  for (const std::string& path : paths) {
    std::optional<Change> change = classify_changed_path(cells, path);
    if (change && std::find(changes.begin(), changes.end(), *change) == changes.end()) changes.push_back(*change);
  }
  for (const Change& change : changes) hot_reload(engine, exchange, change);
}

}  // namespace hv::play
