/*
 * Reads lighting members back out of an environment, so that applying the result gives nearly the
 * same lighting, short of what rounding loses.
 */
#include "engine/sky/lighting_json.h"

#include "engine/math/rotation.h"
#include "engine/math/color.h"

namespace hv::engine {

LightingDesc lighting_to_json(const Environment& e) {
  LightingDesc d;
  // Rounding leaves the vector slightly off unit length (0.4776704 becomes 0.478); apply_json
  // normalizes it again.
  d.sun_direction = {round3(e.light_direction.x), round3(e.light_direction.y), round3(e.light_direction.z)};
  d.sun_color = color_to_rgb8(e.light_color);
  d.sun_intensity = round3(e.light_intensity);
  d.sky_top = color_to_rgb8(e.sky_top);
  d.sky_horizon = color_to_rgb8(e.sky_horizon);
  d.ground = color_to_rgb8(e.ground);
  d.ambient = round3(e.ambient);
  d.fog = e.fog;
  d.fog_height = round3(e.fog_height);
  d.fog_falloff = e.fog_falloff;
  // Writing a colour when there is none would stop the fog from following the horizon.
  if (e.fog_color) d.fog_color = color_to_rgb8(*e.fog_color);
  d.fog_sun = round3(e.fog_sun);
  d.wind = WindDesc{round3(e.wind_direction), round3(e.wind_speed)};
  d.exposure = round3(e.exposure);
  d.bloom = round3(e.bloom);
  d.shadows = e.shadows;
  d.shadow_distance = round3(e.shadow_distance);
  d.light_shadows = e.light_shadows;
  d.light_shadow_size = e.light_shadow_size;
  d.lod_pixels = round3(e.lod_pixels);
  d.gi = round3(e.gi);
  return d;
}

}  // namespace hv::engine
