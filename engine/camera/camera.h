#pragma once
// Layer 0 of the engine: the camera record, its description and the free
// camera's movement, read by the physics, commands and the simulation thread.
//
// The free camera.

#include "engine/math/vec.h"

namespace hv::engine {

struct Camera {
  Vec3 position{0, 2, 8};
  float yaw = 0;               // radians
  float pitch = -0.15f;        // radians
  float fov = 1.0471976f;      // vertical, radians (60 degrees)
  float speed = 6;             // fly speed, metres per second
  float look_speed = 120;      // turning by the look axes, degrees per second
  bool fly = true;
  bool walk = false;
  bool mouse_lock = false;
  float near_distance = 0.05f;  // metres
  float far_distance = 120;     // metres
};

}  // namespace hv::engine
