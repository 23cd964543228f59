#pragma once
// The running world written back as a scene document.

#include <string>
#include <vector>

#include "engine/world/entity_record.h"

#include "play/scene/scene_host.h"
#include "play/scene/scene_state.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

// The whole scene as pretty JSON text ending in one line feed: lighting,
// camera, the sky when its cycle runs, the terrain, streaming and cells when
// present, and the entities (live ones, parked ones, then the kept lines).
// Keys come out in byte order. keep_live_state is set by saves and
// checkpoints: with cells on they hold only the scene's own entities, and
// prefab instances keep their live ai, nav, anim and effects. With
// `line_ids`, the entity lines' ids come with it in their order (0 for a
// parked entity and a kept line, which have none).
std::string write_scene(const SceneState& scene, const SceneHost& host, const engine::Engine& engine,
                        bool keep_live_state, std::vector<engine::EntityId>* line_ids = nullptr);

}  // namespace hv::play
