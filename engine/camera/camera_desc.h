#pragma once
// A description of the desktop camera: a scene's `camera` block and the
// camera command. Each member given replaces that camera setting; one left
// out leaves it alone.

#include <array>
#include <optional>

#include "engine/camera/camera.h"
#include "json/read/form.h"

namespace hv::engine {

struct CameraDesc {
  std::optional<std::array<float, 3>> position;
  std::optional<std::array<float, 3>> look_at;  // a point to face; wins over yaw and pitch
  std::optional<float> yaw;                     // degrees
  std::optional<float> pitch;                   // degrees
  std::optional<float> fov;                     // degrees
  std::optional<bool> fly;
  std::optional<float> speed;
  std::optional<bool> walk;
  std::optional<bool> mouse_lock;
  // Numbers compare as floats: a scene reloaded with the same block is equal.
  bool operator==(const CameraDesc&) const = default;
};

json::Form<CameraDesc> json_form(json::Tag<CameraDesc>);

// Sets only what the description holds, in order: position, yaw and pitch
// (degrees to radians), look_at (turns the camera toward the point from its
// possibly new position; nothing when the point is the position), fov
// clamped to 10..150 degrees, fly, speed (below 0 or not a number: 0),
// walk, mouse_lock.
void apply_camera_desc(const CameraDesc& desc, Camera& camera);

}  // namespace hv::engine
