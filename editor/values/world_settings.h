#pragma once
// The editor's copy of the world's lighting: the values the world inspector
// edits and the ones last known in the world, read from a `lighting` answer.

#include <optional>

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

// The `lighting` answer's result; none when a member that has no default
// (sun_direction, sun_intensity, ambient, fog, exposure, gi) is missing or
// of the wrong kind, so that no half-read state is shown.
std::optional<WorldSettings> world_settings_from_json(const json::Value& result);

}  // namespace hv::editor
