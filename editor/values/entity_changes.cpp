#include "editor/values/entity_changes.h"
#include "platform/core/overloaded.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/world/entity_build.h"
#include "engine/world/entity_record.h"

namespace hv::editor {

namespace {

using engine::EntityField;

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

std::string_view choice_name(const EntityField& f, uint64_t index) {
  return index < f.choices.size() ? f.choices[index] : f.choices.front();
}

// The second record's value of the field, when it differs from the first's
// (or always, with `all`): written as its type is (tidy numbers, colour
// texts, choice names).
std::optional<json::Value> field_change(const EntityField& f, const EntitySnapshot& a, const EntitySnapshot& b,
                                        bool all) {
  using S = EntitySnapshot;
  return std::visit(
      Overloaded{
          [&](std::string S::*m) -> std::optional<json::Value> {
            if (!all && a.*m == b.*m) return std::nullopt;
            return f.empty_is_null && (b.*m).empty() ? json::Value() : json::Value(b.*m);
          },
          [&](float S::*m) -> std::optional<json::Value> {
            if (!all && !float_differs(a.*m, b.*m)) return std::nullopt;
            return tidy_number(b.*m);
          },
          [&](uint32_t S::*m) -> std::optional<json::Value> {
            if (!all && a.*m == b.*m) return std::nullopt;
            return json::Value(uint64_t{b.*m});
          },
          [&](std::array<float, 3> S::*m) -> std::optional<json::Value> {
            if (!all && !vec_differs(a.*m, b.*m)) return std::nullopt;
            return vec3_to_tidy_json(b.*m);
          },
          [&](Rgb8 S::*m) -> std::optional<json::Value> {
            if (!all && a.*m == b.*m) return std::nullopt;
            return json::Value(colour_text(b.*m));
          },
          [&](bool S::*m) -> std::optional<json::Value> {
            if (!all && a.*m == b.*m) return std::nullopt;
            if (f.choices.empty()) return json::Value(b.*m);
            return json::Value(choice_name(f, b.*m ? 1 : 0));
          },
          [&](uint64_t S::*m) -> std::optional<json::Value> {
            if (!all && a.*m == b.*m) return std::nullopt;
            return json::Value(choice_name(f, b.*m));
          },
          [&](uint8_t S::*m) -> std::optional<json::Value> {
            const bool on_a = a.*m == engine::kShadowsOn, on_b = b.*m == engine::kShadowsOn;
            if (!all && on_a == on_b) return std::nullopt;
            return json::Value(on_b);
          },
      },
      f.member);
}

// The light members of the second record: all of them when the first had
// no light, else those that differ; the spot's angles only for a spot.
json::Value light_changes(const EntitySnapshot& first, const EntitySnapshot& second) {
  const bool all = !has_light(first);
  json::Value light = json::Value::object();
  for (const EntityField& f : engine::entity_fields()) {
    if (!f.light || (f.spot_only && !second.light_is_spot)) continue;
    if (std::optional<json::Value> v = field_change(f, first, second, all)) light.set(f.key, std::move(*v));
  }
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
  for (const engine::EntityField& f : engine::entity_fields())
    if (!f.light)
      if (std::optional<json::Value> v = field_change(f, a, b, false)) out.set(f.key, std::move(*v));
  if (has_light(a) && !has_light(b)) {
    out.set("light", false);
  } else if (has_light(b)) {
    json::Value light = light_changes(a, b);
    if (!light.empty()) out.set("light", std::move(light));
  }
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
