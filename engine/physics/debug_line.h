#pragma once
// One segment of the physics debug view, in a header of its own so that the
// frame that carries the segments, and whoever draws them, need not see the
// physics world.

#include <array>

#include "engine/math/vec.h"

namespace hv::engine {

struct DebugLine {
  Vec3 a, b;
  std::array<float, 4> color{};  // linear rgba
};

}  // namespace hv::engine
