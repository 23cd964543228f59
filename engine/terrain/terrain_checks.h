#pragma once
// The checks a scene's terrain block must pass before the engine takes it:
// ranges, counts, the rules that tie keys together, and (since the block
// names files the builder opens) that every file it names is in the project.

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "engine/terrain/terrain_desc.h"
#include "platform/core/result.h"

namespace hv::engine {

// Nothing when `value` is finite and within [min, max], else
// "<name> must be <min> to <max>, not <value>".
Status require_in_range(std::string_view name, float value, float min, float max);

// The first broken rule of the feature's kind, named "features[<i>] (<kind>)".
Status check_terrain_feature(const FeatureDesc& feature, std::size_t index);

// At most 64 rivers, width 0.5 to 1000, depth 0 to 1000.
Status check_rivers(const RiversDesc& rivers);

// Every check of the block in its fixed order; the first failure is the
// message. `project` is the folder the heightmap, splat and point files are
// resolved in: absolute paths, ".." and links out of it are refused.
Status check_terrain_block(const TerrainDesc& terrain, const std::filesystem::path& project);

}  // namespace hv::engine
