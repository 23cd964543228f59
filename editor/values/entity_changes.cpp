#include "editor/values/entity_changes.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/world/entity_build.h"
#include "engine/world/entity_record.h"

namespace hv::editor {

namespace {

void put_float(json::Value& out, std::string_view key, float old_value, float new_value) {
  if (float_differs(old_value, new_value)) out.set(key, tidy_number(new_value));
}

void put_vec(json::Value& out, std::string_view key, const Vec3f& old_value, const Vec3f& new_value) {
  if (vec_differs(old_value, new_value)) out.set(key, vec3_to_tidy_json(new_value));
}

void put_colour(json::Value& out, std::string_view key, Rgb8 old_value, Rgb8 new_value) {
  if (old_value != new_value) out.set(key, colour_text(new_value));
}

bool has_light(const EntitySnapshot& s) { return s.light_shadows != engine::kNoLight; }
bool shadows_on(const EntitySnapshot& s) { return s.light_shadows == engine::kShadowsOn; }

// The light members of the second record: all of them when the first had
// no light, else those that differ; the spot's angles only for a spot.
json::Value light_changes(const EntitySnapshot& first, const EntitySnapshot& second) {
  const bool all = !has_light(first);
  json::Value light = json::Value::object();
  if (all || first.light_is_spot != second.light_is_spot) light.set("type", second.light_is_spot ? "spot" : "point");
  if (all || first.light_color != second.light_color) light.set("color", colour_text(second.light_color));
  if (all || float_differs(first.light_intensity, second.light_intensity))
    light.set("intensity", tidy_number(second.light_intensity));
  if (all || float_differs(first.light_range, second.light_range)) light.set("range", tidy_number(second.light_range));
  if (second.light_is_spot) {
    if (all || float_differs(first.light_angle, second.light_angle)) light.set("angle", tidy_number(second.light_angle));
    if (all || float_differs(first.light_inner_angle, second.light_inner_angle))
      light.set("inner_angle", tidy_number(second.light_inner_angle));
  }
  if (all || shadows_on(first) != shadows_on(second)) light.set("shadows", shadows_on(second));
  return light;
}

}  // namespace

void put_text_if_changed(json::Value& map, std::string_view key, std::string_view old_text, std::string_view new_text,
                         json::Value value) {
  if (old_text != new_text) map.set(key, std::move(value));
}

std::string_view body_name(uint64_t body) {
  return body < std::size(engine::kBodyNames) ? engine::kBodyNames[body] : engine::kBodyNames[0];
}

std::string_view shape_name(uint64_t shape) {
  return shape < std::size(engine::kShapeNames) ? engine::kShapeNames[shape] : engine::kShapeNames[0];
}

std::optional<json::Value> entity_changes_json(const EntitySnapshot& a, const EntitySnapshot& b) {
  json::Value out = json::Value::object();
  put_text_if_changed(out, "name", a.name, b.name, b.name);
  put_text_if_changed(out, "mesh", a.mesh, b.mesh, b.mesh);
  put_vec(out, "position", a.position, b.position);
  put_vec(out, "rotation", a.rotation, b.rotation);
  put_vec(out, "scale", a.scale, b.scale);
  put_colour(out, "color", a.color, b.color);
  put_float(out, "emissive", a.emissive, b.emissive);
  put_float(out, "roughness", a.roughness, b.roughness);
  put_float(out, "metallic", a.metallic, b.metallic);
  put_float(out, "sway", a.sway, b.sway);
  put_text_if_changed(out, "material", a.material, b.material, b.material);
  // The snapshot holds the tag as the whole number the engine keeps.
  if (a.tag != b.tag) out.set("tag", b.tag);
  if (a.body != b.body) out.set("body", body_name(b.body));
  if (a.shape != b.shape) out.set("shape", shape_name(b.shape));
  put_float(out, "mass", a.mass, b.mass);
  put_float(out, "friction", a.friction, b.friction);
  put_float(out, "bounce", a.bounce, b.bounce);
  if (a.sensor != b.sensor) out.set("sensor", b.sensor);
  if (a.lock_rotation != b.lock_rotation) out.set("lock_rotation", b.lock_rotation);
  if (has_light(a) && !has_light(b)) {
    out.set("light", false);
  } else if (has_light(b)) {
    json::Value light = light_changes(a, b);
    if (!light.empty()) out.set("light", std::move(light));
  }
  if (a.visible != b.visible) out.set("visible", b.visible);
  if (a.script != b.script) out.set("script", b.script.empty() ? json::Value() : json::Value(b.script));
  if (out.empty()) return std::nullopt;
  out.set("id", b.id);
  return out;
}

std::optional<json::Value> world_changes_json(const WorldSettings& a, const WorldSettings& b) {
  json::Value out = json::Value::object();
  put_vec(out, "sun_direction", a.sun_direction, b.sun_direction);
  put_colour(out, "sun_color", a.sun_color, b.sun_color);
  put_colour(out, "sky_top", a.sky_top, b.sky_top);
  put_colour(out, "sky_horizon", a.sky_horizon, b.sky_horizon);
  put_colour(out, "ground", a.ground, b.ground);
  put_float(out, "sun_intensity", a.sun_intensity, b.sun_intensity);
  put_float(out, "ambient", a.ambient, b.ambient);
  put_float(out, "fog", a.fog, b.fog);
  put_float(out, "fog_height", a.fog_height, b.fog_height);
  put_float(out, "fog_falloff", a.fog_falloff, b.fog_falloff);
  put_float(out, "fog_sun", a.fog_sun, b.fog_sun);
  put_float(out, "exposure", a.exposure, b.exposure);
  put_float(out, "bloom", a.bloom, b.bloom);
  put_float(out, "gi", a.gi, b.gi);
  put_float(out, "shadow_distance", a.shadow_distance, b.shadow_distance);
  put_float(out, "lod_pixels", a.lod_pixels, b.lod_pixels);
  // A fog colour taken away gives no key: the world keeps what it has.
  if (b.fog_color && a.fog_color != b.fog_color) out.set("fog_color", colour_text(*b.fog_color));
  if (float_differs(a.wind_direction, b.wind_direction) || float_differs(a.wind_speed, b.wind_speed)) {
    json::Value wind = json::Value::object();
    wind.set("direction", tidy_number(b.wind_direction));
    wind.set("speed", tidy_number(std::isnan(b.wind_speed) ? 0.0f : std::max(b.wind_speed, 0.0f)));
    out.set("wind", std::move(wind));
  }
  if (a.shadows != b.shadows) out.set("shadows", b.shadows);
  if (float_differs(a.light_shadows, b.light_shadows))
    out.set("light_shadows", whole_clamped(b.light_shadows, 0, 64));
  if (float_differs(a.light_shadow_size, b.light_shadow_size))
    out.set("light_shadow_size", whole_clamped(b.light_shadow_size, 128, 2048));
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace hv::editor
