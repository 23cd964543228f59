#pragma once
// Where cells lie: cell (x, z) covers x·size to x·size + size on the x axis
// and the same on z. All arithmetic in 32-bit floats.

#include <cstdint>

#include "play/scene/cell_streaming.h"

namespace hv::play {

// The cell a world position (px, pz) stands in; the quotients saturate to
// 32 bits (NaN gives 0).
CellKey cell_of(float px, float pz, float size);

// The distance from (px, pz) to the cell's square in the x-z plane; 0 inside.
float cell_distance(CellKey cell, float px, float pz, float size);

// a + b held to the 32-bit range.
int32_t saturating_add(int32_t a, int64_t b);

}  // namespace hv::play
