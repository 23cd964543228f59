// The stats and effects loader and the particle loader: stats.json, effects/
// and effects.json, then particles/ and particles.json.

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/particles/emitter_def.h"
#include "engine/stats/stat_defs.h"
#include "platform/fs/inside.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/json_position.h"

namespace hv::play {

void Game::load_stats_and_effects(engine::Engine& engine) {
  // A failure here returns before anything was replaced, so both the stats and the effects stay as
  // they were.
  Result<std::filesystem::path> path = project_path(folder, "stats.json");
  if (!path) {
    report_error(path.error().message);
    return;
  }
  engine::Effects& store = engine.effects;
  // Starts as a copy of the current stats, so that a stats.json that can't be read or parsed
  // leaves the old set in force for the effect checks below.
  std::map<std::string, engine::StatDef> stats(store.stat_defs.begin(), store.stat_defs.end());
  // Three outcomes: no value, a value holding an error, or the text. Only the first clears the
  // stats.
  std::optional<Result<std::string>> text = read_root_file(folder, "stats.json");
  if (!text) {
    stats.clear();  // no usable stats.json: the project has no stats
  } else if (!*text) {
    report_error(text->error().message);
  } else if (Result<engine::StatsFile> read = engine::read_stats_file("stats.json", **text); !read) {
    report_error(read.error().message);
  } else {
    stats = std::move(read->stats);
  }

  // Effects are read after the stats because each is checked against the set just settled, not the
  // one still in the store.
  DataBundle bundle = load_data_bundle(folder, "effects", list_content_files(folder / "effects", "json"));
  std::vector<std::string> errors = std::move(bundle.errors);
  std::map<std::string, engine::EffectDef> effects;
  for (const ContentEntry& entry : bundle.entries) {
    std::optional<std::string> failure;
    if (!entry.text) {
      failure = entry.text.error().message;
    } else if (Result<engine::EffectDef> effect = engine::read_effect_defs(entry.file_label, *entry.text); !effect) {
      // An effect that parses can still fail here when it doesn't fit the stats; it is then
      // treated like an unreadable one.
      failure = effect.error().message;
    } else if (Status known = engine::check_effect_stats(entry.file_label, *effect, stats); !known) {
      failure = known.error().message;
    } else {
      // When two entries share an asset name, the later one replaces the earlier.
      effects.insert_or_assign(entry.asset_name, std::move(*effect));
    }
    if (!failure) continue;
    // For an entry out of the bundle, the JSON position is stripped from the message before it is
    // reported.
    if (entry.from_bundle) failure = strip_json_position(*failure);
    // An effect whose file now fails keeps its last good definition.
    if (auto kept = store.effect_defs.find(entry.asset_name); kept != store.effect_defs.end())
      effects.insert_or_assign(kept->first, kept->second);
    errors.push_back(std::move(*failure));
  }
  for (std::string& error : errors) report_error(std::move(error));
  // Must come before the loop below, which looks up each active effect in the store's new
  // definitions. Until this call the store still holds the old ones, which the fallback above
  // searches.
  store.replace_definitions(stats, std::move(effects));
  // Effects whose definition is gone come off every entity at once.
  for (auto& [entity, record] : store.records)
    std::erase_if(record.effects, [&](const engine::ActiveEffect& e) { return !store.effect_defs.contains(e.name); });
}

void Game::load_particles(engine::Engine& engine) {
  engine::Particles& particles = engine.particles;
  DataBundle bundle = load_data_bundle(folder, "particles", list_content_files(folder / "particles", "json"));
  std::vector<std::string> errors = std::move(bundle.errors);
  // Filled aside while particles.defs keeps the old definitions, so a failed entry can still find
  // its previous one there.
  std::map<std::string, std::shared_ptr<const engine::EmitterDef>, std::less<>> defs;
  for (const ContentEntry& entry : bundle.entries) {
    std::optional<std::string> failure;
    if (!entry.text) {
      failure = entry.text.error().message;
    } else if (Result<engine::EmitterDef> def = engine::read_emitter_def(entry.file_label, *entry.text); !def) {
      failure = def.error().message;
    } else {
      // Shared ownership lets an emitter go on using a definition after the map has dropped it.
      defs.insert_or_assign(entry.asset_name, std::make_shared<const engine::EmitterDef>(std::move(*def)));
    }
    if (!failure) continue;
    if (entry.from_bundle) failure = strip_json_position(*failure);
    // An emitter whose file now fails keeps its last good definition.
    if (auto kept = particles.defs.find(entry.asset_name); kept != particles.defs.end())
      defs.insert_or_assign(kept->first, kept->second);
    errors.push_back(std::move(*failure));
  }
  for (std::string& error : errors) report_error(std::move(error));
  // Swapped in before the loop, so that the lookup by emitter name finds the new definitions. A
  // kept definition is the same object as before, and its emitters see no change.
  particles.defs = std::move(defs);
  // Running emitters take the new definition; one whose definition is gone
  // carries on with the one it has.
  for (engine::Emitter& emitter : particles.emitters)
    if (auto def = particles.defs.find(emitter.name); def != particles.defs.end()) emitter.def = def->second;
}

namespace {
// stats.json shares a row with the effects because they are checked against it: a reload of this
// kind always does both, stats first.
constexpr std::string_view kStatsAndEffectsFiles[] = {"stats.json", "effects.json"};
constexpr FolderClaim kStatsAndEffectsFolders[] = {{"effects"}};
constexpr std::string_view kParticlesFiles[] = {"particles.json"};
constexpr FolderClaim kParticlesFolders[] = {{"particles"}};
}  // namespace

extern const KindRow kStatsAndEffectsRow{
    .kind = ChangeKind::StatsAndEffects,
    .name = "stats and effects",
    .files = kStatsAndEffectsFiles,
    .folders = kStatsAndEffectsFolders,
    .line = "Reloading stats and effects",
    .load = [](const KindLoad& l) { l.game.load_stats_and_effects(l.engine); },
};

// Particles have a row of their own, as their load neither reads nor changes stats or effects.
extern const KindRow kParticlesRow{
    .kind = ChangeKind::Particles,
    .name = "particles",
    .files = kParticlesFiles,
    .folders = kParticlesFolders,
    .line = "Reloading particles",
    .load = [](const KindLoad& l) { l.game.load_particles(l.engine); },
};

}  // namespace hv::play
