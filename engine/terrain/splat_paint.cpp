#include "engine/terrain/splat_paint.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/heightfield.h"
#include "engine/terrain/layers.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

float splat_smoothstep(float t) { return (3 - 2 * t) * t * t; }

}  // namespace

float layer_band(float v, const Pair& b, float blend) {
  const float in = splat_smoothstep(std::clamp((v - (b[0] - blend)) / (2 * blend), 0.0f, 1.0f));
  const float out = splat_smoothstep(std::clamp((v - (b[1] - blend)) / (2 * blend), 0.0f, 1.0f));
  return in * (1 - out);
}

namespace {

// Metres between texels on a side of `texels` (the whole extent for one).
float texel_step(float extent, uint32_t texels) {
  return texels > 1 ? extent / static_cast<float>(texels - 1) : extent;
}

struct TexelBox {
  CellRect rect;
  float cx = 0, cz = 0;  // centre in texels
  float tx = 0, tz = 0;  // texel steps, metres
  float r = 0;           // effective radius, metres
};

std::optional<TexelBox> texel_box(const SplatWeights& s, float extent, float x, float z, float radius, double grow) {
  if (s.width == 0 || s.height == 0) return std::nullopt;
  TexelBox b;
  b.tx = texel_step(extent, s.width);
  b.tz = texel_step(extent, s.height);
  if (!(b.tx > 0) || !(b.tz > 0)) return std::nullopt;
  const float half_step = std::max(b.tx, b.tz) * 0.5f;
  b.r = std::isnan(radius) ? half_step : std::max(radius, half_step);
  const float origin = -extent / 2;
  b.cx = (x - origin) / b.tx;
  b.cz = (z - origin) / b.tz;
  const double x0 = std::max(std::floor(double{b.cx} - b.r / b.tx) - grow, 0.0);
  const double x1 = std::min(std::ceil(double{b.cx} + b.r / b.tx) + grow, double(s.width - 1));
  const double z0 = std::max(std::floor(double{b.cz} - b.r / b.tz) - grow, 0.0);
  const double z1 = std::min(std::ceil(double{b.cz} + b.r / b.tz) + grow, double(s.height - 1));
  if (!(x0 <= x1) || !(z0 <= z1)) return std::nullopt;
  b.rect = {static_cast<uint32_t>(x0), static_cast<uint32_t>(z0), static_cast<uint32_t>(x1), static_cast<uint32_t>(z1)};
  return b;
}

}  // namespace

Result<std::vector<TerrainLayer>> resolve_terrain_layers(const TerrainDesc& desc) {
  std::vector<TerrainLayer> out;
  const std::vector<LayerDesc> layers = terrain_layers_or_default(desc);
  for (size_t i = 0; i < layers.size(); ++i) {
    Result<Vec3> color = resolve_color(layers[i].color);
    if (!color) return fail(layer_color_error(i, color.error().message));
    out.push_back({*color, layers[i].height, layers[i].slope, std::max(layers[i].blend, 0.001f)});
  }
  return out;
}

std::array<float, kSplatLayers> splat_texel_weights(const HeightGrid& grid, float base,
                                                    const std::vector<TerrainLayer>& layers, float x, float z) {
  std::array<float, kSplatLayers> w{};
  const float s = grid.spacing;
  const float g = base + sample_height(grid, x, z);
  const Vec3 n{sample_height(grid, x + s, z) - sample_height(grid, x - s, z), 2 * s,
               sample_height(grid, x, z + s) - sample_height(grid, x, z - s)};
  const float slope = std::acos(std::clamp(2 * s / length(n), -1.0f, 1.0f)) * 57.29578f;
  // Past eight layers only the last eight take part.
  const size_t first = layers.size() > kSplatLayers ? layers.size() - kSplatLayers : 0;
  float remaining = 1;
  for (size_t i = layers.size(); i-- > first;) {
    const TerrainLayer& l = layers[i];
    float coverage = 1;
    if (i != first) {
      if (l.height) coverage *= layer_band(g, *l.height, l.blend);
      if (l.slope) coverage *= layer_band(slope, *l.slope, l.blend);
    }
    w[i - first] = coverage * remaining;
    remaining *= 1 - coverage;
  }
  return w;
}

SplatWeights make_rule_splat(const HeightGrid& grid, float base, const std::vector<TerrainLayer>& layers) {
  SplatWeights s;
  const uint32_t r = std::clamp<uint32_t>(grid.samples, 2, kSplatSide);
  s.width = s.height = r;
  s.weights.assign(size_t{r} * r * kSplatLayers, 0);
  const float extent = static_cast<float>(grid.samples - 1) * grid.spacing;
  const float step = texel_step(extent, r), origin = -extent / 2;
  global_pool().parallel_for(size_t{r} * r, 1024, [&](size_t begin, size_t end) {
    for (size_t t = begin; t < end; ++t) {
      const float x = origin + static_cast<float>(t % r) * step, z = origin + static_cast<float>(t / r) * step;
      const std::array<float, kSplatLayers> w = splat_texel_weights(grid, base, layers, x, z);
      std::copy(w.begin(), w.end(), s.weights.begin() + static_cast<std::ptrdiff_t>(t * kSplatLayers));
    }
  });
  return s;
}

std::optional<CellRect> paint_texel_rect(const SplatWeights& splat, float extent, float x, float z, float radius) {
  const std::optional<TexelBox> b = texel_box(splat, extent, x, z, radius, 1);
  if (!b) return std::nullopt;
  return b->rect;
}

WorldRect texel_rect_to_world(const CellRect& r, const SplatWeights& s, float extent) {
  const float tx = texel_step(extent, s.width), tz = texel_step(extent, s.height), o = -extent / 2;
  return {o + (static_cast<float>(r.x0) - 1) * tx, o + (static_cast<float>(r.z0) - 1) * tz,
          o + (static_cast<float>(r.x1) + 1) * tx, o + (static_cast<float>(r.z1) + 1) * tz};
}

std::optional<WorldRect> paint_splat(SplatWeights& s, float extent, const PaintBrush& brush) {
  const std::optional<TexelBox> b = texel_box(s, extent, brush.x, brush.z, brush.radius, 0);
  if (!b || s.weights.size() < size_t{s.width} * s.height * kSplatLayers) return std::nullopt;
  const float origin = -extent / 2;
  const float k = std::clamp(brush.strength, 0.0f, 1.0f);
  const size_t slot = static_cast<size_t>(std::min<uint64_t>(brush.layer, kSplatLayers - 1));
  for (uint32_t row = b->rect.z0; row <= b->rect.z1; ++row) {
    for (uint32_t col = b->rect.x0; col <= b->rect.x1; ++col) {
      const float dx = origin + static_cast<float>(col) * b->tx - brush.x;
      const float dz = origin + static_cast<float>(row) * b->tz - brush.z;
      const float d = std::min(std::sqrt(dx * dx + dz * dz) / std::max(b->r, 0.001f), 1.0f);
      const float p = (1 - d * d) * (1 - d * d) * k;
      if (!(p > 0)) continue;
      float* w = s.weights.data() + (size_t{row} * s.width + col) * kSplatLayers;
      float sum = 0;
      for (size_t i = 0; i < kSplatLayers; ++i) sum += w[i];
      for (size_t i = 0; i < kSplatLayers; ++i) {
        const float normal = sum > 1e-6f ? w[i] / sum : (i == 0 ? 1.0f : 0.0f);
        w[i] = normal * (1 - p) + (i == slot ? p : 0.0f);
      }
    }
  }
  return texel_rect_to_world(b->rect, s, extent);
}

}  // namespace hv::engine
