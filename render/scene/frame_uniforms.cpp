/*
 * Turns the frame's lighting, cascades and probe grids, together with one view's matrices, into
 * the uniform block the scene shaders read. Values that could upset the shading are replaced or
 * clamped on the way, and switches such as shadows, sky and a set fog colour travel as 0 or 1 in a
 * spare w. It also maps a shading mode's request name to its enum value.
 */
#include "render/scene/frame_uniforms.h"

#include <algorithm>
#include <cmath>

namespace hv::render {

namespace {

Vec3f v3(engine::Vec3 v) { return {v.x, v.y, v.z}; }

// `v` made unit, or `fallback` when the inverse of its length is not a positive finite number.
Vec3f unit_or(Vec3f v, Vec3f fallback) {
  // A zero vector gives an infinite inverse, an infinitely long one gives 0, and a NaN fails the
  // comparison, so all three end in the fallback.
  const float inv = 1 / vec_length(v);
  if (!(inv > 0) || !std::isfinite(inv)) return fallback;
  return {v[0] * inv, v[1] * inv, v[2] * inv};
}

Vec4f with_w(Vec3f v, float w) { return {v[0], v[1], v[2], w}; }

}  // namespace

std::optional<ShadingMode> parse_shading_mode(std::string_view name) {
  if (name == "lit") return ShadingMode::Lit;
  if (name == "lighting") return ShadingMode::Lighting;
  if (name == "wireframe") return ShadingMode::Wireframe;
  if (name == "collision") return ShadingMode::Collision;
  return std::nullopt;
}

// `lighting` and `cascades` are dereferenced unchecked, so both must be set although they default
// to null.
FrameUniforms fill_frame_uniforms(const FrameUniformSource& s, const FrameUniformView& v) {
  const engine::Environment& e = *s.lighting;
  FrameUniforms u{};
  u.view_proj = v.view_proj;
  u.inv_view_proj = mat_inverse(v.view_proj);
  u.view = v.view;
  // The uniform has room for four cascades, so kCascadeCount must not exceed that.
  for (size_t c = 0; c < kCascadeCount; ++c) {
    u.cascades[c] = (*s.cascades)[c].view_proj;
    u.cascade_far[c] = (*s.cascades)[c].far;
    u.cascade_texel[c] = (*s.cascades)[c].texel;
  }
  u.camera_pos = with_w(v.camera, s.time);
  // A zero light direction would make every shaded value not a number; the
  // cascades fall back to the sun overhead, and so does the shading.
  u.sun_dir = with_w(sun_shadow_direction(v3(e.light_direction)), e.shadows ? 1.0f : 0.0f);
  u.sun_color = with_w(v3(e.light_color * e.light_intensity), 0);
  u.sky_zenith = with_w(v3(e.sky_top), 0);
  u.sky_horizon = with_w(v3(e.sky_horizon), 0);
  u.ground = with_w(v3(e.ground), 0);
  u.fog = {e.fog, 0, 0, e.ambient};
  u.cluster = v.cluster;
  u.gi0 = s.gi_grids[0];
  u.gi1 = s.gi_grids[1];
  // Strength 0 tells the shaders there is nothing to sample, so the probe grids above need no
  // valid contents until has_probes is set.
  u.gi_params = {s.has_probes ? std::clamp(e.gi, 0.0f, 1.0f) : 0.0f, 0, 0, 0};
  // A missing sun direction becomes straight up and a missing moon straight down.
  u.sun_true = with_w(unit_or(v3(e.sun), {0, 1, 0}), e.sky_active ? 1.0f : 0.0f);
  u.moon = with_w(unit_or(v3(e.moon), {0, -1, 0}), e.moon_lit);
  u.night = with_w(v3(e.night_color), e.night);
  u.sun_disc = with_w(v3(e.sun_radiance), e.day);
  u.clouds = {e.cloud_coverage, e.cloud_density, e.cloud_offset.x, e.cloud_offset.y};
  u.weather = {e.wetness, 0, e.turbidity, e.cloud};
  u.fog_h = {e.fog_height, std::max(e.fog_falloff, 0.0f), std::clamp(e.fog_sun, 0.0f, 1.0f), 0};
  u.fog_color = e.fog_color ? with_w(v3(*e.fog_color), 1) : Vec4f{0, 0, 0, 0};
  const float a = e.wind_direction * 0.017453292f;
  // Direction 0 gives (0, -1), toward -z; direction 90 makes `a` about 1.5708 and gives (1, 0),
  // toward +x.
  u.wind = {std::sin(a), -std::cos(a), std::max(e.wind_speed, 0.0f), s.time};
  u.view_mode = {float(static_cast<uint8_t>(s.view_mode)), float(v.layer), 0, 0};
  u.view_origin = v.view_origin;
  return u;
}

}  // namespace hv::render
