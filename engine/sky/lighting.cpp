#include "engine/sky/lighting.h"

#include "engine/sky/apply_lighting.h"

namespace hv::engine {

namespace {

// Copies every member the patch sets onto the stored description.
void merge_lighting(LightingDesc& stored, const LightingDesc& p) {
  auto take = [](auto& into, const auto& from) {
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

}  // namespace

Status Lighting::apply_scene_block(const std::optional<LightingDesc>& block) {
  environment = Environment{};
  given = block.value_or(LightingDesc{});
  if (!block) return {};
  return apply_json(environment, *block);
}

Status Lighting::apply_patch(const LightingDesc& patch) {
  Environment changed = environment;
  if (Status s = apply_json(changed, patch); !s) return s;
  environment = changed;
  merge_lighting(given, patch);
  return {};
}

}  // namespace hv::engine
