#pragma once
// A scene's `lighting` block as written: every member optional, nothing
// checked but its JSON form. The environment checks ranges when it applies
// the block; a member left out keeps the environment's value.
//
//   Result<LightingDesc> d = json::read<LightingDesc>(value);     // from a value
//   Result<LightingDesc> d = json::read_text<LightingDesc>(text); // from text

#include <array>
#include <cstdint>
#include <optional>

#include "engine/desc/wind_desc.h"
#include "engine/math/color.h"
#include "json/read/form.h"

namespace hv::engine {

struct LightingDesc {
  std::optional<std::array<float, 3>> sun_direction;  // toward the sun, any length
  std::optional<Color> sun_color;
  std::optional<float> sun_intensity;
  std::optional<Color> sky_top;
  std::optional<Color> sky_horizon;
  std::optional<Color> ground;
  std::optional<float> ambient;
  std::optional<float> fog;
  std::optional<float> fog_height;
  std::optional<float> fog_falloff;
  std::optional<Color> fog_color;
  std::optional<float> fog_sun;
  std::optional<WindDesc> wind;
  std::optional<float> exposure;
  std::optional<float> bloom;
  std::optional<bool> shadows;
  std::optional<float> shadow_distance;
  std::optional<uint32_t> light_shadows;
  std::optional<uint32_t> light_shadow_size;
  std::optional<float> lod_pixels;
  std::optional<float> gi;
  bool operator==(const LightingDesc&) const = default;
};

// The 21 keys in this order, or an array of their values; null leaves a
// member absent.
json::Form<LightingDesc> json_form(json::Tag<LightingDesc>);

// Copies every member the patch sets onto the stored description; members
// the patch leaves out keep their stored values.
void merge_lighting(LightingDesc& stored, const LightingDesc& patch);

}  // namespace hv::engine
