// Building one tile of the navigation grid: scan every cell column of the
// tile and a border around it straight down, keep the surfaces that are flat
// enough and have room for an agent above them, then remove the surfaces
// an agent of the grid's radius could not stand on without its footprint
// reaching over a hole or a ledge.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "engine/nav/nav_grid.h"

namespace hv::engine {
namespace {

constexpr int kProbesPerColumn = 24;

}  // namespace

void NavGrid::build_tile(const NavProbe& probe, int32_t tx, int32_t tz) {
  const auto start = std::chrono::steady_clock::now();
  const NavSettings& s = settings_;
  const auto tc = static_cast<int32_t>(s.tile_cells);
  const float cs = s.cell_size;
  const float r = s.agent_radius;
  const int32_t m = saturating_floor_i32(std::ceil(double{r / cs}));
  const int32_t n = tc + 2 * m;

  const float slope = s.max_slope * static_cast<float>(M_PI) / 180.0f;
  const float tan_slope = std::tan(slope);
  const float cos_slope = std::cos(slope);
  const float height = s.agent_height;
  // The room a slope or a step under the footprint may take. With a very
  // short agent the lower bound would pass the upper one; the upper bound
  // then holds, so the capsule still fits between the lift and the head.
  const float lift = std::min(std::max(tan_slope * r + s.max_step, 0.05f), height / 2);
  const float f = (height - lift) / 2;
  const float capsule_radius = std::max(std::min(r, f), 0.01f);
  const float capsule_half = std::max(f - capsule_radius, 0.0f);

  // The samples: n x n columns, z-major, each with its layers.
  std::vector<NavCell> samples(static_cast<size_t>(n) * static_cast<size_t>(n));
  const int32_t base_x = tx * tc - m;
  const int32_t base_z = tz * tc - m;
  for (int32_t v = 0; v < n; ++v) {
    for (int32_t u = 0; u < n; ++u) {
      NavCell& c = samples[static_cast<size_t>(v) * static_cast<size_t>(n) + static_cast<size_t>(u)];
      const float x = (static_cast<float>(base_x + u) + 0.5f) * cs;
      const float z = (static_cast<float>(base_z + v) + 0.5f) * cs;
      float y = s.ceiling;
      for (int probes = 0; probes < kProbesPerColumn && c.count < s.max_layers; ++probes) {
        const std::optional<NavProbe::DownHit> hit = probe.ray_down(x, y, z, y - s.bottom);
        if (!hit) break;
        const float h = hit->height;
        if (hit->normal_y >= cos_slope && !hit->started_inside &&
            probe.clearance_free({x, h + lift + f, z}, capsule_radius, capsule_half)) {
          c.heights[c.count] = h;
          if (hit->normal_y < 0.995f) c.slope_bits |= uint8_t(1u << c.count);
          ++c.count;
        }
        y = h - 0.1f;
      }
    }
  }

  // Erosion over a square window of m cells around each cell.
  Tile tile(static_cast<size_t>(tc) * static_cast<size_t>(tc));
  const auto sample = [&](int32_t u, int32_t v) -> const NavCell& {
    return samples[static_cast<size_t>(v) * static_cast<size_t>(n) + static_cast<size_t>(u)];
  };
  for (int32_t k = 0; k < tc; ++k) {
    for (int32_t i = 0; i < tc; ++i) {
      const NavCell& own = sample(i + m, k + m);
      NavCell& out = tile[static_cast<size_t>(i) + static_cast<size_t>(tc) * static_cast<size_t>(k)];
      for (uint8_t layer = 0; layer < own.count; ++layer) {
        const float h = own.heights[layer];
        bool keep = true;
        for (int32_t a = -m; a <= m && keep; ++a) {
          for (int32_t b = -m; b <= m && keep; ++b) {
            const float w = std::sqrt(static_cast<float>(a * a + b * b)) * cs * tan_slope;
            const float up = std::max(s.max_step, w);
            const float down = std::max(s.max_drop, w);
            const NavCell& near = sample(i + m + a, k + m + b);
            bool found = false;
            for (uint8_t l = 0; l < near.count && !found; ++l) {
              const float d = near.heights[l] - h;
              found = d >= -down && d <= up;
            }
            keep = found;
          }
        }
        if (!keep) continue;
        out.heights[out.count] = h;
        if (own.sloped(layer)) out.slope_bits |= uint8_t(1u << out.count);
        ++out.count;
      }
    }
  }
  tiles_[key(tx, tz)] = std::move(tile);

  const float ms = std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
  build_ms_now += ms;
  build_ms += ms;
  ++built;
}

}  // namespace hv::engine
