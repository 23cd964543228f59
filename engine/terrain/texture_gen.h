#pragma once
// Layer 2 of the engine, the terrain system: the procedural texture
// generator. A square tiling texture drawn from a named pattern (checker,
// stripes, bricks, tiles, planks, grid, dots, noise, marble, wood, gradient)
// and, on request, its normal map from the pattern's height, registered in
// the engine's texture table. The same description and seed always draw the
// same bytes.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/assets/materials.h"
#include "engine/assets/textures.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

struct GeneratedTexture {
  TextureImage color;
  std::optional<TextureImage> normal;  // registered as "<name>_normal"
};

// Checks the name, reads the description (an object of pattern, size,
// colors, scale, gap, variation, roughness, seed, normal, normal_strength,
// or an array of them in that order), draws and registers. Errors: "<name>
// cannot be a texture name; use letters, digits, - and _", or "texture
// <name>: <why>". Nothing is registered on a failure before registration.
Result<GeneratedTexture> generate_texture(std::string_view name, Assets& assets, const json::Value& description);

// Value noise in 0..1 whose lattice wraps every `period` cells.
float tiling_noise(float x, float y, uint32_t period, uint32_t seed, int octaves);

}  // namespace hv::engine
