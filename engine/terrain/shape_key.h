#pragma once
// Whether a terrain must be built again: two descriptions whose shape keys
// are equal build the same land.

#include <string>

#include "engine/terrain/terrain_desc.h"

namespace hv::engine {

// The fields that shape the built land, in a fixed order, as one text;
// numbers in their shortest form, -0 apart from 0. What only draws, colours
// or scatters on the land (base, view, tile, detail, stream_radius, layers,
// scatter, material, the water colour) is not part of it, and the water
// level only counts for a terrain with rivers.
std::string terrain_shape_key(const TerrainDesc& desc);

}  // namespace hv::engine
