/*
 * Turns the running game into a SaveFile and puts one back, both for saved games and for the
 * editor's return from play. The two capture functions share capture, which gathers the world,
 * cells, script table, UI, sky, quests and inventories. The two restore functions share put_back,
 * which applies the scene first because the later sections are laid over the world it builds. What
 * differs comes after: a loaded save marks its scripts as started and calls on_load, while a play
 * snapshot puts back the script flags it recorded and calls no hook.
 */
#include "play/game/save_state.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/engine.h"
#include "engine/terrain/terrain.h"
#include "engine/text/lookup_errors.h"
#include "json/read/read.h"
#include "platform/text/quote.h"
#include "json/text/reader.h"
#include "json/text/numbers.h"
#include "json/text/writer.h"
#include "platform/fs/inside.h"
#include "play/cells/cell_key.h"
#include "play/script/script_loading.h"
#include "play/game/game.h"
#include "play/scene/apply_scene.h"
#include "play/scene/entity_writer.h"
#include "play/scene/scene_file.h"
#include "play/scene/scene_writer.h"
#include "play/script/hook_calls.h"
#include "play/script/script_errors.h"
#include "play/script/value_json.h"
#include "play/script/world_lending.h"

namespace hv::play {

namespace {

// ---- the records read back from the saved JSON values ----

struct SavedKept {
  bool from_file = false;
  // Kept as raw JSON here; restore_cells hands it to entity_list_from_value, so a bad entity fails
  // its own cell and no other.
  json::Value entities;
};

// Reads one cell as capture_cells writes it. Unlike the sky forms below, it does not ask for
// unknown keys to be ignored.
json::Form<SavedKept> kept_form() {
  static const json::Field<SavedKept> fields[] = {
      {"from_file", &SavedKept::from_file, json::required},
      {"entities", &SavedKept::entities, json::required},
  };
  static const auto form = json::record<SavedKept>("Kept", fields);
  return form;
}

// The day clock inside a saved sky. Its time is the engine's sky.hour, under another name.
struct SavedClock {
  float time = 0, day_minutes = 0, latitude = 0;
  uint32_t day_of_year = 0;
  bool paused = false;
};

// A weather change that was under way: the values it left from, the name of the weather it leads
// to, and how much of its length had passed.
struct SavedBlend {
  engine::WeatherValues from;
  std::string to;
  float elapsed = 0, seconds = 0;
};

// The values are saved beside the weather's name because in the middle of a blend they need not
// equal those of any named weather.
struct SavedSky {
  SavedClock clock;
  std::string weather;
  engine::WeatherValues values;
  std::optional<SavedBlend> blend;
};

// Serves twice in saved_sky_form, for the present values and for those a blend started from. Every
// field is required, so one missing number fails the whole sky, and restore_sky then turns the sky
// off.
json::Form<engine::WeatherValues> saved_weather_form() {
  using W = engine::WeatherValues;
  static const json::Field<W> fields[] = {
      {"cloud_coverage", &W::cloud_coverage, json::required}, {"cloud_density", &W::cloud_density, json::required},
      {"fog", &W::fog, json::required},                       {"fog_tint", &W::fog_tint, json::required},
      {"wind_direction", &W::wind_direction, json::required}, {"wind_speed", &W::wind_speed, json::required},
      {"rain", &W::rain, json::required},                     {"snow", &W::snow, json::required},
      {"wetness", &W::wetness, json::required},               {"sun_dim", &W::sun_dim, json::required},
  };
  static const auto form = json::record<W>("WeatherValues", fields, {.ignore_unknown = true});
  return form;
}

// The clock and blend forms are built before the field table that refers to them. The keys must
// stay in step with those sky_json writes, since nothing else ties the two together.
json::Form<SavedSky> saved_sky_form() {
  static const json::Field<SavedClock> clock_fields[] = {
      {"time", &SavedClock::time, json::required},
      {"day_minutes", &SavedClock::day_minutes, json::required},
      {"latitude", &SavedClock::latitude, json::required},
      {"day_of_year", &SavedClock::day_of_year, json::required},
      {"paused", &SavedClock::paused, json::required},
  };
  static const auto clock = json::record<SavedClock>("Clock", clock_fields, {.ignore_unknown = true});
  static const json::Field<SavedBlend> blend_fields[] = {
      {"from", &SavedBlend::from, json::required, saved_weather_form()},
      {"to", &SavedBlend::to, json::required},
      {"elapsed", &SavedBlend::elapsed, json::required},
      {"seconds", &SavedBlend::seconds, json::required},
  };
  static const auto blend = json::record<SavedBlend>("Blend", blend_fields, {.ignore_unknown = true});
  static const json::Field<SavedSky> fields[] = {
      {"clock", &SavedSky::clock, json::required, clock},
      {"weather", &SavedSky::weather, json::required},
      {"values", &SavedSky::values, json::required, saved_weather_form()},
      {"blend", &SavedSky::blend, json::needed_in_array, blend},
  };
  static const auto form = json::record<SavedSky>("SkySave", fields, {.ignore_unknown = true});
  return form;
}

// ---- capture ----

json::Value sky_json(const engine::Sky& sky) {
  json::Value clock = json::Value::object();
  clock.set("time", json::Value(sky.hour));
  clock.set("day_minutes", json::Value(sky.day_minutes));
  clock.set("latitude", json::Value(sky.latitude));
  clock.set("day_of_year", json::Value(sky.day_of_year));
  clock.set("paused", json::Value(sky.paused));
  json::Value out = json::Value::object();
  out.set("clock", std::move(clock));
  out.set("weather", json::Value(sky.weather));
  out.set("values", engine::weather_values_json(sky.values));
  // A set target is the sign that a blend is running; from, elapsed and seconds are saved only
  // then.
  if (sky.target) {
    json::Value blend = json::Value::object();
    blend.set("from", engine::weather_values_json(sky.from));
    blend.set("to", json::Value(*sky.target));
    blend.set("elapsed", json::Value(sky.elapsed));
    blend.set("seconds", json::Value(sky.seconds));
    out.set("blend", std::move(blend));
  } else {
    // Without a blend the key is still written, as null, so the record has the same keys either
    // way.
    out.set("blend", json::Value());
  }
  return out;
}

// floor(v / size) as a 32-bit index, saturated; not a number gives 0.
int32_t wide_cell_index(float v, float size) {
  // The floor matters below zero: with a size of 64, v = -10 gives -0.16 and so cell -1, while a
  // bare cast would give 0, the cell that also holds v = 10. Doubles are used because they hold
  // both 32-bit limits exactly, which floats do not.
  const double q = std::floor(static_cast<double>(v) / static_cast<double>(size));
  // This test comes first because every comparison with NaN is false, so NaN would pass both
  // limits and reach the cast.
  if (std::isnan(q)) return 0;
  // The limits are tested before the cast, since converting a double outside the integer's range
  // is undefined. Infinities end here or at the next line.
  if (q <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (q >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(q);
}

// One cell while it is being gathered; several sources may add to the same entry before it becomes
// JSON.
struct CellEntry {
  std::vector<engine::EntityDesc> entities;
  bool from_file = false;
};

// Merges four sources into one entry per cell: cells already kept, entities in the world, spawns
// still queued and removals still queued. Nothing in the streaming state is changed, so a capture
// can be taken in the middle of streaming. A scene without active cells gives an empty map, which
// restore_cells accepts without complaint.
JsonMap capture_cells(const Game& game, const engine::Engine& engine) {
  const CellStreaming& cells = game.scene.cell_state;
  JsonMap out;
  if (!cells.active()) return out;
  std::map<CellKey, CellEntry> entries;
  for (const auto& [key, kept] : cells.kept) entries[key] = CellEntry{kept.entities, kept.from_file};
  const float size = cells.settings->size;
  const std::span<const engine::EntityId> ids = engine.entities.ids();
  for (engine::EntityId id : ids) {
    // Entities listed as the scene's or the terrain's own are not cell content, wherever they
    // stand.
    if (cells.scene_entities.contains(id) || engine.terrain.owned_entities.contains(id)) continue;
    const engine::EntityRecord* record = engine.entities.get(id);
    if (!record) continue;
    // The cell follows from where the entity stands now, not from where it was spawned, and height
    // plays no part. With a size of 64, x = 130 and z = -10 give cell 2, -1.
    const CellKey key{wide_cell_index(record->position.x, size), wide_cell_index(record->position.z, size)};
    CellEntry& entry = entries[key];
    // Only a loaded cell sets the mark. An entity that has wandered over a cell that is not loaded
    // leaves the mark as the kept data had it, or false for a new entry.
    if (cells.loaded.contains(key)) entry.from_file = true;
    entry.entities.push_back(game.capture_entity_desc(engine, id));
  }
  // A loaded cell whose entities are all gone was not touched by the loop above. This gives it an
  // entry with an empty list, so the save records that it was emptied.
  for (const CellKey& key : cells.loaded) entries[key].from_file = true;
  // Queued descriptions join whatever the entry already holds; their index in the queue is not
  // saved.
  for (const PendingSpawn& spawn : cells.spawn_queue) {
    CellEntry& entry = entries[spawn.cell];
    for (const auto& [index, desc] : spawn.entities) entry.entities.push_back(desc);
  }
  for (const PendingRemoval& removal : cells.removal_queue) {
    CellEntry& entry = entries[removal.cell];
    // The mark is only ever raised here, so a removal that was not loaded cannot clear one set by
    // an earlier source.
    entry.from_file = entry.from_file || removal.was_loaded;
    entry.entities.insert(entry.entities.end(), removal.captured.begin(), removal.captured.end());
  }
  // The map is ordered by cell key, so cells are converted in key order, not in the order the
  // sources named them.
  for (auto& [key, entry] : entries) {
    json::Value list = json::Value::array();
    for (const engine::EntityDesc& desc : entry.entities) list.push_back(scene_entity_to_json(desc));
    json::Value cell = json::Value::object();
    cell.set("entities", std::move(list));
    cell.set("from_file", json::Value(entry.from_file));
    out.emplace(cell_key_text(key), std::move(cell));
  }
  return out;
}

// ---- restore ----

std::string labelled(std::string_view label, std::string_view text) {
  return std::string(label) + ": " + std::string(text);
}

// Fills the kept cells and spawns nothing itself. It must run after the scene is applied, because
// it asks the new scene whether cells are active. A bad key or a bad cell is reported and skipped,
// and the other cells are still restored.
void restore_cells(Game& game, const JsonMap& saved, std::string_view label) {
  // Tested before the scene's cells, so a save without cell state raises no error in a scene that
  // has none.
  if (saved.empty()) return;
  CellStreaming& cells = game.scene.cell_state;
  if (!cells.active()) {
    game.report_error(labelled(label, "the save has cell state but the scene has no \"cells\""));
    return;
  }
  for (const auto& [key, value] : saved) {
    std::optional<CellKey> cell = parse_cell_key(key);
    if (!cell) {
      game.report_error(labelled(label, "bad cell key " + hv::quote(key)));
      continue;
    }
    Result<SavedKept> kept = json::read<SavedKept>(value, kept_form());
    // A failed record passes its error on as the entity list's error, so the one check below
    // covers both. It also means kept holds a value whenever entities does, which the last line
    // relies on.
    Result<std::vector<engine::EntityDesc>> entities =
        kept ? entity_list_from_value(kept->entities) : Result<std::vector<engine::EntityDesc>>(std::unexpected(kept.error()));
    if (!entities) {
      game.report_error(labelled(label, "cell " + key + ": " + entities.error().message));
      continue;
    }
    cells.kept[*cell] = Kept{std::move(*entities), kept->from_file};
  }
}

// The state's type is checked before the reset, so a refused state leaves the present UI alone.
// Once past it, screens that cannot be opened are reported by name and the rest stay open.
void restore_ui(Game& game, engine::Engine& engine, SaveUi& ui, std::string_view label) {
  if (!ui.state.is_object()) {
    game.report_error(labelled(label, "ui: bad key \"\": the saved state is not an object"));
    return;
  }
  engine.ui.reset();
  engine.ui.values = std::move(ui.state);
  std::vector<std::string> missing;
  for (const std::string& name : ui.open)
    if (!engine.ui.open_screen(name)) missing.push_back(name);
  for (const std::string& name : missing) game.report_error(labelled(label, "screen " + hv::quote(name) + " no longer exists"));
}

// Has three outcomes besides success: a save without a sky turns the sky off, and so does one that
// does not match the form, while an unknown weather name is reported and leaves the sky as the
// scene set it.
void restore_sky(Game& game, engine::Engine& engine, const std::optional<json::Value>& saved, std::string_view label) {
  engine::Sky& sky = engine.sky;
  if (!saved) {
    sky.enabled = false;
    return;
  }
  Result<SavedSky> read = json::read<SavedSky>(*saved, saved_sky_form());
  if (!read) {
    sky.enabled = false;
    return;
  }
  // Both names are checked before the first field is written, so a refusal never leaves a
  // half-restored sky. The second pointer is null when no blend was saved. The lookup only proves
  // that the name exists; the values come from the save.
  for (const std::string* name : {&read->weather, read->blend ? &read->blend->to : nullptr}) {
    if (!name) continue;
    if (Result<engine::WeatherValues> found = sky.find_weather(*name); !found) {
      game.report_error(labelled(label, "sky: " + found.error().message));
      return;
    }
  }
  sky.enabled = true;
  sky.hour = read->clock.time;
  sky.day_minutes = read->clock.day_minutes;
  sky.latitude = read->clock.latitude;
  sky.day_of_year = read->clock.day_of_year;
  sky.paused = read->clock.paused;
  sky.weather = read->weather;
  sky.values = read->values;
  if (read->blend) {
    sky.target = read->blend->to;
    sky.from = read->blend->from;
    sky.elapsed = read->blend->elapsed;
    sky.seconds = read->blend->seconds;
  } else {
    // Clearing the target is what ends a blend the applied scene may have had; sky_json uses the
    // same test.
    sky.target.reset();
    sky.elapsed = 0;
    sky.seconds = 0;
  }
  sky.exposure_ready = false;
}

}  // namespace

namespace {

// The record of a save; with `ids`, the ids of its entity lines.
Result<SaveFile> capture(Game& game, const engine::Engine& engine, JsonMap extra, std::vector<engine::EntityId>* ids) {
  SaveFile save;
  // The scene writer gives text, so it is parsed to sit in the record as JSON. Doing this first
  // means a failure returns before anything else is gathered.
  Result<json::Value> world = json::parse(write_scene(game.scene, game, engine, true, ids));
  if (!world) return std::unexpected(world.error());
  save.world = std::move(*world);
  save.format = kSaveFormat;
  // A manifest that names no save version counts as version 1.
  save.game_version = game.manifest.save_version.value_or(1);
  save.saved_at = wall_clock_ms();
  save.scene = game.scene.scene_path;
  save.time = engine.time;
  ScriptHost& host = game.script_host;
  if (host.game_script) {
    ConversionContext context;
    save.game = lua_to_json(host.vm, host.game_this, context);
  } else {
    // Without a game script there is no state, and an object reads back.
    save.game = json::Value::object();
  }
  save.ui = SaveUi{engine.ui.values, engine.ui.open};
  {
    // The script state is borrowed only for this block and released before the cells are captured.
    auto state = host.state->read();
    for (auto& [id, entry] : state->quests.save_json()) save.quests.emplace(id, std::move(entry));
    save.inventories = json_map_of(state->inventory.save_json());
  }
  save.cells = capture_cells(game, engine);
  // A sky that is off is left out, and restore_sky reads that absence as off.
  if (engine.sky.enabled) save.sky = sky_json(engine.sky);
  save.extra = std::move(extra);
  return save;
}

// What a save and a play snapshot put back alike: the world (as `how`
// says), the kept cells, the game script's `this`, the time, the game UI,
// the sky, quests and inventories. The world or the game state failing ends
// it midway; the later sections' problems are reported with `label`.
Status put_back(Game& game, engine::Engine& engine, SaveFile& save, std::string_view label,
                const SceneApplyOptions& how) {
  ScriptHost& host = game.script_host;
  // A pure list is what the capture writes for a `this` that is a sequence,
  // so it comes back as that table.
  if (!save.game.is_object() && !save.game.is_array())
    return fail(labelled(label, "\"game\" must be an object"));
  // Checked while nothing has been changed yet: a scene path that project_path refuses leaves the
  // running game untouched.
  if (Result<std::filesystem::path> inside = project_path(game.folder, save.scene); !inside)
    return fail(labelled(label, "scene: " + inside.error().message));

  const std::string world = json::to_text(save.world);
  if (Status applied = apply_scene(game.scene, game, engine, save.scene, world, how); !applied)
    return fail(labelled(label, "world: " + applied.error().message));
  restore_cells(game, save.cells, label);
  // The table is converted before game_this is assigned, so a failure here keeps the old table,
  // although the world and the cells are already those of the save.
  luau::VmResult<luau::Value> table = json_to_lua(host.vm, save.game);
  if (!table) return fail(script_error_text(table.error()));
  if (table->kind() != luau::Kind::Table) return fail("the saved game state is not a map");
  host.game_this = std::move(*table);

  engine.time = save.time;
  restore_ui(game, engine, save.ui, label);
  restore_sky(game, engine, save.sky, label);

  std::vector<std::string> reports;
  {
    // The state is borrowed for writing in a block of its own; problems are collected in reports
    // and sent once the borrow has ended.
    auto state = host.state->write();
    state->story.active.reset();
    const std::string save_label(label);
    engine::QuestResult<std::vector<std::string>> gone =
        state->quests.restore_runs(json_object_of(std::move(save.quests)), save_label);
    // restore_runs was given the label, so its texts go on as they are; only its error is labelled
    // here.
    if (gone) reports = std::move(*gone);
    else reports.push_back(labelled(label, engine::error_text(gone.error())));
  }
  // The story was cleared above, so its screen must not stay up, even when restore_ui has just
  // opened it from the saved list.
  engine.ui.close_screen("dialogue");
  for (const std::string& text : reports) game.report_error(text);

  // The list is used again for the inventories; without clearing it the quest problems would be
  // reported twice.
  reports.clear();
  {
    auto state = host.state->write();
    engine::InventoryResult<std::vector<std::string>> dropped =
        state->inventory.restore(json_object_of(std::move(save.inventories)));
    if (!dropped) reports.push_back(labelled(label, engine::inventory_error_text(dropped.error())));
    else
      for (const std::string& text : *dropped) reports.push_back(labelled(label, "inventory " + hv::quote(text) + " no longer exists"));
  }
  for (const std::string& text : reports) game.report_error(text);
  return {};
}

}  // namespace

Result<SaveFile> capture_save_file(Game& game, const engine::Engine& engine, JsonMap extra) {
  return capture(game, engine, std::move(extra), nullptr);
}

// Takes the record by value because its sections are moved out while it is put back. Once the
// world and the game table are in place the restore counts as done: a failing on_load is reported,
// and the number of entities is still returned.
Result<uint64_t> restore_game_state(Game& game, engine::Engine& engine, SaveFile save, std::string_view label) {
  ScriptHost& host = game.script_host;
  if (Status done = put_back(game, engine, save, label, {.force_camera = true}); !done)
    return std::unexpected(done.error());
  {
    auto state = host.state->write();
    // Resuming is not a first start, so every bound script, and the game itself below, counts as
    // started before on_load runs.
    for (auto& [id, binding] : state->entity_scripts) binding.started = true;
  }
  host.game_started = true;

  // on_load runs on the lent world with no borrow of the script state held,
  // since the functions it calls borrow it themselves.
  std::optional<std::string> hook_error;
  {
    WorldLoan loan(*host.state, engine);
    if (host.game_script && host.has_function(*host.game_script, "on_load")) {
      const json::Value extra = json_object_of(std::move(save.extra));
      luau::VmResult<luau::Value> argument = json_to_lua(host.vm, extra);
      // When extra cannot be turned into a script value, on_load is not called at all.
      if (!argument) {
        hook_error = script_error_text(argument.error());
      } else {
        const std::array<luau::Value, 1> args{*argument};
        if (HookResult r = run_hook_with_debug(host, *host.game_script, "on_load", host.game_this, args); !r)
          hook_error = *host.game_script + ": on_load: " + script_error_text(r.error());
      }
    }
  }
  if (hook_error) game.report_error(*hook_error);
  // Counted after on_load, so it includes what that hook spawned or removed.
  return static_cast<uint64_t>(engine.entities.size());
}

Result<PlaySnapshot> capture_play_snapshot(Game& game, const engine::Engine& engine) {
  PlaySnapshot snapshot;
  // The ids are filled in while the scene is written, which keeps them in the order of its entity
  // lines.
  Result<SaveFile> save = capture(game, engine, {}, &snapshot.ids);
  if (!save) return std::unexpected(save.error());
  snapshot.save = std::move(*save);
  const ScriptHost& host = game.script_host;
  snapshot.game_started = host.game_started;
  snapshot.game_failed = host.game_failed;
  for (const auto& [id, binding] : host.state->read()->entity_scripts)
    snapshot.scripts.emplace(id, std::pair{binding.started, binding.failed});
  return snapshot;
}

Status restore_play_snapshot(Game& game, engine::Engine& engine, PlaySnapshot snapshot) {
  // The bodies go with the entities, so that none keeps what play gave it.
  engine.physics.forget_entities();
  // The options refer to the ids inside snapshot, which lives until the function returns.
  const SceneApplyOptions how{.force_camera = true, .ids = snapshot.ids, .keep_brush_work = true};
  if (Status done = put_back(game, engine, snapshot.save, "play", how); !done) return done;
  ScriptHost& host = game.script_host;
  // Play began with no script started, as the editor lets a game play: each
  // script's file runs again, so that the next play starts with the values
  // its top-level code gives, not with those this play left in its locals.
  // Scripts that had started keep theirs, which belong to the world kept.
  const bool none_started = !snapshot.game_started && std::none_of(snapshot.scripts.begin(), snapshot.scripts.end(),
                                                                    [](const auto& s) { return s.second.first; });
  if (none_started) {
    // Names and sources are copied out first, so host.scripts is not being walked while
    // instrument_chunk works on the host.
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [name, loaded] : host.scripts) files.emplace_back(name, loaded.source);
    // Sorting by name gives the same run order each time, whatever order the container has.
    std::sort(files.begin(), files.end());
    for (const auto& [name, source] : files)
      if (Status again = instrument_chunk(host, name, source, TopLevelStops::Never); !again)
        game.report_error(again.error().message);
  }
  host.game_started = snapshot.game_started;
  host.game_failed = snapshot.game_failed;
  for (auto& [id, binding] : host.state->write()->entity_scripts) {
    // A binding the snapshot does not know gets false for both flags, and a snapshot entry whose
    // entity has no binding now is passed over.
    const auto it = snapshot.scripts.find(id);
    binding.started = it != snapshot.scripts.end() && it->second.first;
    binding.failed = it != snapshot.scripts.end() && it->second.second;
  }
  return {};
}

}  // namespace hv::play
