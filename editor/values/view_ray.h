#pragma once
// The editor camera's directions and the ray through a point of the view:
// yaw and pitch in radians, forward (-sin yaw cos pitch, sin pitch, -cos yaw
// cos pitch), a vertical field of view, screen y growing downward.

#include <array>
#include <optional>

#include "editor/values/tidy_json.h"
#include "engine/camera/camera.h"

namespace hv::editor {

struct ScreenRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  float width() const { return x1 - x0; }
  float height() const { return y1 - y0; }
  bool contains(float x, float y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
  bool operator==(const ScreenRect&) const = default;
};

inline engine::Vec3 as_vec3(const Vec3f& v) { return {v[0], v[1], v[2]}; }
inline Vec3f as_vec3f(const engine::Vec3& v) { return {v.x, v.y, v.z}; }

struct CameraBasis {
  Vec3f forward, right, up;
};
CameraBasis camera_basis(float yaw, float pitch);

// The unit direction from the camera through (px, py) of `view`; a view of
// no size counts as 1 x 1.
Vec3f pick_direction(const engine::Camera& camera, const ScreenRect& view, float px, float py);

// The view-plane offsets of the pick ray before it is turned into a
// direction: X = (2 (px - x0) / W - 1) t W / H, Y = (1 - 2 (py - y0) / H) t.
struct ViewOffsets {
  float x = 0, y = 0;
};
ViewOffsets pick_offsets(float fov, const ScreenRect& view, float px, float py);

// Where a world point shows in `view` through the camera, before any
// clipping to the view; none when it is not farther along the camera's
// forward direction than the near distance. A view of no size counts as 1 x 1.
std::optional<std::array<float, 2>> project_point(const ScreenRect& view, const engine::Camera& camera,
                                                  const Vec3f& point);

// A presence cursor's place: a world point, or a point of the view by its
// fractions (u from the left edge, v from the top, 0 to 1).
struct PresencePoint {
  enum class Kind : uint8_t { World, View } kind = Kind::World;
  Vec3f at{0, 0, 0};  // x, y, z; or u, v
};

// The place on the screen: a view point always has one; a world point none
// behind the near distance or outside the view.
std::optional<std::array<float, 2>> presence_screen_pos(const ScreenRect& view, const engine::Camera& camera,
                                                        const PresencePoint& point);

}  // namespace hv::editor
