#pragma once
// The game's part of the scene in force: what applying a scene sets and
// the scene writer reads back.

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/camera/camera_desc.h"
#include "play/scene/cells_desc.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"

namespace hv::play {

// The cell streaming state: the scene's cells block and which entities
// belong to the scene rather than to cell files.
struct CellState {
  std::optional<CellsDesc> cells;
  std::unordered_set<engine::EntityId> scene_entities;  // spawned from the scene's own list
  std::unordered_set<engine::EntityId> cell_entities;   // came from cell files
  bool cells_ignored = false;
  // Cells take part in saving only when the scene has them and they are on.
  bool active() const { return cells.has_value() && !cells_ignored; }
};

struct SceneState {
  std::string scene_path;  // project-relative path of the scene in force
  // Entity lines whose prefab could not be found, written back unchanged.
  std::vector<json::Value> kept_entity_lines;
  CellState cell_state;
  std::optional<std::string> extra_watch_dir;  // a cells folder outside the standard layout
  std::optional<engine::CameraDesc> last_scene_camera;
};

}  // namespace hv::play
