// The lighting environment while the sky is on: the sky light model's
// light and colours, fog, wind, ground and automatic exposure, with the
// stored overrides laid on top.

#include <algorithm>
#include <cmath>

#include "engine/sky/apply_lighting.h"
#include "engine/sky/sky.h"

namespace hv::engine {
namespace {

constexpr Vec3 kGround{0.26f, 0.22f, 0.18f};
constexpr float kBaseFog = 0.0025f;
constexpr float kExposureSeconds = 1.5f;

// How bright the sky is: the luminance of the mean of overhead and horizon.
float sky_brightness(const SkyLight& sl) { return luminance((sl.sky_top + sl.sky_horizon) * 0.5f); }

// The light of the scene that exposure answers to.
float scene_light(float brightness, float ambient, const SkyLight& sl) {
  return brightness * std::max(ambient, 0.05f) +
         0.5f * std::max(sl.light_direction.y, 0.0f) * sl.light_intensity * luminance(sl.light_color);
}

// The two reference luminances: the sky at noon on midsummer's day at
// latitude 45 under clear weather. Made once per process.
struct Reference {
  float sky;    // its brightness
  float scene;  // its scene light at the default ambient
};

const Reference& reference() {
  static const Reference ref = [] {
    const SkyLight sl = sky_light(sun_and_moon(12, 45, 172), WeatherValues{});
    const float b = sky_brightness(sl);
    return Reference{b, scene_light(b, 0.55f, sl)};
  }();
  return ref;
}

// The overrides the sky lays over what it computes; the others stay as the
// scene and the lighting command last set them.
LightingDesc sky_overrides(const LightingDesc& all) {
  LightingDesc d;
  d.sun_color = all.sun_color;
  d.sky_top = all.sky_top;
  d.sky_horizon = all.sky_horizon;
  d.ground = all.ground;
  d.fog_color = all.fog_color;
  d.sun_direction = all.sun_direction;
  d.sun_intensity = all.sun_intensity;
  d.ambient = all.ambient;
  d.fog_height = all.fog_height;
  d.fog_falloff = all.fog_falloff;
  d.fog_sun = all.fog_sun;
  d.exposure = all.exposure;
  d.wind = all.wind;
  return d;
}

}  // namespace

void Sky::update(float dt, Environment& env) {
  if (!enabled) return;
  const SkyLight sl = sky_light(sun_and_moon(hour, latitude, day_of_year), values);
  const Reference& ref = reference();

  Environment next = env;
  next.light_direction = sl.light_direction;
  next.light_color = sl.light_color;
  next.light_intensity = sl.light_intensity;
  next.sky_top = sl.sky_top;
  next.sky_horizon = sl.sky_horizon;
  next.fog = (lighting.fog ? std::max(*lighting.fog, 0.0f) : kBaseFog) + values.fog;
  next.wind_direction = values.wind_direction;
  next.wind_speed = values.wind_speed;
  const float brightness = sky_brightness(sl);
  next.ground = kGround * std::clamp(brightness / ref.sky, 0.01f, 1.5f);

  const float ambient = lighting.ambient ? *lighting.ambient : next.ambient;
  const float target = std::clamp(std::sqrt(ref.scene / std::max(scene_light(brightness, ambient, sl), 0.0001f)),
                                  0.8f, 6.0f);
  if (exposure_ready) {
    exposure += (target - exposure) * (1.0f - std::exp(-dt / kExposureSeconds));
  } else {
    exposure = target;
    exposure_ready = true;
  }
  next.exposure = exposure;

  // Overrides that no longer apply leave the environment as it was.
  if (apply_json(next, sky_overrides(lighting))) env = next;

  env.sun = sl.sun;
  env.moon = sl.moon;
  env.moon_lit = sl.moon_lit;
  env.night_color = sl.night_color;
  env.night = sl.night;
  env.sun_radiance = sl.sun_radiance;
  env.day = sl.day;
  env.turbidity = sl.turbidity;
  env.cloud = sl.cloud;
  env.cloud_coverage = values.cloud_coverage;
  env.cloud_density = values.cloud_density;
  env.wetness = values.wetness;
  env.cloud_offset = cloud_offset;
  env.sky_active = true;
  light = sl;
}

}  // namespace hv::engine
