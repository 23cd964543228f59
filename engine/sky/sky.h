#pragma once
// Layer 2 of the engine, the sky system: the sky clock, the weather, the
// lighting and the scene's lighting and sky blocks.
//
// The sky of a running game: time of day, calendar day and latitude, the
// weather in force and the blend toward another, cloud drift, the events of
// the tick, and the lighting overrides it lays over what it computes. It is
// off until a scene's sky block, a time, a weather or the sky command turns
// it on; while off, the lighting is whatever the scene and the lighting
// command set. Simulation thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/events/event_log.h"
#include "engine/sky/environment.h"
#include "engine/sky/lighting_desc.h"
#include "engine/sky/sky_light.h"
#include "engine/sky/weather.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

struct Sky {
  std::string weather = "clear";  // the weather in force
  // What happened since the world tick last collected them (it moves them
  // into the tick's sky event list).
  std::vector<SkyEvent> events;
  std::optional<std::string> target;  // the weather being blended to
  WeatherValues from;                 // the values when the blend started
  float elapsed = 0;                  // seconds into the blend
  float seconds = 0;                  // the blend's length
  LightingDesc lighting;              // overrides laid over the computed lighting
  std::map<std::string, WeatherDef, std::less<>> defs;  // the project's weathers
  WeatherValues values;               // the weather numbers in force
  Vec2 cloud_offset;
  std::optional<SkyLight> light;      // the last result of the light model
  float hour = 12;                    // 0 up to 24
  float day_minutes = 24;             // real minutes per game day
  float latitude = 45;
  uint32_t day_of_year = 80;          // 1 to 365
  bool paused = false;                // the clock stands still; blends and clouds go on
  float exposure = 1;                 // smoothed automatic exposure
  bool enabled = false;               // the sky drives the lighting
  bool exposure_ready = false;        // `exposure` holds a value to smooth from

  // The weather of that name; "clear" is the built-in clear weather unless
  // a definition has that name. Otherwise "no weather "<name>"; weather:
  // clear, <defined names>".
  Result<WeatherValues> find_weather(std::string_view name) const;
  // Jumps (seconds 0 or less) or starts blending to a weather, and turns the
  // sky on. A failure ("seconds must be a number", an unknown weather)
  // changes nothing.
  Status set_weather(std::string_view name, float seconds);
  // Once per tick: empties the events, then with a positive finite step and
  // the sky on moves the clock (unless paused), the blend and the clouds.
  void advance(float dt);
  // Every key the description sets replaces the stored override.
  void merge_lighting(const LightingDesc& desc);
  // Recomputes the sky-driven part of the environment and lays the stored
  // overrides over it; nothing while the sky is off. Runs after advance,
  // on paused ticks too, and with dt 0 when a scene with a sky block loads.
  void update(float dt, Environment& env);

  // The emitter of the weather being blended to when it names one, else
  // that of the weather in force; and clamp(rain + snow, 0, 1).
  std::optional<std::string> weather_emitter() const;
  float precipitation() const;
};

// A three-float vector as a JSON array, each component rounded to three
// decimals in single precision; a component that is not finite is null.
json::Value vec3_json(Vec3 v);

}  // namespace hv::engine
