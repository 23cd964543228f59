/*
 * Loads a project, steps it for a set number of frames on the calling thread, and turns the state
 * left in the engine and the script host into a report and a list of errors. check_game drives the
 * order: load, check the cells folder, wait for the terrain, run the frames, gather the findings,
 * write the report. The tally of the run feeds the findings, while the report text reads the end
 * state and takes just the frame count. Problems do not stop a run once the project has opened;
 * they end up in the list.
 */
#include "play/game/check_game.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <utility>

#include "audio/engine/audio_engine.h"
#include "engine/commands/world_commands.h"
#include "engine/core/engine.h"
#include "engine/core/net_tick.h"
#include "engine/core/world_tick.h"
#include "engine/physics/heightfield.h"
#include "engine/terrain/ground.h"
#include "engine/sim/sim_exchange.h"
#include "engine/text/text_forms.h"
#include "json/text/numbers.h"
#include "platform/text/quote.h"
#include "play/branding/translation_keys.h"
#include "play/game/game.h"
#include "play/game/opening.h"

namespace hv::play {

namespace fs = std::filesystem;

namespace {

constexpr float kFallLimit = -500.0f;  // below this an entity fell out of the world
constexpr float kUnderGround = 2.0f;   // metres under the ground that count as fallen through
constexpr std::size_t kCommonNames = 6;

// A renderer takes these each tick; the check has none, so they go.
void drop_renderer_queues(engine::Engine& engine, engine::MainExchange& exchange) {
  engine.mesh_uploads.clear();
  engine.assets.texture_uploads.clear();
  engine.assets.material_updates.clear();
  exchange.pending_textures.clear();
  exchange.screenshot_requests.clear();
  exchange.app_requests.clear();
  exchange.window_changes.clear();
}

// The id stays in the label beside a name, because several entities can share one name.
std::string entity_label(std::string_view name, engine::EntityId id) {
  if (name.empty()) return "entity " + std::to_string(id);
  return quote(name) + " (entity " + std::to_string(id) + ")";
}

std::string whole(float v) { return engine::float_fixed_text(v, 0); }

// "<who> is <depth> m under the ground at (<x>, <z>)" when `at` lies more
// than 2 m under the terrain there.
std::optional<std::string> under_ground(const engine::Engine& engine, const std::string& who, engine::Vec3 at) {
  const std::optional<float> ground = terrain_ground_height(engine, at.x, at.z);
  // The negated comparison lets a height that is not a number pass as not under the ground. With
  // the ground at 10, y = 7.5 reads "2.5 m under the ground", while y = 8 gives nothing, since
  // exactly 2 m is still allowed.
  if (!ground || !(at.y < *ground - kUnderGround)) return std::nullopt;
  return who + " is " + engine::float_fixed_text(*ground - at.y, 1) + " m under the ground at (" + whole(at.x) +
         ", " + whole(at.z) + ")";
}

// Only these kinds are tested against the ground; an entity of another kind, such as a foundation,
// may well be placed below it on purpose.
bool is_moving_body(engine::BodyKind body) {
  return body == engine::BodyKind::Dynamic || body == engine::BodyKind::Character;
}

}  // namespace

std::optional<float> terrain_ground_height(const engine::Engine& engine, float x, float z) {
  return engine::terrain_height_at(engine.terrain, x, z);
}

CheckTally run_check_frames(Game& game, engine::Engine& engine, engine::MainExchange& exchange, uint32_t frames) {
  CheckTally tally;
  tally.frames = frames;
  for (uint32_t frame = 0; frame < frames; ++frame) {
    // Exactly one step of engine time, however long the frame takes.
    engine.seconds_per_tick = kCheckStep;
    // Time and tick advance before the rest of the frame, so the first update already runs one
    // step past the loaded time. 120 frames cover about 2 s, however long they take to compute.
    engine.time += kCheckStep;
    ++engine.tick;
    engine::poll_network(engine);
    // Compared again after tick_world, so errors reported in the update or in the world's tick
    // both count, and a frame with ten errors still adds one. Errors from loading are already in
    // the count and do not make a frame an error frame.
    const uint64_t before = game.script_host.reported_errors;
    game.update(engine, exchange);
    drop_renderer_queues(engine, exchange);
    engine::tick_world(engine);
    if (game.script_host.reported_errors > before) {
      if (++tally.error_frames == 1 && !game.script_host.recent_errors.empty())
        tally.first_error = game.script_host.recent_errors.back();
    }
  }
  return tally;
}

std::vector<std::string> check_findings(Game& game, const engine::Engine& engine, const CheckTally& tally) {
  std::vector<std::string> found;
  const ScriptHost& host = game.script_host;
  // With zero frames the script had no frame to start in, so its not running is no finding then.
  if (host.game_script && tally.frames != 0 && !(host.game_started && !host.game_failed))
    found.push_back(*host.game_script + " is not running after " + std::to_string(tally.frames) +
                    " frames (it never started or an error stopped it)");
  // Both tests must hold: at least 3 error frames, and at least a quarter of the run. Of 120
  // frames, 30 are reported (4 * 30 = 120) and 29 are not (116); of 8 frames, 2 make a quarter but
  // fail the first test. The 64-bit factor keeps the product from wrapping.
  if (tally.error_frames >= 3 && uint64_t{4} * tally.error_frames >= tally.frames)
    found.push_back("errors on " + std::to_string(tally.error_frames) + " of " + std::to_string(tally.frames) +
                    " frames, first: " + tally.first_error);

  // The three lists run in parallel: one index names the same entity in each.
  const auto records = engine.entities.records();
  const auto ids = engine.entities.ids();
  const auto names = engine.entities.names();
  for (std::size_t i = 0; i < records.size(); ++i) {
    // The terrain's own tiles and water are placed by it, not by the game.
    if (engine::made_by_terrain(engine, ids[i])) continue;
    const engine::Vec3 p = records[i].position;
    const std::string label = entity_label(names[i], ids[i]);
    // The chain gives an entity at most one finding. This test has to come first, since a position
    // that is not a number compares false with the limits below and would pass unnoticed.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
      found.push_back(label + " has a position that is not a number: [" + json::format_plain(p.x) + ", " +
                      json::format_plain(p.y) + ", " + json::format_plain(p.z) + "]");
    } else if (p.y < kFallLimit) {
      found.push_back(label + " fell out of the world (y = " + whole(p.y) + ")");
    } else if (is_moving_body(records[i].body)) {
      if (std::optional<std::string> under = under_ground(engine, label, p)) found.push_back(std::move(*under));
    }
  }
  // The loop above covers entity records only, so the camera position of walk mode is tested on
  // its own.
  if (engine.camera.walk) {
    if (std::optional<std::string> under = under_ground(engine, "the walking player", engine.camera.position))
      found.push_back(std::move(*under));
  }
  return found;
}

