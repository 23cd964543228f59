#pragma once
// Whether a terrain must be built again: two descriptions with equal keys
// build the same land.

#include <string>

#include "engine/terrain/terrain_desc.h"

namespace hv::engine {

// The fields that shape the built land, in a fixed order, as one text. How
// far the land is drawn and streamed (view, tile, detail, stream_radius)
// does not enter it.
std::string terrain_change_key(const TerrainDesc& desc);

}  // namespace hv::engine
