/*
 * Moves the sky's clock, weather blend and cloud drift on by one step at a time. set_weather
 * either puts a weather in force at once or records a blend, which advance then carries on until
 * the target becomes the weather in force. Both report through `events`, which advance empties
 * first, so events must be collected before the next advance.
 */
#include "engine/sky/sky.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/math/rotation.h"
#include "platform/text/quote.h"

namespace hv::engine {
namespace {

// The whole hour of `hour`: negative or not a number gives 0, beyond the
// range the largest value.
uint32_t whole_hour(float hour) {
  const float h = std::floor(hour);
  // Negated so that NaN returns here too; casting it to an integer would be undefined.
  if (!(h > 0)) return 0;
  // This is 2^32, one past the largest uint32_t, which a float cannot hold exactly.
  if (h >= 4294967296.0f) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(h);
}

}  // namespace

Result<WeatherValues> Sky::find_weather(std::string_view name) const {
  if (auto it = defs.find(name); it != defs.end()) return it->second.values;
  if (name == "clear") return WeatherValues{};
  // Left out when a definition has that name, or the loop would list it twice.
  std::string names = defs.contains("clear") ? "" : "clear";
  for (const auto& [defined, def] : defs) {
    if (!names.empty()) names += ", ";
    names += defined;
  }
  return fail("no weather " + quote(name) + "; weather: " + names);
}

Status Sky::set_weather(std::string_view name, float blend_seconds) {
  if (!std::isfinite(blend_seconds)) return fail("seconds must be a number");
  Result<WeatherValues> found = find_weather(name);
  if (!found) return std::unexpected(found.error());
  enabled = true;
  if (blend_seconds <= 0) {
    values = *found;
    weather = std::string(name);
    // Drops a running blend, which advance would otherwise carry on over the new values.
    target.reset();
    events.push_back(SkyEvent{std::nullopt, weather});
    return {};
  }
  // A blend that interrupts another starts from wherever that one got to.
  target = std::string(name);
  from = values;
  elapsed = 0;
  seconds = blend_seconds;
  return {};
}

void Sky::advance(float dt) {
  // Comes before the early return, so a sky that is off does not report old events again.
  events.clear();
  if (!(dt > 0 && std::isfinite(dt)) || !enabled) return;
  if (!paused) {
    const uint32_t before = whole_hour(hour);
    // With day_minutes 24, a dt of 1 second adds 24 / 1440 = 1/60 hour, one game minute.
    hour += dt * 24.0f / (day_minutes * 60.0f);
    if (hour >= 24) {
      // Keeps the part past midnight, even after several days: 49.5 becomes 1.5.
      hour -= 24.0f * std::floor(hour / 24.0f);
      day_of_year = day_of_year % 365 + 1;  // one day per tick, however many passed
    }
    // Only the hour arrived at is reported: a tick from 3.9 to 6.1 gives one event, for 6.
    if (const uint32_t after = whole_hour(hour); after != before) events.push_back(SkyEvent{after, ""});
  }
  if (target) {
    elapsed += dt;
    const float f = seconds > 0 ? std::clamp(elapsed / seconds, 0.0f, 1.0f) : 1.0f;
    // Looked up every tick: a weather no longer defined blends to clear.
    const auto def = defs.find(*target);
    const WeatherValues to = def == defs.end() ? WeatherValues{} : def->second.values;
    if (f >= 1) {
      values = to;
      weather = *target;
      target.reset();
      events.push_back(SkyEvent{std::nullopt, weather});
    } else {
      values = blend_weather(from, to, f);
    }
  }
  // Degrees to radians. Direction 0 drifts the clouds toward -y, 90 toward +x.
  const float a = values.wind_direction * 0.017453292f;
  const float drift = values.wind_speed * 0.002f * dt;
  cloud_offset.x += std::sin(a) * drift;
  cloud_offset.y += -std::cos(a) * drift;
}

void Sky::merge_lighting(const LightingDesc& desc) { engine::merge_lighting(lighting, desc); }

std::optional<std::string> Sky::weather_emitter() const {
  if (target) {
    if (auto it = defs.find(*target); it != defs.end() && it->second.emitter) return it->second.emitter;
  }
  if (auto it = defs.find(weather); it != defs.end()) return it->second.emitter;
  return std::nullopt;
}

float Sky::precipitation() const { return std::clamp(values.rain + values.snow, 0.0f, 1.0f); }

json::Value vec3_json(Vec3 v) {
  auto component = [](float c) { return std::isfinite(c) ? json::Value(round3(c)) : json::Value(); };
  return json::Value::array({component(v.x), component(v.y), component(v.z)});
}

}  // namespace hv::engine
