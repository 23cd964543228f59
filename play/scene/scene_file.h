#pragma once
// A scene file (scenes/<name>.json) as read: seven optional blocks and the
// entity list. It lives for one read and one application.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/camera/camera_desc.h"
#include "engine/sky/lighting_desc.h"
#include "engine/sky/sky_desc.h"
#include "engine/terrain/streaming_desc.h"
#include "play/scene/cells_desc.h"
#include "engine/terrain/terrain_desc.h"
#include "engine/world/entity_desc.h"
#include "json/read/form.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::play {

struct SceneFile {
  std::optional<engine::LightingDesc> lighting;
  std::optional<engine::SkyDesc> sky;
  std::optional<engine::CameraDesc> camera;
  std::optional<engine::TerrainDesc> terrain;
  std::optional<engine::StreamingDesc> streaming;
  std::optional<CellsDesc> cells;
  std::vector<engine::EntityDesc> entities;  // spawn order

  // Reads the whole text (an object, or an array in key order), then checks
  // that every number fits a number field and that the cells block is
  // usable. Read errors end " at line L column C"; the number and cells
  // messages have no place.
  static Result<SceneFile> from_text(std::string_view text);
  // The same format from a parsed value (members in key order, no place in
  // messages), without the scene-level checks: its caller read the same
  // scene from text first.
  static Result<SceneFile> from_value(const json::Value& value);

  bool operator==(const SceneFile&) const = default;
};

json::Form<SceneFile> json_form(json::Tag<SceneFile>);

// An `entities` array read from a value (scenes rebuilt around prefabs,
// saved cells): each element an entity description, the first failure ends
// the read.
Result<std::vector<engine::EntityDesc>> entity_list_from_value(const json::Value& value);

// Refuses a number too large for any number field, as the scene reader
// does after reading; quick for texts that hold no such number. Cell files
// are held to it too.
Status check_number_sizes(std::string_view text);

// The rules a present cells block must keep, in order: size, load and
// budget_ms finite and above 0; unload above load; load / size at most 64;
// dir a folder inside the project by its text.
Status check_cells_desc(const CellsDesc& cells);

}  // namespace hv::play
