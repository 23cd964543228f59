#pragma once
// A weather: twelve numbers the sky blends between, and the particle
// emitter that shows its rain or snow. One file per weather,
// weather/<name>.json; the built-in "clear" is all defaults unless a file
// of that name replaces it.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// Clear weather: no clouds, no precipitation, neutral fog.
struct WeatherValues {
  float cloud_coverage = 0;  // 0 to 1
  float cloud_density = 0;   // 0 to 1
  float fog = 0;             // density added to the scene's
  std::array<float, 3> fog_tint{1, 1, 1};
  float wind_direction = 0;  // degrees clockwise from north
  float wind_speed = 0;      // metres per second
  float rain = 0;
  float snow = 0;
  float wetness = 0;
  float sun_dim = 0;
  bool operator==(const WeatherValues&) const = default;
};

struct WeatherDef {
  WeatherValues values;
  std::optional<std::string> emitter;  // checked against the emitters by the loader
  bool operator==(const WeatherDef&) const = default;
};

// The twelve numbers as a JSON object, fog_tint a list of three; numbers
// that are not finite are null.
json::Value weather_values_json(const WeatherValues& values);

// from + (to - from) x f for each of the twelve numbers.
WeatherValues blend_weather(const WeatherValues& from, const WeatherValues& to, float f);

// Reads one weather file: its shape ("<path>: <reader message> at line L
// column C"), then the ranges in order ("<path>: rain must be 0 to 1, not
// 1.5"). The emitter's name is the loader's to check.
Result<WeatherDef> read_weather_defs(std::string_view path, std::string_view text);

}  // namespace hv::engine
