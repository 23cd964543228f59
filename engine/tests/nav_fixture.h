#pragma once
// Navigation tests' own small worlds: axis-aligned fixed boxes answered
// exactly (rays straight down, vertical capsules), each box's top with a
// normal of its choosing so that sloped surfaces can stand in for ramps.

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/nav/nav_grid.h"

namespace hv::engine::testing {

inline constexpr float kDt = 1.0f / 60.0f;  // one tick at 60 Hz

struct NavBox {
  Vec3 min, max;
  float normal_y = 1;  // of the top face
};

class BoxProbe final : public NavProbe {
 public:
  std::vector<NavBox> boxes;
  mutable int rays = 0;

  NavBox& add(Vec3 min, Vec3 max, float normal_y = 1) { return boxes.emplace_back(NavBox{min, max, normal_y}); }

  std::optional<DownHit> ray_down(float x, float y, float z, float max_distance) const override {
    ++rays;
    std::optional<DownHit> best;
    for (const NavBox& b : boxes) {
      if (x < b.min.x || x > b.max.x || z < b.min.z || z > b.max.z) continue;
      if (y > b.min.y && y < b.max.y) return DownHit{y, 1, true};
      if (b.max.y <= y && y - b.max.y <= max_distance && (!best || b.max.y > best->height)) {
        best = DownHit{b.max.y, b.normal_y, false};
      }
    }
    return best;
  }

  bool clearance_free(Vec3 c, float radius, float half) const override {
    for (const NavBox& b : boxes) {
      const float hx = std::max({b.min.x - c.x, 0.0f, c.x - b.max.x});
      const float hz = std::max({b.min.z - c.z, 0.0f, c.z - b.max.z});
      const float dy = std::max({b.min.y - (c.y + half), 0.0f, (c.y - half) - b.max.y});
      if (hx * hx + hz * hz + dy * dy < radius * radius) return false;
    }
    return true;
  }
};

// A slab whose top is at `top`, 1 m thick.
inline NavBox floor_box(float min_x, float min_z, float max_x, float max_z, float top = 0) {
  return {{min_x, top - 1, min_z}, {max_x, top, max_z}};
}

}  // namespace hv::engine::testing
