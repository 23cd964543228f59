#pragma once
// One sculpting dab on the heights: raise, lower, smooth or flatten with a
// smooth falloff from the centre to the rim.

#include <cstdint>
#include <optional>

#include "engine/terrain/terrain_rect.h"

namespace hv::engine {

struct HeightGrid;

enum class SculptMode : uint8_t { Raise = 0, Lower = 1, Smooth = 2, Flatten = 3 };

struct SculptBrush {
  float x = 0, z = 0;  // world metres
  float radius = 8;
  float strength = 1;  // metres at the centre for raise and lower; 0..1 a dab otherwise
  float height = 0;    // flatten's target above the base
  SculptMode mode = SculptMode::Raise;
};

// Applies the dab; the samples it may have changed, none when its box
// covers no sample of the land. Heights stay within -10000..10000.
std::optional<CellRect> sculpt_heights(HeightGrid& grid, const SculptBrush& brush);

// The samples a dab at (x, z) can reach, one more on every side, clamped to
// the grid: what the undo store saves before it. None when empty.
std::optional<CellRect> sculpt_reach(const HeightGrid& grid, float x, float z, float radius);

// The samples grown by one on every side, in world metres.
WorldRect cell_rect_to_world(const CellRect& rect, uint32_t samples, float spacing);

}  // namespace hv::engine
