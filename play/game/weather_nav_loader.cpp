// The weather loader (weather/ files, their emitters checked against the
// loaded ones) and the navigation settings loader (nav.json).

#include "engine/core/engine.h"
#include "engine/nav/nav_settings.h"
#include "engine/sky/weather.h"
#include "engine/text/name_list.h"
#include "platform/fs/inside.h"
#include "platform/text/quote.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/json_position.h"

namespace hv::play {

// Loads the weather definitions and the navigation settings into the engine and reports what
// fails. Weathers are collected in a new map that replaces the engine's at the end, so a failing
// one can be copied over from the old map. Particle emitters must be loaded first, because a
// weather naming an unknown emitter counts as failed; the weather row lists them as a need.
// Navigation has a single file: if it is absent the defaults apply, and if it can't be read or
// parsed the current settings stay.
void Game::load_weather(engine::Engine& engine) {
  const auto& old = engine.sky.defs;
  const auto& emitters = engine.particles.defs;
  DataBundle bundle = load_data_bundle(folder, "weather", list_content_files(folder / "weather", "json"));
  std::vector<std::string> errors = std::move(bundle.errors);
  std::map<std::string, engine::WeatherDef, std::less<>> defs;
  for (const ContentEntry& entry : bundle.entries) {
    // The first check that fails sets this: unreadable text, then an invalid definition, then an
    // unknown emitter. A weather that names no emitter skips the last check.
    std::optional<std::string> failure;
    if (!entry.text) {
      failure = entry.text.error().message;
    } else if (Result<engine::WeatherDef> def = engine::read_weather_defs(entry.file_label, *entry.text); !def) {
      failure = def.error().message;
    } else if (def->emitter && !emitters.contains(*def->emitter)) {
      std::vector<std::string> names;
      for (const auto& [name, _] : emitters) names.push_back(name);
      failure = entry.file_label + ": no particle emitter " + quote(*def->emitter) + "; " +
                engine::list_names_message("emitters", names);
    } else {
      defs.insert_or_assign(entry.asset_name, std::move(*def));
    }
    if (!failure) continue;
    if (entry.from_bundle) failure = strip_json_position(*failure);
    // A weather whose file now fails keeps its last good definition.
    if (auto kept = old.find(entry.asset_name); kept != old.end()) defs.insert_or_assign(kept->first, kept->second);
    errors.push_back(std::move(*failure));
  }
  for (std::string& error : errors) report_error(std::move(error));
  // The old map was used by reference up to here, so this assignment must come after the loop that
  // takes kept definitions from it.
  engine.sky.defs = std::move(defs);
}

void Game::load_nav_settings(engine::Engine& engine) {
  if (Result<std::filesystem::path> path = project_path(folder, "nav.json"); !path) {
    report_error(path.error().message);
    return;
  }
  // Three outcomes are nested here: an empty optional means there is no file, an error inside it
  // means reading failed, and otherwise it holds the text. Hence *text tests the read and **text
  // is the string.
  std::optional<Result<std::string>> text = read_root_file(folder, "nav.json");
  if (!text) {
    // No nav.json: the default settings; the grid keeps its tiles when they
    // are the settings already.
    engine.nav.set_settings(engine::NavSettings{});
    return;
  }
  if (!*text) {
    report_error(text->error().message);
    return;
  }
  engine::NavResult<engine::NavSettings> settings = engine::read_nav_settings("nav.json", **text);
  if (!settings) {
    report_error(settings.error().text());
    return;
  }
  engine.nav.set_settings(*settings);  // equal settings keep the built tiles
}

namespace {
constexpr FolderClaim kWeatherFolders[] = {{"weather"}};
// Each weather names its emitter.
constexpr ChangeKind kWeatherNeeds[] = {ChangeKind::Particles};
// This kind claims one file by name instead of a folder.
constexpr std::string_view kNavigationFiles[] = {"nav.json"};
}  // namespace

extern const KindRow kWeatherRow{
    .kind = ChangeKind::Weather,
    .name = "weather",
    .folders = kWeatherFolders,
    .line = "Reloading weather",
    .load = [](const KindLoad& l) { l.game.load_weather(l.engine); },
    .needs = kWeatherNeeds,
};

extern const KindRow kNavigationRow{
    .kind = ChangeKind::Navigation,
    .name = "nav settings",
    .files = kNavigationFiles,
    .line = "Reloading nav settings",
    .load = [](const KindLoad& l) { l.game.load_nav_settings(l.engine); },
};

}  // namespace hv::play
