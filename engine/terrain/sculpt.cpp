#include "engine/terrain/sculpt.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/physics/heightfield.h"

namespace hv::engine {
namespace {

float origin_of(const HeightGrid& g) { return -static_cast<float>(g.samples - 1) * g.spacing / 2; }

// The inclusive index range from floor(lo) - grow to ceil(hi) + grow within
// 0..last; none when it is empty.
std::optional<std::pair<uint32_t, uint32_t>> index_range(double lo, double hi, double grow, uint32_t last) {
  const double a = std::max(std::floor(lo) - grow, 0.0);
  const double b = std::min(std::ceil(hi) + grow, static_cast<double>(last));
  if (!(a <= b)) return std::nullopt;
  return std::pair{static_cast<uint32_t>(a), static_cast<uint32_t>(b)};
}

std::optional<CellRect> box(const HeightGrid& g, float x, float z, float radius, double grow) {
  if (g.samples < 2 || !(g.spacing > 0)) return std::nullopt;
  const float r = std::isnan(radius) ? g.spacing * 0.5f : std::max(radius, g.spacing * 0.5f);
  const float o = origin_of(g);
  const double cx = (x - o) / g.spacing, cz = (z - o) / g.spacing, rc = r / g.spacing;
  const auto xs = index_range(cx - rc, cx + rc, grow, g.samples - 1);
  const auto zs = index_range(cz - rc, cz + rc, grow, g.samples - 1);
  if (!xs || !zs) return std::nullopt;
  return CellRect{xs->first, zs->first, xs->second, zs->second};
}

}  // namespace

std::optional<CellRect> sculpt_reach(const HeightGrid& grid, float x, float z, float radius) {
  return box(grid, x, z, radius, 1);
}

std::optional<CellRect> sculpt_heights(HeightGrid& g, const SculptBrush& b) {
  const std::optional<CellRect> cells = box(g, b.x, b.z, b.radius, 0);
  if (!cells) return std::nullopt;
  const uint32_t n = g.samples;
  const float s = g.spacing;
  const float r = std::isnan(b.radius) ? s * 0.5f : std::max(b.radius, s * 0.5f);
  const float o = origin_of(g);
  const float cx = (b.x - o) / s, cz = (b.z - o) / s;
  const float k = std::clamp(b.strength, 0.0f, 1.0f);

  // Smoothing reads the heights as they were before the dab.
  std::vector<float> before;
  CellRect read{};
  if (b.mode == SculptMode::Smooth) {
    read = {cells->x0 > 0 ? cells->x0 - 1 : 0, cells->z0 > 0 ? cells->z0 - 1 : 0, std::min(cells->x1 + 1, n - 1),
            std::min(cells->z1 + 1, n - 1)};
    for (uint32_t z = read.z0; z <= read.z1; ++z)
      for (uint32_t x = read.x0; x <= read.x1; ++x) before.push_back(g.heights[size_t{z} * n + x]);
  }
  const uint32_t read_w = read.x1 - read.x0 + 1;
  auto old = [&](uint32_t x, uint32_t z) { return before[size_t{z - read.z0} * read_w + (x - read.x0)]; };

  for (uint32_t row = cells->z0; row <= cells->z1; ++row) {
    for (uint32_t col = cells->x0; col <= cells->x1; ++col) {
      const float dx = static_cast<float>(col) - cx, dz = static_cast<float>(row) - cz;
      const float d = std::clamp(std::sqrt(dx * dx + dz * dz) * s / std::max(r, 0.001f), 0.0f, 1.0f);
      const float w = (1 - d * d) * (1 - d * d);
      if (!(w > 0)) continue;
      float& h = g.heights[size_t{row} * n + col];
      switch (b.mode) {
        case SculptMode::Raise:
          h += w * b.strength;
          break;
        case SculptMode::Lower:
          h -= w * b.strength;
          break;
        case SculptMode::Smooth: {
          float sum = old(col, row);
          int count = 1;
          if (col > 0) sum += old(col - 1, row), ++count;
          if (col + 1 < n) sum += old(col + 1, row), ++count;
          if (row > 0) sum += old(col, row - 1), ++count;
          if (row + 1 < n) sum += old(col, row + 1), ++count;
          h += w * (sum / static_cast<float>(count) - h) * k;
          break;
        }
        case SculptMode::Flatten:
          h += w * (b.height - h) * k;
          break;
      }
      h = std::clamp(h, -10000.0f, 10000.0f);
    }
  }
  return cells;
}

WorldRect cell_rect_to_world(const CellRect& r, uint32_t samples, float spacing) {
  const float o = -static_cast<float>(samples - 1) * spacing / 2;
  auto at = [&](uint32_t i, int shift) { return o + (static_cast<float>(i) + static_cast<float>(shift)) * spacing; };
  return {at(r.x0, -1), at(r.z0, -1), at(r.x1, 1), at(r.z1, 1)};
}

}  // namespace hv::engine
