#pragma once
// Where the sun and the moon stand, and a small analytic model of daylight:
// the main light (sun or moon), the sky's colour overhead and at the
// horizon, a night-sky colour and the factors the renderer's sky drawing
// needs. Directions: +x east, +y up, -z north. Pure 32-bit maths, no
// allocation.

#include <cstdint>

#include "engine/math/vec.h"
#include "engine/sky/weather.h"

namespace hv::engine {

struct SunMoon {
  Vec3 sun;            // toward the sun; below the horizon at night
  Vec3 moon;           // toward the moon
  float moon_lit = 0;  // lit share of the disc, 0 new to 1 full
};

struct SkyLight {
  Vec3 sun;
  Vec3 moon;
  float moon_lit = 0;
  Vec3 light_direction;  // never lower than about 1.7 degrees above the horizon
  Vec3 light_color;      // brightest channel 1 for the sun
  float light_intensity = 0;
  Vec3 sky_top;
  Vec3 sky_horizon;
  Vec3 night_color;
  Vec3 sun_radiance;
  float day = 0;
  float night = 0;
  float turbidity = 1;
  float cloud = 0;
};

inline float luminance(Vec3 c) { return 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z; }

// The latitude is clamped to -90..90; the hour (0..24) and day (1..365)
// are the caller's to keep in range.
SunMoon sun_and_moon(float hour, float latitude, uint32_t day_of_year);
SkyLight sky_light(const SunMoon& sun_moon, const WeatherValues& weather);
// The sky's colour seen along unit direction `v`.
Vec3 sky_radiance(Vec3 v, Vec3 sun, float day, float turbidity, Vec3 night_color);

}  // namespace hv::engine
