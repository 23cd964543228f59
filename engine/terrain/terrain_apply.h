#pragma once
// What applying a scene does to the terrain: the per-scene runtime is
// emptied, then the scene's terrain block is checked and the land already
// built is kept, a build in progress goes on, or a new build starts.

#include <filesystem>
#include <optional>

#include "engine/terrain/streaming_desc.h"
#include "engine/terrain/terrain_desc.h"
#include "engine/terrain/terrain.h"
#include "platform/core/result.h"

namespace hv::engine {

// Empties the per-scene runtime (parked and grounding lists), sets the
// streaming radius from the scene's streaming block (at least 1) or none,
// and hands the terrain the project folder.
void reset_terrain_runtime(Terrain& terrain, const std::optional<StreamingDesc>& streaming,
                           std::filesystem::path project);

// No block removes the terrain. A block that fails its checks leaves the
// terrain without a description (what is built stays) and returns the
// message. A block that passes becomes the description, and the build key
// decides: keep the built land, let the build in progress go on, or start a
// new build on the worker pool. Built land that was sculpted or painted is
// built again unless `keep_brush_work` (a world put back as it was keeps
// the strokes of its edit session).
Status apply_terrain_block(Terrain& terrain, const std::optional<TerrainDesc>& block, bool keep_brush_work = false);

}  // namespace hv::engine
