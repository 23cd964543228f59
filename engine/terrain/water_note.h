#pragma once
// The water a saved heightmap was shaped with. Sculpted land is saved as a
// heightmap whose heights already hold the lakes and rivers the terrain dug;
// the image carries a note of that water, so that loading the scene back
// takes the heights as they are instead of digging the same water into
// them again. The note is kept only while the scene asks for the same
// water: a terrain whose lakes, rivers or shape changed since is built
// from the heightmap as any other.

#include <optional>
#include <string>
#include <string_view>

#include "engine/terrain/terrain_desc.h"
#include "engine/terrain/water_features.h"

namespace hv::engine {

// The attribute of the heightmap image that holds the note.
inline constexpr const char* kWaterNoteAttribute = "halvernWater";

// The note of `water`, dug into land described by `desc` (as it is saved).
std::string water_note(const TerrainDesc& desc, const WaterFeatures& water);

// The water of a note, when the note was made for land that `desc` still
// describes; none for any other note, or one that cannot be read.
std::optional<WaterFeatures> noted_water(std::string_view note, const TerrainDesc& desc);

}  // namespace hv::engine
