/*
 * Sets up an empty game and does its share of the scene host's work, largely by passing calls on
 * with this game's script host. What is known of an entity's script is spread over entities_, the
 * script state and the VM's entity tables, and forget_entity_script clears all three.
 */
#include "play/game/game.h"

#include "engine/core/engine.h"
#include "play/script/entity_spawn.h"
#include "play/script/host_records.h"
#include "play/settings/settings_folder.h"

namespace hv::play {

namespace fs = std::filesystem;

Game::Game(fs::path folder_) : folder(std::move(folder_)) {
  // Reads the member, which is already filled here; the parameter folder_ has been moved from.
  watch.root = folder;
  watch.snapshot = scan_project_files(folder, std::nullopt);
}

void Game::report_error(std::string message) { script_host.report_error(message); }

void Game::end_sequence(engine::Engine& engine) { sequence_player.end(engine, SequenceEventKind::Stopped); }

void Game::clear_world(engine::Engine& engine) {
  entities_.clear_world(engine);
  forget_all_entity_scripts(script_host);
}

void Game::refresh_watch_snapshot(const SceneState& applied) {
  // Set before the refresh, which works from the watch state and so needs the new scene's extra
  // path in it.
  watch.extra_path = applied.extra_watch_dir;
  play::refresh_watch_snapshot(watch);
}

Result<engine::EntityId> Game::spawn_scene_entity(engine::Engine& engine, const engine::EntityDesc& desc) {
  return spawn_described_entity(script_host, engine, desc);
}

engine::EntityDesc Game::capture_entity_desc(const engine::Engine& engine, engine::EntityId id) const {
  return play::capture_entity_desc(script_host, engine, id);
}

void Game::forget_entity_script(engine::EntityId id) {
  entities_.forget_entity_script(id);
  {
    // This borrow ends with its block, before the entity tables are borrowed, so the two are not
    // held together. An id without entries is simply passed over.
    auto state = script_host.state->write();
    state->entity_scripts.erase(id);
    state->entity_prefabs.erase(id);
  }
  std::optional<luau::Value> dropped;  // released once the borrow has ended
  {
    auto tables = host_record(script_host.vm).entity_tables.write();
    if (auto it = tables->find(id); it != tables->end()) {
      dropped = std::move(it->second);
      tables->erase(it);
    }
  }
}

void Game::mark_script_started(engine::EntityId id) {
  auto state = script_host.state->write();
  if (auto it = state->entity_scripts.find(id); it != state->entity_scripts.end()) it->second.started = true;
}

fs::path game_saves_dir(const Game& game) {
  if (game.saves_folder) return *game.saves_folder;
  return settings_folder(game.folder) / "saves";
}

}  // namespace hv::play
