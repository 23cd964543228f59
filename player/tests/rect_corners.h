#pragma once
// A rectangle as its four edges, so layout tests compare places as one value.

#include <array>

#include "ui/kit/response.h"

namespace hv::player::testing {

inline std::array<float, 4> corners(const ui::Rect& r) { return {r.min.x, r.min.y, r.max.x, r.max.y}; }

}  // namespace hv::player::testing
