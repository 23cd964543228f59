/*
 * Applies a lighting patch in two passes. The first reads a group of numbers and every colour
 * without changing anything, so those mistakes are reported ahead of the ones found later. The
 * second walks the members in order on a copy, refusing some values and clamping others, and the
 * copy replaces the live environment only once nothing is left to refuse.
 */
#include "engine/sky/apply_lighting.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/text/text_forms.h"

namespace hv::engine {
namespace {

Status finite_member(const char* key, const std::optional<float>& v) {
  if (v && !std::isfinite(*v)) return fail(std::string(key) + " must be a number, not " + num(*v));
  return {};
}

// Dereferences without a test, so the optional must hold a colour; each caller checks that first.
Result<Vec3> color_of(const std::optional<Color>& c) { return resolve_color(*c); }

}  // namespace

Status apply_json(Environment& live, const LightingDesc& d) {
  // Checks that change nothing.
  for (auto [key, value] : {std::pair{"sun_intensity", &d.sun_intensity}, std::pair{"ambient", &d.ambient},
                            std::pair{"fog", &d.fog}, std::pair{"exposure", &d.exposure},
                            std::pair{"bloom", &d.bloom}, std::pair{"shadow_distance", &d.shadow_distance}}) {
    // These six are only clamped later, and a clamp does not stop NaN: std::max(NaN, 0.0f) returns
    // NaN.
    if (Status s = finite_member(key, *value); !s) return s;
  }
  if (d.sun_direction) {
    const auto& v = *d.sun_direction;
    // NaN would also pass the length test further down, since NaN < 1e-8f is false.
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) {
      return fail("sun_direction must be numbers, not [" + num(v[0]) + ", " + num(v[1]) + ", " + num(v[2]) + "]");
    }
  }
  for (const std::optional<Color>* c : {&d.sun_color, &d.sky_top, &d.sky_horizon, &d.ground, &d.fog_color}) {
    if (*c) {
      if (Result<Vec3> r = color_of(*c); !r) return std::unexpected(r.error());
    }
  }

  // Applied in order, to a copy: a member refused on the way leaves the
  // environment whole.
  Environment env = live;
  if (d.fog_height) {
    if (!std::isfinite(*d.fog_height)) return fail("fog_height must be a number, not " + num(*d.fog_height));
    env.fog_height = *d.fog_height;
  }
  if (d.fog_falloff) {
    if (!std::isfinite(*d.fog_falloff) || *d.fog_falloff < 0) {
      return fail("fog_falloff must be 0 or more, not " + num(*d.fog_falloff));
    }
    env.fog_falloff = *d.fog_falloff;
  }
  // The result is dereferenced unchecked because the first pass already resolved this colour. An
  // absent member keeps the colour in force, so a patch can set fog_color but never empty it.
  if (d.fog_color) env.fog_color = *color_of(d.fog_color);
  if (d.fog_sun) {
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(*d.fog_sun >= 0 && *d.fog_sun <= 1)) return fail("fog_sun must be 0 to 1, not " + num(*d.fog_sun));
    env.fog_sun = *d.fog_sun;
  }
  if (d.wind) {
    if (!std::isfinite(d.wind->direction) || !std::isfinite(d.wind->speed) || d.wind->speed < 0) {
      return fail("wind needs a direction in degrees and a speed of 0 or more, not " + num(d.wind->direction) +
                  " and " + num(d.wind->speed));
    }
    env.wind_direction = d.wind->direction;
    env.wind_speed = d.wind->speed;
  }
  if (d.sun_direction) {
    Vec3 v{(*d.sun_direction)[0], (*d.sun_direction)[1], (*d.sun_direction)[2]};
    // Compares the squared length: {0.00001, 0, 0} gives 1e-10 and is refused, as it has no usable
    // direction to normalize.
    if (dot(v, v) < 1e-8f) return fail("sun_direction cannot be zero");
    env.light_direction = normalize(v);
  }
  if (d.sun_color) env.light_color = *color_of(d.sun_color);
  if (d.sky_top) env.sky_top = *color_of(d.sky_top);
  if (d.sky_horizon) env.sky_horizon = *color_of(d.sky_horizon);
  if (d.ground) env.ground = *color_of(d.ground);
  // Light and fog cannot be less than none.
  if (d.sun_intensity) env.light_intensity = std::max(*d.sun_intensity, 0.0f);
  if (d.ambient) env.ambient = std::max(*d.ambient, 0.0f);
  if (d.fog) env.fog = std::max(*d.fog, 0.0f);
  if (d.exposure) env.exposure = std::max(*d.exposure, 0.0f);
  if (d.bloom) env.bloom = std::clamp(*d.bloom, 0.0f, 1.0f);
  if (d.shadows) env.shadows = *d.shadows;
  if (d.shadow_distance) env.shadow_distance = std::max(*d.shadow_distance, 1.0f);
  // Too many is lowered, not refused: 100 becomes 64. The map size below is refused instead when
  // out of range.
  if (d.light_shadows) env.light_shadows = std::min<uint32_t>(*d.light_shadows, 64);
  if (d.light_shadow_size) {
    if (*d.light_shadow_size < 128 || *d.light_shadow_size > 2048) {
      return fail("light_shadow_size must be 128 to 2048, not " + std::to_string(*d.light_shadow_size));
    }
    env.light_shadow_size = *d.light_shadow_size;
  }
  if (d.lod_pixels) {
    if (!std::isfinite(*d.lod_pixels) || *d.lod_pixels < 0) {
      return fail("lod_pixels must be 0 or more, not " + num(*d.lod_pixels));
    }
    env.lod_pixels = *d.lod_pixels;
  }
  if (d.gi) {
    if (!(*d.gi >= 0 && *d.gi <= 1)) return fail("gi must be 0 to 1, not " + num(*d.gi));
    env.gi = *d.gi;
  }
  // Members without a key here, such as the cloud values, come through unchanged because env began
  // as a copy of live.
  live = env;
  return {};
}

}  // namespace hv::engine
