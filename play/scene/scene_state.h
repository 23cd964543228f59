#pragma once
// The game's part of the scene in force: what applying a scene sets and
// the scene writer reads back.

#include <optional>
#include <string>
#include <vector>

#include "engine/camera/camera_desc.h"
#include "play/scene/cell_streaming.h"
#include "engine/world/entity_record.h"
#include "json/value/value.h"

namespace hv::play {

struct SceneState {
  std::string scene_path;  // project-relative path of the scene in force
  // The scene in force did not load from its file at the start: the world
  // holds nothing of what the file holds, and a save would write over it.
  bool unread = false;
  // The scene's entity lines that did not load (their prefab, mesh,
  // material or a component failed), in the file's order among them. They
  // are not the person's deletions: the writer gives them back unchanged,
  // after the world's entities.
  std::vector<json::Value> kept_entity_lines;
  CellStreaming cell_state;  // the cells block and the streaming it drives
  std::optional<std::string> extra_watch_dir;  // a cells folder outside the standard layout
  std::optional<engine::CameraDesc> last_scene_camera;
};

}  // namespace hv::play
