/*
 * Reads a `lighting` answer into a WorldSettings by walking one table of fields. Each row's member
 * pointer says both where the value goes and, through its type, how the JSON is decoded. The
 * reader starts from the struct's defaults, looks wind rows up in the nested "wind" object and the
 * others at the top level, and gives up at the first required row that can't be read. The same
 * table is handed out through lighting_fields, so a change to a row reaches its other users too.
 */
#include "editor/values/world_settings.h"

#include "platform/core/overloaded.h"

namespace hv::editor {

namespace {

// On false `out` is untouched, so the caller's default survives. The JSON double is narrowed to a
// float.
bool take_number(const json::Value& obj, std::string_view key, float& out) {
  const json::Value* v = obj.find(key);
  if (!v || !v->is_number()) return false;
  out = static_cast<float>(v->as_double());
  return true;
}

// Reports nothing: a missing key, a value that is not a string and a text that doesn't parse all
// leave `out` as it was.
void take_colour(const json::Value& obj, std::string_view key, Rgb8& out) {
  const json::Value* v = obj.find(key);
  if (!v || !v->is_string()) return;
  if (auto c = engine::color_from_hex_text(v->as_string())) out = *c;
}

}  // namespace

namespace {

using W = WorldSettings;
constexpr std::pair<float, float> kUnit{0.0f, 1.0f};

// Row order is what lighting_fields exposes. A row without `.section` falls in Sun, the member's
// default. The reader doesn't apply `range`, `whole` or `not_negative`, so a value outside them is
// stored as it came. `required` matters only for number and three-number members outside "wind",
// since the other kinds can't report a failure.
const LightingField kFields[] = {
    {.key = "sun_direction", .label = "Direction", .name = "Sun Direction", .member = &W::sun_direction,
     .speed = 0.01f, .required = true},
    {.key = "sun_color", .label = "Color", .name = "Sun Color", .member = &W::sun_color},
    {.key = "sun_intensity", .label = "Power", .name = "Sun Power", .member = &W::sun_intensity, .speed = 0.05f,
     .range = std::pair{0.0f, 100.0f}, .required = true},
    {.key = "sky_top", .label = "Top", .name = "Sky Top", .section = LightingSection::Sky, .member = &W::sky_top},
    {.key = "sky_horizon", .label = "Horizon", .name = "Sky Horizon", .section = LightingSection::Sky,
     .member = &W::sky_horizon},
    {.key = "ground", .label = "Ground", .name = "Ground", .section = LightingSection::Sky, .member = &W::ground},
    {.key = "ambient", .label = "Ambient", .name = "Ambient", .section = LightingSection::Sky, .member = &W::ambient,
     .speed = 0.01f, .range = std::pair{0.0f, 10.0f}, .required = true},
    {.key = "fog", .label = "Density", .name = "Fog Density", .section = LightingSection::Fog, .member = &W::fog,
     .speed = 0.0002f, .range = kUnit, .required = true},
    {.key = "fog_height", .label = "Height", .name = "Fog Height", .section = LightingSection::Fog,
     .member = &W::fog_height, .speed = 0.5f},
    {.key = "fog_falloff", .label = "Falloff", .name = "Fog Falloff", .section = LightingSection::Fog,
     .member = &W::fog_falloff, .speed = 0.001f, .range = std::pair{0.0f, 10.0f}},
    {.key = "fog_sun", .label = "Sun Glow", .name = "Fog Sun Glow", .section = LightingSection::Fog,
     .member = &W::fog_sun, .speed = 0.01f, .range = std::pair{0.0f, 10.0f}},
    {.key = "fog_color", .label = "Color", .name = "Fog Color", .section = LightingSection::Fog,
     .member = &W::fog_color},
    {.key = "direction", .label = "Direction", .name = "Wind Direction", .section = LightingSection::Wind,
     .member = &W::wind_direction, .speed = 1, .tooltip = "Degrees", .wind = true},
    {.key = "speed", .label = "Speed", .name = "Wind Speed", .section = LightingSection::Wind,
     .member = &W::wind_speed, .speed = 0.05f, .range = std::pair{0.0f, 100.0f}, .wind = true,
     .not_negative = true},
    {.key = "exposure", .label = "Exposure", .name = "Exposure", .section = LightingSection::Image,
     .member = &W::exposure, .speed = 0.02f, .range = std::pair{0.0f, 20.0f}, .required = true},
    {.key = "bloom", .label = "Bloom", .name = "Bloom", .section = LightingSection::Image, .member = &W::bloom,
     .speed = 0.01f, .range = kUnit},
    {.key = "gi", .label = "GI", .name = "GI", .section = LightingSection::Image, .member = &W::gi, .speed = 0.01f,
     .range = kUnit, .required = true},
    {.key = "shadows", .label = "Sun Shadows", .name = "Sun Shadows", .section = LightingSection::Shadows,
     .member = &W::shadows},
    {.key = "shadow_distance", .label = "Distance", .name = "Shadow Distance", .section = LightingSection::Shadows,
     .member = &W::shadow_distance, .speed = 1, .range = std::pair{1.0f, 5000.0f}},
    {.key = "light_shadows", .label = "Lights", .name = "Shadowed Lights", .section = LightingSection::Shadows,
     .member = &W::light_shadows, .speed = 0.1f, .range = std::pair{0.0f, 64.0f}, .tooltip = "Max Shadowed Lights",
     .whole = std::pair<int64_t, int64_t>{0, 64}},
    {.key = "light_shadow_size", .label = "Map Size", .name = "Light Shadow Map Size",
     .section = LightingSection::Shadows, .member = &W::light_shadow_size, .speed = 8,
     .range = std::pair{128.0f, 2048.0f}, .whole = std::pair<int64_t, int64_t>{128, 2048}},
    {.key = "lod_pixels", .label = "LOD Pixels", .name = "LOD Pixels", .section = LightingSection::Detail,
     .member = &W::lod_pixels, .speed = 0.1f, .range = std::pair{0.0f, 100.0f},
     .tooltip = "Simpler mesh below this size"},
};

// One field read from its object: false when it is missing or of the wrong
// kind (the record keeps its value then).
bool read_field(const LightingField& f, const json::Value& obj, WorldSettings& w) {
  const json::Value* v = obj.find(f.key);
  // One handler for each alternative of LightingMember, all returning bool; a type added to the
  // variant needs its own here or the visit doesn't compile.
  return std::visit(Overloaded{
                        [&](float W::*m) { return take_number(obj, f.key, w.*m); },
                        [&](Vec3f W::*m) {
                          if (!v || !v->is_array() || v->size() != 3) return false;
                          // All three are checked before any is written, so [1, "x", 2] leaves the
                          // whole vector as it was instead of changing only its first part.
                          for (size_t i = 0; i < 3; ++i)
                            if (!(*v)[i].is_number()) return false;
                          for (size_t i = 0; i < 3; ++i) (w.*m)[i] = static_cast<float>((*v)[i].as_double());
                          return true;
                        },
                        [&](Rgb8 W::*m) {
                          // True even when the colour was not read, so a bad colour never rejects
                          // the answer.
                          take_colour(obj, f.key, w.*m);
                          return true;
                        },
                        [&](bool W::*m) {
                          if (v && v->is_bool()) w.*m = v->as_bool();
                          return true;
                        },
                        [&](std::optional<Rgb8> W::*m) {
                          // Unlike take_colour, a text that doesn't parse is stored as none rather
                          // than skipped.
                          if (v && v->is_string()) w.*m = engine::color_from_hex_text(v->as_string());
                          return true;
                        },
                    },
                    f.member);
}

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const LightingField> lighting_fields() { return kFields; }

std::optional<WorldSettings> world_settings_from_json(const json::Value& result) {
  if (!result.is_object()) return std::nullopt;
  WorldSettings w;
  const json::Value* wind = result.find("wind");
  for (const LightingField& f : kFields) {
    if (f.wind) {
      // The result is dropped, so wind is optional member by member: {"speed": 3} sets the speed
      // and leaves the direction at 0.
      if (wind && wind->is_object()) read_field(f, *wind, w);
    } else if (!read_field(f, result, w) && f.required) {
      // An answer without "fog" ends here, while one without "bloom" goes on with the default
      // 0.05.
      return std::nullopt;
    }
  }
  return w;
}

}  // namespace hv::editor
