// Reloading what a changed project file belongs to, whether the file poll
// noticed the change or a command made it.

#include <sys/stat.h>

#include <algorithm>

#include "engine/core/engine.h"
#include "platform/fs/inside.h"
#include "platform/os/output.h"
#include "play/files/input_load.h"
#include "play/game/game.h"
#include "play/game/game_paths.h"
#include "play/scene/apply_scene.h"
#include "play/script/game_lines.h"

namespace hv::play {

std::optional<std::string> Game::cells_folder() const {
  if (!scene.cell_state.settings) return std::nullopt;
  return normalize_slashes(scene.cell_state.settings->dir);
}

void Game::load_input_map(engine::Engine& engine) {
  if (Result<std::filesystem::path> path = project_path(folder, "input.json"); !path) {
    report_error(path.error().message);
    return;
  }
  std::vector<std::string> skipped;
  {
    auto state = script_host.state->read();
    InputLoad loaded = load_input(folder, engine.input.action_map, state->settings);
    if (loaded.error) report_error(std::move(*loaded.error));
    skipped = std::move(loaded.skipped_bindings);
  }
  auto state = script_host.state->write();
  for (const std::string& line : skipped) print_game_line(*state, line);
}

void Game::hot_reload(engine::Engine& engine, engine::MainExchange& exchange, const Change& change) {
  // Each kind reloads its own definitions, then what is built on them.
  switch (change.kind) {
    case ChangeKind::Project:
      out_line("Reloading project");
      load_project(engine, exchange);
      return;
    case ChangeKind::TexturesAndMaterials:
      out_line("Reloading textures and materials");
      load_textures(engine);
      load_materials(engine);
      load_screens(engine);  // screens draw images and materials
      return;
    case ChangeKind::AudioConfigFile:
      out_line("Reloading audio.json");
      load_audio_config(engine);
      return;
    case ChangeKind::InputBindings:
      out_line("Reloading input bindings");
      load_input_map(engine);
      return;
    case ChangeKind::Script: {
      struct stat st {};
      if (::stat((folder / change.path).c_str(), &st) != 0) return;  // a deleted script stays loaded
      out_line("Reloading " + change.path);
      load_script(change.path);
      take_main_script(change.path);
      return;
    }
    case ChangeKind::Cell:
      out_line("Checking " + change.path);
      check_changed_cell(engine, change.path);
      return;
    // Tables name models and sounds, so they are checked again after them.
    case ChangeKind::Models:
      out_line("Reloading models");
      load_models(engine);
      load_data_tables(engine);
      return;
    case ChangeKind::Sounds:
      out_line("Reloading sounds");
      load_sounds(engine);
      load_data_tables(engine);
      return;
    case ChangeKind::Screens:
      out_line("Reloading screens");
      load_screens(engine);
      check_text_keys(engine);
      return;
    case ChangeKind::DataTables: out_line("Reloading data tables"); load_data_tables(engine); return;
    case ChangeKind::StatsAndEffects: out_line("Reloading stats and effects"); load_stats_and_effects(engine); return;
    case ChangeKind::Particles:
      // Weather names its emitter, so it is checked again against the new set.
      out_line("Reloading particles");
      load_particles(engine);
      load_weather(engine);
      return;
    case ChangeKind::Ai: out_line("Reloading AI"); load_ai(engine); return;
    case ChangeKind::AnimationGraphs: out_line("Reloading animation graphs"); load_anims(engine); return;
    case ChangeKind::Motions: out_line("Reloading motions"); load_motions(engine); return;
    case ChangeKind::Weather: out_line("Reloading weather"); load_weather(engine); return;
    case ChangeKind::Navigation: out_line("Reloading nav settings"); load_nav_settings(engine); return;
    case ChangeKind::Translations:
      out_line("Reloading translations");
      load_languages(engine);
      load_data_tables(engine);
      check_text_keys(engine);
      return;
    case ChangeKind::Dialogue:
      out_line("Reloading dialogue");
      load_dialogues(engine);
      check_text_keys(engine);
      return;
    case ChangeKind::QuestDefinitions:
      out_line("Reloading quests");
      load_quests();
      check_text_keys(engine);
      return;
    case ChangeKind::Prefabs: out_line("Reloading prefabs"); reapply_prefabs(engine); return;
    case ChangeKind::Sequences:
      out_line("Reloading sequences");
      load_sequences(sequence_player, folder, [this](std::string m) { report_error(std::move(m)); });
      return;
    case ChangeKind::Ragdolls: out_line("Reloading ragdolls"); load_ragdolls(); return;
  }
}

void Game::take_main_script(std::string_view path) {
  const std::string main = slash_path(manifest.script.value_or(std::string(kDefaultScript)));
  if (path == main && !script_host.game_script && script_host.find_script(main)) script_host.game_script = main;
}

void Game::reload_after_write(engine::Engine& engine, engine::MainExchange& exchange,
                              const std::vector<std::string>& paths, json::Value& reply) {
  if (no_manifest) return;
  json::Value errors = json::Value::array();
  bool reloaded = false;
  for (const std::string& path : paths) {
    record_written_path(watch, path);
    const std::optional<Change> change = classify_changed_path(cells_folder(), path);
    if (!change) continue;
    const uint64_t before = script_host.printed_errors;
    hot_reload(engine, exchange, *change);
    // A whole reload starts the ring afresh, so all of it is this reload's.
    const std::deque<std::string>& recent = script_host.recent_errors;
    const std::size_t added = change->kind == ChangeKind::Project
                                  ? recent.size()
                                  : static_cast<std::size_t>(std::min<uint64_t>(script_host.printed_errors - before,
                                                                                 recent.size()));
    for (auto it = recent.end() - static_cast<std::ptrdiff_t>(added); it != recent.end(); ++it) errors.push_back(*it);
    reloaded = true;
  }
  if (!reloaded) return;
  reply.set("reloaded", true);
  reply.set("errors", std::move(errors));
}

}  // namespace hv::play
