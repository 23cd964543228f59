/*
 * Handles two commands that act on the engine's live sky and particle state and answer with a
 * report of it. The sky command rejects unknown fields first, then applies time, pause and weather
 * one after another, and finally hands the same Sky to sky_report, so the reply shows the state
 * after the changes. The particles command likewise fires its optional one-shot before it reads
 * the status. Without any setting, both are plain queries.
 */
#include "engine/commands/sky_particles_commands.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/commands/arg_helpers.h"
#include "engine/core/engine.h"
#include "engine/math/rotation.h"
#include "json/text/numbers.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// JSON has no literal for infinity or NaN, so a float that is not finite becomes a default
// json::Value instead of a number.
json::Value plain(float v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

json::Value sky_report(const Sky& sky) {
  const SunMoon sm = sun_and_moon(sky.hour, sky.latitude, sky.day_of_year);
  json::Value known = json::Value::array();
  for (const auto& [name, def] : sky.defs) known.push_back(json::Value(name));

  json::Value weather = json::Value::object();
  weather.set("name", sky.weather);
  // Without a target or with a zero length there is no blend under way, so progress is 1 and the
  // division is skipped. Otherwise 3 elapsed seconds of 12 give 0.25, and the clamp holds a blend
  // that has run over at 1.
  const float progress = sky.target && sky.seconds > 0 ? std::clamp(sky.elapsed / sky.seconds, 0.0f, 1.0f) : 1.0f;
  weather.set("progress", rounded(progress));
  weather.set("target", sky.target.value_or(sky.weather));
  weather.set("values", weather_values_json(sky.values));

  json::Value out = json::Value::object();
  out.set("day_minutes", plain(sky.day_minutes));
  out.set("day_of_year", sky.day_of_year);
  out.set("enabled", sky.enabled);
  out.set("exposure", rounded(sky.exposure));
  // The y of the sun's direction is the sine of its elevation, as sun_elevation below uses it, so
  // night starts when the sun is about 6 degrees under the horizon.
  out.set("is_night", sm.sun.y < -0.105f);
  out.set("known_weather", std::move(known));
  out.set("latitude", plain(sky.latitude));
  out.set("moon_direction", vec3_json(sm.moon));
  out.set("moon_phase", rounded(sm.moon_lit));
  out.set("paused", sky.paused);
  out.set("sun_direction", vec3_json(sm.sun));
  out.set("sun_elevation", rounded(std::asin(sm.sun.y) * kRadToDeg));
  out.set("sun_intensity", rounded(sky.enabled ? sky_light(sm, sky.values).light_intensity : 0.0f));
  out.set("time", rounded(sky.hour));
  out.set("weather", std::move(weather));
  return out;
}

}  // namespace

Result<json::Value> run_sky_command(Engine& engine, const json::Value& args) {
  Sky& sky = engine.sky;
  // Field names are checked before anything is written, so a misspelt field changes nothing.
  // Arguments that are not an object skip this and all lookups below, which leaves only the
  // report.
  if (args.is_object()) {
    for (const json::Member& m : args.members()) {
      const std::string_view key = m.name();
      if (key != "cmd" && key != "time" && key != "weather" && key != "seconds" && key != "paused") {
        return fail("unknown field " + quote(key) + "; fields: time, weather, seconds, paused");
      }
    }
  }
  const json::Value* time = args.is_object() ? args.find("time") : nullptr;
  const json::Value* paused = args.is_object() ? args.find("paused") : nullptr;
  const json::Value* weather = args.is_object() ? args.find("weather") : nullptr;
  if (time) {
    if (!time->is_number()) return fail("time must be a number of hours");
    const auto hours = static_cast<float>(time->as_double());
    if (!(std::isfinite(hours) && hours >= 0 && hours <= 24)) {
      return fail("time must be 0 to 24 hours, not " + json::format_plain(hours));
    }
    // Both ends of the range are accepted, but 24 is stored as 0 so that midnight has one form: 24
    // becomes 0, 23.5 stays as it is. Setting the time also switches the sky on.
    sky.hour = hours == 24 ? 0.0f : hours;
    sky.enabled = true;
  }
  if (paused) {
    if (!paused->is_bool()) return fail("paused must be true or false");
    sky.paused = paused->as_bool();
    sky.enabled = true;
  }
  if (weather) {
    if (!weather->is_string()) return fail("weather must be a name");
    // The blend length is read only together with weather and is 0 when left out. Its type is
    // checked before set_weather runs.
    float seconds = 0;
    if (const json::Value* s = args.find("seconds")) {
      if (!s->is_number()) return fail("seconds must be a number");
      seconds = static_cast<float>(s->as_double());
    }
    if (Status s = sky.set_weather(weather->as_string(), seconds); !s) return std::unexpected(s.error());
  }
  return sky_report(sky);
}

Result<json::Value> run_particles_command(Engine& engine, const json::Value& args) {
  if (const json::Value* emit = args.is_object() ? args.find("emit") : nullptr) {
    if (!emit->is_string()) return fail("emit must be an emitter name");
    // A malformed point returns here, before emit_at, so nothing is fired.
    Result<std::optional<Vec3>> at = optional_vec3_arg(args, "at");
    if (!at) return std::unexpected(at.error());
    if (Status s = engine.particles.emit_at(emit->as_string(), at->value_or(Vec3{})); !s) {
      return std::unexpected(s.error());
    }
  }
  return particles_status_json(engine.particles);
}

}  // namespace hv::engine
