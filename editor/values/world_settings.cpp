#include "editor/values/world_settings.h"

namespace hv::editor {

namespace {

bool take_number(const json::Value& obj, std::string_view key, float& out) {
  const json::Value* v = obj.find(key);
  if (!v || !v->is_number()) return false;
  out = static_cast<float>(v->as_double());
  return true;
}

void take_colour(const json::Value& obj, std::string_view key, Rgb8& out) {
  const json::Value* v = obj.find(key);
  if (!v || !v->is_string()) return;
  if (auto c = engine::color_from_hex_text(v->as_string())) out = *c;
}

}  // namespace

std::optional<WorldSettings> world_settings_from_json(const json::Value& result) {
  if (!result.is_object()) return std::nullopt;
  WorldSettings w;
  const json::Value* sun = result.find("sun_direction");
  if (!sun || !sun->is_array() || sun->size() != 3) return std::nullopt;
  for (size_t i = 0; i < 3; ++i) {
    if (!(*sun)[i].is_number()) return std::nullopt;
    w.sun_direction[i] = static_cast<float>((*sun)[i].as_double());
  }
  take_colour(result, "sun_color", w.sun_color);
  if (!take_number(result, "sun_intensity", w.sun_intensity)) return std::nullopt;
  take_colour(result, "sky_top", w.sky_top);
  take_colour(result, "sky_horizon", w.sky_horizon);
  take_colour(result, "ground", w.ground);
  if (!take_number(result, "ambient", w.ambient)) return std::nullopt;
  if (!take_number(result, "fog", w.fog)) return std::nullopt;
  take_number(result, "fog_height", w.fog_height);
  take_number(result, "fog_falloff", w.fog_falloff);
  if (const json::Value* fog = result.find("fog_color"); fog && fog->is_string())
    w.fog_color = engine::color_from_hex_text(fog->as_string());
  take_number(result, "fog_sun", w.fog_sun);
  if (const json::Value* wind = result.find("wind"); wind && wind->is_object()) {
    take_number(*wind, "direction", w.wind_direction);
    take_number(*wind, "speed", w.wind_speed);
  }
  if (!take_number(result, "exposure", w.exposure)) return std::nullopt;
  take_number(result, "bloom", w.bloom);
  if (!take_number(result, "gi", w.gi)) return std::nullopt;
  if (const json::Value* s = result.find("shadows"); s && s->is_bool()) w.shadows = s->as_bool();
  take_number(result, "shadow_distance", w.shadow_distance);
  take_number(result, "light_shadows", w.light_shadows);
  take_number(result, "light_shadow_size", w.light_shadow_size);
  take_number(result, "lod_pixels", w.lod_pixels);
  return w;
}

}  // namespace hv::editor
