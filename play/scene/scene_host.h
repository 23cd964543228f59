#pragma once
// What applying and writing a scene need of the game and its script host.
// The game implements it; BasicSceneHost serves tools and tests with the
// engine alone.

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/world/entity_desc.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/files/prefab_file.h"
#include "play/scene/scene_state.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class SceneHost {
 public:
  virtual ~SceneHost() = default;

  // One problem of the game, reported to the user (ScriptHost::report_error).
  virtual void report_error(std::string message) = 0;
  // The prefabs loaded by the game.
  virtual const PrefabMap& prefabs() const = 0;
  // A scene's entity line with its prefab's fields merged under it; a line
  // without `prefab` comes back unchanged (prefab_by_name).
  virtual Result<json::Value> prefab_by_name(const json::Value& line) = 0;
  // Ends a playing sequence as "stopped".
  virtual void end_sequence(engine::Engine& engine) = 0;
  // Removes every entity with everything kept per entity, as the clear
  // command does, and forgets the scripts' per-entity state.
  virtual void clear_world(engine::Engine& engine) = 0;
  // Rescans the project files so the game's own changes are not taken for
  // outside edits.
  virtual void refresh_watch_snapshot(const SceneState& scene) = 0;
  // Builds, inserts and sets up one entity of a scene with its script.
  virtual Result<engine::EntityId> spawn_scene_entity(engine::Engine& engine, const engine::EntityDesc& desc) = 0;
  // A live entity as a description, with its script and prefab link.
  virtual engine::EntityDesc capture_entity_desc(const engine::Engine& engine, engine::EntityId id) const = 0;
  // Drops what is kept beside an entity that left the world: its script
  // binding, prefab link and variable table. Nothing kept is no error.
  virtual void forget_entity_script(engine::EntityId id) = 0;
  // An entity spawned again from a cell's kept state: its script's `start`
  // ran when it first came, and must not run again.
  virtual void mark_script_started(engine::EntityId id) = 0;
};

// The engine's own entities, no scripts, no sequences, prefabs from a table.
// Reported problems are kept in `errors`.
class BasicSceneHost : public SceneHost {
 public:
  PrefabMap prefab_table;
  std::vector<std::string> errors;

  void report_error(std::string message) override;
  const PrefabMap& prefabs() const override { return prefab_table; }
  Result<json::Value> prefab_by_name(const json::Value& line) override;
  void end_sequence(engine::Engine&) override {}
  void clear_world(engine::Engine& engine) override;
  void refresh_watch_snapshot(const SceneState&) override {}
  Result<engine::EntityId> spawn_scene_entity(engine::Engine& engine, const engine::EntityDesc& desc) override;
  engine::EntityDesc capture_entity_desc(const engine::Engine& engine, engine::EntityId id) const override;
  void forget_entity_script(engine::EntityId id) override { links_.erase(id); }
  void mark_script_started(engine::EntityId) override {}

 private:
  // What capture puts back beside the record: the prefab link and script.
  struct Links {
    std::optional<std::string> prefab;
    std::optional<std::string> script;
    std::optional<std::map<std::string, json::Value>> vars;
  };
  std::unordered_map<engine::EntityId, Links> links_;
};

}  // namespace hv::play