std::string check_report_text(Game& game, const engine::Engine& engine, uint32_t frames) {
  const std::size_t models = game.model_list.size() + game.model_maps.files.size();
  std::size_t materials = 0;
  const auto& material_names = engine.asset_names.materials.names;
  // Id 0 and ids with an empty name are left out, so the count is of named materials.
  for (std::size_t id = 1; id < material_names.size(); ++id)
    if (!material_names[id].empty()) ++materials;
  std::size_t rows = 0;
  for (const auto& [name, table] : engine.tables.all()) rows += table.rows.size();
  std::string text = std::to_string(models) + " models, " + std::to_string(engine.assets.texture_count) +
                     " textures, " + std::to_string(materials) + " materials, " +
                     std::to_string(game.sound_names.size()) + " sounds, " +
                     std::to_string(engine.ui.screens.size()) + " screens, " +
                     std::to_string(engine.tables.all().size()) + " tables, " + std::to_string(rows) + " rows, " +
                     std::to_string(game.script_host.scripts.size()) + " scripts, " +
                     std::to_string(engine.entities.size()) + " entities after " + std::to_string(frames) +
                     " frames";

  const engine::LanguageTexts& languages = *engine.language.texts;
  std::size_t dialogues = 0, quests = 0;
  {
    // The inner block ends the read borrow once both counts are copied, so it is not held while
    // the rest of the text is built.
    auto state = game.script_host.state->read();
    dialogues = state->story.dialogues.size();
    quests = state->quests.definitions.size();
  }
  if (!languages.empty() || dialogues != 0 || quests != 0)
    text += "\n" + std::to_string(languages.size()) + " languages, " + std::to_string(dialogues) + " dialogues, " +
            std::to_string(quests) + " quests";
  for (const auto& [code, texts] : languages) {
    const std::vector<std::string> missing = missing_translation_keys(engine.language, code);
    if (missing.empty()) continue;
    std::string keys;
    for (const std::string& key : missing) keys += (keys.empty() ? "" : ", ") + key;
    text += "\nlang " + code + ": " + std::to_string(missing.size()) + " keys missing from the default language: " + keys;
  }

  // The keys point into the engine's own name storage, so the entities must not change while this
  // map or the list made from it is in use.
  std::map<std::string_view, std::size_t> counts;
  for (std::string_view name : engine.entities.names())
    if (!name.empty()) ++counts[name];
  if (!counts.empty()) {
    std::vector<std::pair<std::string_view, std::size_t>> common(counts.begin(), counts.end());
    // The map hands the names over in byte order and the sort is stable, so equal counts stay in
    // that order and the line is repeatable: rock 4, tree 9 and bush 4 give "tree 9, bush 4, rock
    // 4".
    std::stable_sort(common.begin(), common.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string list;
    for (std::size_t i = 0; i < common.size() && i < kCommonNames; ++i)
      list += (i ? ", " : "") + std::string(common[i].first) + " " + std::to_string(common[i].second);
    text += "\nmost common: " + list;
  }

  const ScriptHost& host = game.script_host;
  if (host.game_script) {
    text += std::string("\ngame script ") + (host.game_started && !host.game_failed ? "running" : "not running");
    if (std::optional<std::string> title = host.state->read()->title) text += ", title: " + quote(*title);
  } else {
    text += "\nno game script";
  }
  return text;
}

Result<CheckReport> check_game(const fs::path& folder, uint32_t frames) {
  Result<Game> opened = open_project(folder);
  if (!opened) return std::unexpected(opened.error());
  Game& game = *opened;
  engine::Engine engine;
  // A check runs without a window or a device: no mixer, as play-tests.
  engine.audio = audio::AudioEngine::silent("headless");
  engine::MainExchange exchange;
  // Loading returns nothing: its problems are reported to the script host, so a project with
  // broken files still runs its frames and the problems are picked up from recent_errors below.
  game.load_project(engine, exchange);
  check_cells_folder(game, engine);
  // Has to come before the frames and findings: without a built height grid terrain_ground_height
  // gives nothing, and the under-ground tests would find nothing either.
  engine.wait_for_terrain();
  const CheckTally tally = run_check_frames(game, engine, exchange, frames);
  std::vector<std::string> found = check_findings(game, engine, tally);

  CheckReport report;
  report.text = check_report_text(game, engine, frames);
  const ScriptHost& host = game.script_host;
  report.errors.assign(host.recent_errors.begin(), host.recent_errors.end());
  for (std::string& text : found) report.errors.push_back(std::move(text));
  // The engine's lines may already stand in the host's list, so a text that is there is not added
  // again. Host errors [A], findings [B] and engine errors [A, C] give A, B, C.
  for (const std::string& text : engine.recent_errors)
    if (std::find(report.errors.begin(), report.errors.end(), text) == report.errors.end())
      report.errors.push_back(text);
  return report;
}

}  // namespace hv::play
