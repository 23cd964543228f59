// The prefab loader and the re-application of prefabs to their instances.

#include <utility>

#include "engine/core/engine.h"
#include "play/game/content_frame.h"
#include "play/game/game.h"
#include "play/game/kind_registry.h"
#include "play/game/prefab_store.h"
#include "play/project_files/data_bundle.h"
#include "play/project_files/json_position.h"
#include "play/scene/entity_writer.h"
#include "play/script/entity_object.h"

namespace hv::play {

std::vector<PrefabInstance> prefab_instances(const ScriptState& state, const engine::Engine& engine) {
  std::vector<PrefabInstance> out;
  // The map is ordered by id, so the list is too.
  for (const auto& [id, prefab] : state.entity_prefabs)
    if (engine.entities.get(id)) out.push_back({id, prefab});
  return out;
}

void Game::load_prefabs() {
  DataBundle bundle = load_data_bundle(folder, "prefabs", list_content_files(folder / "prefabs", "json"));
  std::vector<std::string> errors = std::move(bundle.errors);
  PrefabMap prefabs;
  for (const ContentEntry& entry : bundle.entries) {
    if (!entry.text) {
      errors.push_back(entry.text.error().message);
      continue;
    }
    if (entry.text->size() > kPrefabFileBytes) {
      errors.push_back(entry.file_label + ": over " + std::to_string(kPrefabFileBytes / 1024) + " KB");
      continue;
    }
    Result<json::Value> prefab = parse_prefab(*entry.text);
    if (!prefab) {
      // A prefab that fails is gone until its file reads again: spawning
      // from an older version would hide the mistake.
      std::string failure = entry.file_label + ": " + prefab.error().message;
      errors.push_back(entry.from_bundle ? strip_json_position(failure) : std::move(failure));
      continue;
    }
    prefabs.insert_or_assign(entry.asset_name, std::move(*prefab));
  }
  script_host.state->write()->prefabs = std::move(prefabs);
  for (std::string& error : errors) report_error(std::move(error));
}

const PrefabMap& Game::prefabs() const {
  // The map is a member of the script state, which lives as long as the
  // host; a load replaces its contents, never its place.
  return script_host.state->read()->prefabs;
}

std::optional<json::Value> Game::find_prefab(std::string_view name) const {
  auto state = script_host.state->read();
  auto it = state->prefabs.find(name);
  if (it == state->prefabs.end()) return std::nullopt;
  return it->second;
}

Result<json::Value> Game::prefab_by_name(const json::Value& line) {
  auto state = script_host.state->read();
  return resolve_prefab(state->prefabs, line);
}

void Game::reapply_prefabs(engine::Engine& engine) {
  std::vector<PrefabInstance> instances;
  {
    auto state = script_host.state->read();
    instances = prefab_instances(*state, engine);
  }
  // Each instance as a scene writes it, against the prefabs as they were:
  // the prefab's name and only what the instance changed.
  std::vector<std::pair<engine::EntityId, json::Value>> kept;
  {
    PrefabBaselineCache cache;
    const PrefabMap& old = prefabs();
    for (const PrefabInstance& instance : instances) {
      json::Value own = scene_entity_entry_to_json(old, engine, capture_entity_desc(engine, instance.id), false, cache);
      if (own.is_object()) kept.emplace_back(instance.id, std::move(own));
    }
  }
  load_prefabs();
  for (const auto& [id, own] : kept) {
    Result<json::Value> object = prefab_by_name(own);
    Result<std::vector<std::string>> applied =
        object ? apply_entity_object(script_host, engine, id, *object)
               : Result<std::vector<std::string>>(std::unexpected(object.error()));
    if (!applied)
      report_error("prefab instance " + std::string(engine.entities.name(id)) + " (id " + std::to_string(id) +
                   "): " + applied.error().message);
  }
}

namespace {
constexpr std::string_view kPrefabsFiles[] = {"prefabs.json"};
constexpr FolderClaim kPrefabsFolders[] = {{"prefabs"}};
}  // namespace

extern const KindRow kPrefabsRow{
    .kind = ChangeKind::Prefabs,
    .name = "prefabs",
    .files = kPrefabsFiles,
    .folders = kPrefabsFolders,
    .line = "Reloading prefabs",
    // A whole load applies its scene afterwards; a reload lays the new
    // prefabs over the live instances.
    .load =
        [](const KindLoad& l) {
          if (l.whole_load)
            l.game.load_prefabs();
          else
            l.game.reapply_prefabs(l.engine);
        },
};

}  // namespace hv::play
