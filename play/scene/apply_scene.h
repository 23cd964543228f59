#pragma once
// Turning a scene file's text into the running world.

#include <span>
#include <string_view>

#include "engine/world/entity_record.h"

#include "platform/core/result.h"
#include "play/scene/scene_host.h"
#include "play/scene/scene_state.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

// Reads the text (expanding prefab lines), then replaces what the previous
// scene left: entities, cell state, terrain, lighting, sky, camera, and
// spawns the scene's entities. A text that does not read returns
// "<path>: <message>" and changes nothing. Every later problem is reported
// through the host as "<path>: <what>: <message>" and the rest of the scene
// still applies.
struct SceneApplyOptions {
  // The camera block applies always, not only when it differs from the one
  // applied last.
  bool force_camera = false;
  // The ids the entity lines take, in their order (0 or an entry past the
  // list takes the next id), and the terrain's brush work kept on the same
  // land: a world put back as it was.
  std::span<const engine::EntityId> ids;
  bool keep_brush_work = false;
};
Status apply_scene(SceneState& scene, SceneHost& host, engine::Engine& engine, std::string_view path,
                   std::string_view text, const SceneApplyOptions& options);

// "entity <i>", or "entity <i> (<name>)" for a named one.
std::string scene_entity_label(std::size_t index, const std::optional<std::string>& name);

// A copy with every backslash turned into a slash and slashes trimmed from
// both ends.
std::string normalize_slashes(std::string_view path);

}  // namespace hv::play
