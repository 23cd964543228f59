#pragma once
// The paint weights of the land: a splat map that starts out reproducing
// the layers' height and slope rules, and the paint dab that moves the
// weights under the brush toward one layer.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/math/vec.h"
#include "engine/terrain/splat_images.h"
#include "engine/terrain/terrain_desc.h"
#include "engine/terrain/terrain_rect.h"
#include "platform/core/result.h"

namespace hv::engine {

struct HeightGrid;

inline constexpr size_t kSplatLayers = 8;     // weights a texel
inline constexpr uint32_t kSplatSide = 1024;  // texels a side at most

// A layer ready to paint with: its colour resolved, its bands kept, its
// blend width at least 0.001.
struct TerrainLayer {
  Vec3 color;
  std::optional<Pair> height;  // world metres
  std::optional<Pair> slope;   // degrees
  float blend = 4;
};

// How much a layer's band covers `v`: rising over low ± blend, falling over
// high ± blend.
float layer_band(float v, const Pair& band, float blend);

// The description's layers, or its five defaults, in paint order; the
// first colour that does not resolve fails with its message.
Result<std::vector<TerrainLayer>> resolve_terrain_layers(const TerrainDesc& desc);

// The rule weights of the texel at world (x, z).
std::array<float, kSplatLayers> splat_texel_weights(const HeightGrid& grid, float base,
                                                    const std::vector<TerrainLayer>& layers, float x, float z);

// A splat map from the rules: clamp(samples, 2, 1024) texels a side over the
// heights' extent, filled on the worker pool.
SplatWeights make_rule_splat(const HeightGrid& grid, float base, const std::vector<TerrainLayer>& layers);

// The texels a dab can reach, one more on every side, clamped to the map;
// none when the dab misses it.
std::optional<CellRect> paint_texel_rect(const SplatWeights& splat, float extent, float x, float z, float radius);

struct PaintBrush {
  uint64_t layer = 0;
  float x = 0, z = 0;  // world metres
  float radius = 8;
  float strength = 0.5f;  // 0..1
};

// Applies the dab over a land `extent` metres wide; the world rectangle to
// rebuild (the texel box grown by one texel), none when the box is empty.
std::optional<WorldRect> paint_splat(SplatWeights& splat, float extent, const PaintBrush& brush);

// The texels grown by one on every side, in world metres.
WorldRect texel_rect_to_world(const CellRect& rect, const SplatWeights& splat, float extent);

}  // namespace hv::engine
