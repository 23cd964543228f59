/*
 * Converts lights to the shaders' record and sorts them into the view's grid cells. Each light's
 * sphere is boxed in view space and projected to a range of tiles and depth slices, and its index
 * is added to the cells in that range. The per-cell lists are then flattened into one index array,
 * with a first and count per cell. Caps on the lights and on each cell keep the nearest ones.
 */
#include "render/scene/light_clusters.h"

#include <algorithm>
#include <cmath>

namespace hv::render {

namespace {

struct CellEntry {
  float depth = 0;
  uint32_t light = 0;
};

// A clamp whose low end also stands for a value that is not a number.
float clamp_number(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }

// NaN and negatives go to 0, and large values to `top` before the cast, because converting a float
// that does not fit an int is undefined.
int grid_index(float v, int top) {
  if (!(v > 0)) return 0;
  return v >= float(top) ? top : static_cast<int>(v);
}

}  // namespace

GpuLight gpu_light(const FrameLight& l) {
  GpuLight g{};
  const bool spot = l.kind == kLightSpot;
  const float intensity = std::max(l.intensity, 0.0f);
  g.pos_range = {l.position[0], l.position[1], l.position[2], std::max(l.range, 0.01f)};
  g.color_kind = {l.color[0] * intensity, l.color[1] * intensity, l.color[2] * intensity, spot ? 1.0f : 0.0f};
  const Vec3f d{l.direction[0], l.direction[1], l.direction[2]};
  const float inv = 1 / vec_length(d);
  const Vec3f dir = (inv > 0 && std::isfinite(inv)) ? Vec3f{d[0] * inv, d[1] * inv, d[2] * inv} : Vec3f{0, 0, -1};
  // The outer angle stays below a right angle and the inner at least 0.005 under it, so the two
  // cosines never meet: angle 0.5 with inner 0.7 gives 0.5 and 0.495.
  const float outer = clamp_number(l.angle, 0.01f, 1.55f);
  const float inner = clamp_number(l.inner_angle, 0.0f, outer - 0.005f);
  // -2 lies below every cosine, so a cone test against it passes in all directions for a light
  // that is not a spot.
  g.dir_outer = {dir[0], dir[1], dir[2], spot ? std::cos(outer) : -2.0f};
  const bool assigned = l.shadow.state == kShadowAssigned;
  g.inner = {spot ? std::cos(inner) : -2.0f, assigned ? float(l.shadow.first_layer) : -1.0f,
             assigned ? l.shadow.tan_half : 0.0f, 0};
  return g;
}

LightClusters build_light_clusters(std::span<const FrameLight> lights, const Mat4f& view, const Mat4f& proj,
                                   Vec3f camera) {
  // Points into `lights`, which must stay in place during the call.
  std::vector<const FrameLight*> candidates;
  for (const FrameLight& l : lights) {
    if (l.intensity > 0 && l.range > 0) candidates.push_back(&l);
  }
  if (candidates.size() > kMaxClusterLights) {
    const auto key = [&](const FrameLight* l) {
      // Distance to the edge of the light's sphere, negative when the camera is inside, so a far
      // light with a long reach can outrank a near small one.
      return vec_length({l->position[0] - camera[0], l->position[1] - camera[1], l->position[2] - camera[2]}) -
             l->range;
    };
    std::stable_sort(candidates.begin(), candidates.end(), [&](const FrameLight* a, const FrameLight* b) {
      return float_total_compare(key(a), key(b)) < 0;
    });
    candidates.resize(kMaxClusterLights);
  }

  LightClusters out;
  std::vector<std::vector<CellEntry>> cells(kGridCells);
  for (const FrameLight* l : candidates) {
    const Vec4f c = mat_apply(view, {l->position[0], l->position[1], l->position[2], 1});
    const float range = l->range;
    // View space looks down -z, so -c[2] is the depth; a sphere that ends before depth 0.1 is
    // dropped.
    if (range - c[2] < 0.1f) continue;
    const float near = std::max(-c[2] - range, 0.1f);
    const float far = range - c[2];
    float min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
    // The eight corners of a box around the sphere, its near face held at depth 0.1 or beyond,
    // give bounds that may be too wide but not too narrow.
    for (const float z : {-near, -far}) {
      for (const float dy : {-range, range}) {
        for (const float dx : {-range, range}) {
          const Vec4f p = mat_apply(proj, {c[0] + dx, c[1] + dy, z, 1});
          const float w = std::max(p[3], 0.000001f);
          min_x = std::min(min_x, p[0] / w);
          max_x = std::max(max_x, p[0] / w);
          min_y = std::min(min_y, p[1] / w);
          max_y = std::max(max_y, p[1] / w);
        }
      }
    }
    if (min_x > 1 || min_y > 1 || max_x < -1 || max_y < -1) continue;
    // From -1..1 to tile numbers: min_x -0.5 gives 0.25 * 16 = tile 4. Rows count from the top, so
    // max_y gives the first row. A light overlapping the edge of the screen is clamped to the edge
    // tiles.
    const int x0 = grid_index(std::floor((min_x * 0.5f + 0.5f) * kGridX), kGridX - 1);
    const int x1 = grid_index(std::floor((max_x * 0.5f + 0.5f) * kGridX), kGridX - 1);
    const int y0 = grid_index(std::floor((0.5f - max_y * 0.5f) * kGridY), kGridY - 1);
    const int y1 = grid_index(std::floor((0.5f - min_y * 0.5f) * kGridY), kGridY - 1);
    // Depth 10 gives ln(100) * 2.893641 = 13.3, slice 13, which spans about 8.9 to 12.6.
    const int s0 = grid_index(std::trunc(std::log(near / 0.1f) * kSliceScale), kGridZ - 1);
    const int s1 = grid_index(std::trunc(std::log(std::max(far, 0.1f) / 0.1f) * kSliceScale), kGridZ - 1);
    const auto index = static_cast<uint32_t>(out.lights.size());
    out.lights.push_back(gpu_light(*l));
    for (int s = s0; s <= s1; ++s) {
      const float start = kGridNear * std::exp(float(s) / kSliceScale);
      const float end = kGridNear * std::exp(float(s + 1) / kSliceScale);
      // A light wholly beyond 400 m was clamped into the last slice; this drops it from the cells,
      // though its record stays in `lights`.
      if (start > far || -c[2] - range > end) continue;
      for (int y = y0; y <= y1; ++y) {
        // Tiles run fastest, then rows, then slices: x 4, y 2, s 13 is cell 13 * 144 + 2 * 16 + 4
        // = 1908.
        for (int x = x0; x <= x1; ++x) cells[size_t(s) * kGridX * kGridY + size_t(y) * kGridX + size_t(x)].push_back({-c[2], index});
      }
    }
  }
  out.cells.reserve(kGridCells);
  for (auto& cell : cells) {
    // A crowded cell keeps the lights whose centres have the least view depth.
    if (cell.size() > kMaxCellLights) {
      std::stable_sort(cell.begin(), cell.end(),
                       [](const CellEntry& a, const CellEntry& b) { return float_total_compare(a.depth, b.depth) < 0; });
      cell.resize(kMaxCellLights);
    }
    // Empty cells get an entry with count 0 too, so a cell's number stays its position in `cells`,
    // even with no lights at all.
    out.cells.push_back({static_cast<uint32_t>(out.light_index.size()), static_cast<uint32_t>(cell.size())});
    for (const CellEntry& e : cell) out.light_index.push_back(e.light);
  }
  return out;
}

}  // namespace hv::render
