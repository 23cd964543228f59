#pragma once
// The lighting environment: how the renderer lights and fogs the scene, and
// the sky's own numbers for drawing the sky, clouds and wet surfaces. The
// scene's and the commands' lighting write it; while the sky is on, the
// sky recomputes its sky-driven part every tick. Colours are linear RGB.
// The tick copies it whole into every render frame.

#include <cstdint>
#include <optional>

#include "engine/math/vec.h"

namespace hv::engine {

struct Environment {
  std::optional<Vec3> fog_color;  // none: the fog follows the horizon colour
  // Written by the sky.
  Vec3 sun{0, 1, 0};    // toward the sun
  Vec3 moon{0, -1, 0};  // toward the moon
  float moon_lit = 0;
  Vec3 night_color{0, 0, 0};
  float night = 0;
  Vec3 sun_radiance{1, 1, 1};
  float day = 0;
  float cloud_coverage = 0;
  float cloud_density = 0;
  Vec2 cloud_offset;
  float wetness = 0;
  float turbidity = 1;
  float cloud = 0;
  bool sky_active = false;
  // The main light, sky and fog: lighting keys, and the sky's while it is on.
  Vec3 light_direction{0.4776704f, 0.7961174f, 0.3715214f};  // unit (0.45, 0.75, 0.35)
  Vec3 light_color{1.0f, 0.94f, 0.86f};
  float light_intensity = 3.2f;
  Vec3 sky_top{0.16f, 0.32f, 0.72f};
  Vec3 sky_horizon{0.62f, 0.72f, 0.86f};
  Vec3 ground{0.26f, 0.22f, 0.18f};
  float ambient = 0.55f;
  float fog = 0.0025f;
  float fog_height = 0;
  float fog_falloff = 0;
  float fog_sun = 0;
  float wind_direction = 0;  // degrees
  float wind_speed = 0;
  float exposure = 1;
  // Lighting keys the sky never writes.
  float bloom = 0.05f;
  float shadow_distance = 60;
  uint32_t light_shadows = 8;
  uint32_t light_shadow_size = 512;
  float lod_pixels = 1;
  float gi = 1;
  bool shadows = true;
  bool operator==(const Environment&) const = default;
};

}  // namespace hv::engine
