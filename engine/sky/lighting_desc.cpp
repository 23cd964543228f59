/*
 * Binds the LightingDesc members to their JSON keys and lays one description over another. Both
 * functions list the members by hand, so a member added to the struct needs a line in each:
 * without the first its key is not bound, without the second a patch's value is lost on merging.
 */
#include "engine/sky/lighting_desc.h"

#include "engine/desc/color_form.h"

namespace hv::engine {

json::Form<LightingDesc> json_form(json::Tag<LightingDesc>) {
  using L = LightingDesc;
  const auto color = color_form();
  // Static, so the table is built on the first call and later calls return the same form.
  static const auto form = json::record<L>("LightingDesc", {
      {"sun_direction", &L::sun_direction},
      {"sun_color", &L::sun_color, color},
      {"sun_intensity", &L::sun_intensity},
      {"sky_top", &L::sky_top, color},
      {"sky_horizon", &L::sky_horizon, color},
      {"ground", &L::ground, color},
      {"ambient", &L::ambient},
      {"fog", &L::fog},
      {"fog_height", &L::fog_height},
      {"fog_falloff", &L::fog_falloff},
      {"fog_color", &L::fog_color, color},
      {"fog_sun", &L::fog_sun},
      {"wind", &L::wind},
      {"exposure", &L::exposure},
      {"bloom", &L::bloom},
      {"shadows", &L::shadows},
      {"shadow_distance", &L::shadow_distance},
      {"light_shadows", &L::light_shadows},
      {"light_shadow_size", &L::light_shadow_size},
      {"lod_pixels", &L::lod_pixels},
      {"gi", &L::gi},
  });
  return form;
}

void merge_lighting(LightingDesc& stored, const LightingDesc& p) {
  auto take = [](auto& into, const auto& from) {
    // Tests presence, not value: a patch with fog 0 or shadows false still replaces what is
    // stored.
    if (from) into = from;
  };
  take(stored.sun_direction, p.sun_direction);
  take(stored.sun_color, p.sun_color);
  take(stored.sun_intensity, p.sun_intensity);
  take(stored.sky_top, p.sky_top);
  take(stored.sky_horizon, p.sky_horizon);
  take(stored.ground, p.ground);
  take(stored.ambient, p.ambient);
  take(stored.fog, p.fog);
  take(stored.fog_height, p.fog_height);
  take(stored.fog_falloff, p.fog_falloff);
  take(stored.fog_color, p.fog_color);
  take(stored.fog_sun, p.fog_sun);
  // Wind is replaced as a whole, direction and speed together.
  take(stored.wind, p.wind);
  take(stored.exposure, p.exposure);
  take(stored.bloom, p.bloom);
  take(stored.shadows, p.shadows);
  take(stored.shadow_distance, p.shadow_distance);
  take(stored.light_shadows, p.light_shadows);
  take(stored.light_shadow_size, p.light_shadow_size);
  take(stored.lod_pixels, p.lod_pixels);
  take(stored.gi, p.gi);
}

}  // namespace hv::engine
