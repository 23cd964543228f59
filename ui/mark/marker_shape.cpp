#include "ui/mark/marker_shape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hv::ui {

namespace {

// A regular polygon of `corners` corners inside the circle, the first at `turn`.
void polygon(ImDrawList* painter, ImVec2 c, float r, int corners, float turn, ImU32 colour) {
  ImVec2 points[6];
  for (int i = 0; i < corners; ++i) {
    const float a = turn + float(i) * 2 * std::numbers::pi_v<float> / float(corners);
    points[i] = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
  }
  painter->AddConvexPolyFilled(points, corners, colour);
}

}  // namespace

void paint_marker(ImDrawList* painter, ImVec2 c, float size, uint8_t kind, Rgba colour) {
  const ImU32 fill = col32(colour);
  const float r = size / 2;
  const float up = -std::numbers::pi_v<float> / 2;
  switch (kind) {
    case 1: {
      const float h = size * 0.43f;  // a side of 0.86 times the size
      painter->AddRectFilled({c.x - h, c.y - h}, {c.x + h, c.y + h}, fill);
      break;
    }
    case 2: polygon(painter, c, r, 4, 0, fill); break;  // a diamond
    case 3: polygon(painter, c, r, 3, up, fill); break;
    case 4: polygon(painter, c, r, 6, 0, fill); break;
    case 5: {
      const float arm = r * 0.3f;  // a plus sign of two bars across the circle
      painter->AddRectFilled({c.x - r, c.y - arm}, {c.x + r, c.y + arm}, fill);
      painter->AddRectFilled({c.x - arm, c.y - r}, {c.x + arm, c.y + r}, fill);
      break;
    }
    case 6: polygon(painter, c, r, 3, -up, fill); break;
    case 7: painter->AddCircle(c, std::max(0.0f, r - 1), fill, 16, 2); break;  // a ring, stroke 2
    default: painter->AddCircleFilled(c, r, fill, 16); break;
  }
}

}  // namespace hv::ui
