#pragma once
// Rectangles of brush work: samples or texels of a grid (inclusive), and
// the same area in world metres for the rebuilds that follow.

#include <algorithm>
#include <cstdint>
#include <optional>

namespace hv::engine {

// First column, first row, last column, last row; inclusive.
struct CellRect {
  uint32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  bool operator==(const CellRect&) const = default;
};

struct WorldRect {
  float x0 = 0, z0 = 0, x1 = 0, z1 = 0;
  bool operator==(const WorldRect&) const = default;
};

// The smallest rectangle holding both; `into` takes `r` when it is empty.
template <class Rect>
void merge_rect(std::optional<Rect>& into, const Rect& r) {
  if (!into) {
    into = r;
    return;
  }
  into->x0 = std::min(into->x0, r.x0);
  into->z0 = std::min(into->z0, r.z0);
  into->x1 = std::max(into->x1, r.x1);
  into->z1 = std::max(into->z1, r.z1);
}

}  // namespace hv::engine
