/*
 * Runs a table of cases through orbit_camera on a fresh Camera, compares the position and angles
 * it writes, then walks back along the camera's own view to check that it ends on the target.
 */
#include "engine/camera/orbit_camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/rotation.h"

namespace hv::engine {
namespace {

// The yaw and pitch inputs are in degrees, while yaw_rad and pitch_rad are the radians expected in
// the camera.
struct OrbitCase {
  const char* name;
  Vec3 target;
  float yaw, pitch, distance;
  Vec3 position;
  float yaw_rad, pitch_rad;
};

TEST(OrbitCamera, PlacesTheCameraOnTheSphereLookingAtTheTarget) {
  // Pitch is held to 89 degrees either way, so an input of 120 at distance 4 from (1, 2, 3) ends
  // near (1, -2.0, 3.07).
  const float p89 = 89 * kDegToRad;
  const OrbitCase cases[] = {
      {"straight behind the origin", {0, 0, 0}, 0, 0, 10, {0, 0, 10}, 0, 0},
      {"yaw 90 puts it on +x", {0, 0, 0}, 90, 0, 2, {2, 0, 0}, 90 * kDegToRad, 0},
      {"pitch 120 is pitch 89", {1, 2, 3}, 0, 120, 4,
       {1, 2 - std::sin(p89) * 4, 3 + std::cos(p89) * 4}, 0, p89},
      {"pitch -120 is pitch -89", {0, 0, 0}, 0, -120, 4, {0, std::sin(p89) * 4, std::cos(p89) * 4}, 0, -p89},
      {"a negative distance sits on the target", {5, 6, 7}, 30, 20, -3, {5, 6, 7}, 30 * kDegToRad,
       20 * kDegToRad},
  };
  for (const OrbitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Camera camera;
    camera.speed = 9;
    camera.fly = false;
    orbit_camera(camera, c.target, c.yaw, c.pitch, c.distance);
    EXPECT_NEAR(camera.position.x, c.position.x, 1e-4);
    EXPECT_NEAR(camera.position.y, c.position.y, 1e-4);
    EXPECT_NEAR(camera.position.z, c.position.z, 1e-4);
    EXPECT_FLOAT_EQ(camera.yaw, c.yaw_rad);
    EXPECT_FLOAT_EQ(camera.pitch, c.pitch_rad);
    EXPECT_EQ(camera.speed, 9);
    EXPECT_FALSE(camera.fly);
    // Looking along the view from the camera reaches the target.
    if (c.distance > 0) {
      // Yaw 0 and pitch 0 look down -z, so 10 units from (0, 0, 10) reach the origin.
      const Vec3 forward{-std::sin(camera.yaw) * std::cos(camera.pitch), std::sin(camera.pitch),
                         -std::cos(camera.yaw) * std::cos(camera.pitch)};
      EXPECT_NEAR(camera.position.x + forward.x * c.distance, c.target.x, 1e-4);
      EXPECT_NEAR(camera.position.y + forward.y * c.distance, c.target.y, 1e-4);
      EXPECT_NEAR(camera.position.z + forward.z * c.distance, c.target.z, 1e-4);
    }
  }
}

}  // namespace
}  // namespace hv::engine
