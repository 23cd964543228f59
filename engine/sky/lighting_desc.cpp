#include "engine/sky/lighting_desc.h"

#include "engine/desc/color_form.h"

namespace hv::engine {

json::Form<LightingDesc> json_form(json::Tag<LightingDesc>) {
  using L = LightingDesc;
  const auto color = color_form();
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

}  // namespace hv::engine
