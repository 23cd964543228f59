#pragma once
// The editor's copy of the world's lighting: the values the world inspector
// edits and the ones last known in the world, read from a `lighting` answer,
// and the table of its fields (key, member, type, range, speed, label,
// section) that the reader, the diff and the world tab's rows go by.

#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>

#include "editor/values/tidy_json.h"
#include "json/value/value.h"

namespace hv::editor {

struct WorldSettings {
  std::optional<Rgb8> fog_color;  // none: the sky's horizon colour
  Vec3f sun_direction{};
  float sun_intensity = 0;
  float ambient = 0;
  float fog = 0;
  float fog_height = 0;
  float fog_falloff = 0;
  float fog_sun = 0;
  float wind_direction = 0;  // degrees clockwise from north (-z)
  float wind_speed = 0;
  float exposure = 0;
  float bloom = 0.05f;
  float gi = 0;
  float shadow_distance = 60;
  float light_shadows = 8;  // a count
  float light_shadow_size = 512;
  float lod_pixels = 1;
  bool shadows = true;
  Rgb8 sun_color{255, 244, 229};
  Rgb8 sky_top{92, 140, 214};
  Rgb8 sky_horizon{200, 214, 230};
  Rgb8 ground{110, 100, 88};
  bool operator==(const WorldSettings&) const = default;
};

// The world tab's sections, in their order.
enum class LightingSection : uint8_t { Sun, Sky, Fog, Wind, Image, Shadows, Detail };

// The member a field edits, whose type says how: a number, three numbers,
// a colour, a switch, or a colour the world may leave to the sky.
using LightingMember = std::variant<float WorldSettings::*, Vec3f WorldSettings::*, Rgb8 WorldSettings::*,
                                    bool WorldSettings::*, std::optional<Rgb8> WorldSettings::*>;

struct LightingField {
  std::string_view key;  // in the `lighting` JSON; inside "wind" for a wind field
  std::string_view label;
  std::string_view name;  // the widget's accessible name
  LightingSection section = LightingSection::Sun;
  LightingMember member;
  float speed = 0;
  std::optional<std::pair<float, float>> range;
  std::string_view tooltip;
  bool required = false;  // an answer without it shows nothing
  bool wind = false;      // a member of "wind", which goes out whole
  // A count held in a float: edited as a number and rounded, sent as a
  // whole number held to `whole`.
  std::optional<std::pair<int64_t, int64_t>> whole;
  bool not_negative = false;  // sent as at least 0
};

// The lighting fields, in the world tab's order.
std::span<const LightingField> lighting_fields();

// The `lighting` answer's result; none when a member that has no default
// (sun_direction, sun_intensity, ambient, fog, exposure, gi) is missing or
// of the wrong kind, so that no half-read state is shown.
std::optional<WorldSettings> world_settings_from_json(const json::Value& result);

}  // namespace hv::editor
