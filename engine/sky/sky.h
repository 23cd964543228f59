#pragma once
// Layer 2 of the engine, the sky system: the sky clock, the weather, the
// lighting and the scene's lighting and sky blocks.
//
// The clock of the sky: time of day, day length, place and season, and the
// weather it shows. A fresh sky is inactive: it drives the lighting only
// once a scene's sky block was applied to it.

#include <map>
#include <optional>
#include <string>

#include "engine/sky/lighting_desc.h"
#include "engine/sky/weather.h"

namespace hv::engine {

struct Sky {
  float time = 12;          // hours
  float day_minutes = 24;   // real minutes per day
  float latitude = 45;      // degrees
  float day_of_year = 80;
  bool paused = false;
  bool active = false;             // drives the environment
  std::string weather = "clear";   // the current weather's name
  WeatherValues weather_values;    // the current weather
  std::map<std::string, WeatherValues> weathers;  // definitions the game loaded, by name
  std::optional<LightingDesc> base_lighting;       // the scene's lighting block

  // The named weather's values; "clear" is the built-in clear weather when
  // no definition has that name. Otherwise "no weather "<name>"; weather:
  // <names>".
  Result<WeatherValues> find_weather(std::string_view name) const;
};

}  // namespace hv::engine
