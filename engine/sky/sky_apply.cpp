/*
 * Builds a scene's sky in two stages: a reset that keeps only the weather definitions and any
 * lighting that passes a trial, then the scene's block, checked in full before anything is stored.
 * The update comes last because it does nothing on a sky that is not enabled, and a successful
 * block is what enables it.
 */
#include "engine/sky/sky_apply.h"

#include <cmath>
#include <string>

#include "engine/sky/apply_lighting.h"
#include "json/text/numbers.h"

namespace hv::engine {

Sky fresh_sky(const Sky& previous, const std::optional<LightingDesc>& lighting) {
  Sky sky;
  sky.defs = previous.defs;
  // A block the environment refuses would be refused again on every tick
  // and hold the sky's lighting still; the scene's load reports it once.
  Environment probe;
  if (lighting && apply_json(probe, *lighting)) sky.lighting = *lighting;
  return sky;
}

Status apply_sky_block(Sky& sky, const SkyDesc& b) {
  const Sky defaults;
  float time = b.time.value_or(defaults.hour);
  // The negated test also refuses NaN, which fails every comparison.
  if (!(std::isfinite(time) && time >= 0 && time <= 24)) {
    return fail("time must be 0 to 24 hours, not " + json::format_plain(time));
  }
  // 24 is the same midnight as 0, so a block's hour is stored below 24.
  if (time == 24) time = 0;
  const float day_minutes = b.day_minutes.value_or(defaults.day_minutes);
  if (!(std::isfinite(day_minutes) && day_minutes > 0)) {
    return fail("day_minutes must be more than 0, not " + json::format_plain(day_minutes));
  }
  const float latitude = b.latitude.value_or(defaults.latitude);
  // A range closed at both ends refuses infinities and NaN without an isfinite test.
  if (!(latitude >= -90 && latitude <= 90)) {
    return fail("latitude must be -90 to 90, not " + json::format_plain(latitude));
  }
  const uint32_t day = b.day_of_year.value_or(defaults.day_of_year);
  if (day < 1 || day > 365) return fail("day_of_year must be 1 to 365, not " + std::to_string(day));
  const std::string weather = b.weather.value_or("clear");
  // The last step that can fail comes before the first write to `sky`.
  Result<WeatherValues> values = sky.find_weather(weather);
  if (!values) return std::unexpected(values.error());

  sky.hour = time;
  sky.day_minutes = day_minutes;
  sky.latitude = latitude;
  sky.day_of_year = day;
  sky.paused = b.paused.value_or(false);
  sky.weather = weather;
  sky.values = *values;
  sky.enabled = true;
  return {};
}

Status apply_scene_sky(Sky& sky, Environment& environment, const std::optional<LightingDesc>& lighting,
                       const std::optional<SkyDesc>& block) {
  sky = fresh_sky(sky, lighting);
  if (!block) return {};
  if (Status s = apply_sky_block(sky, *block); !s) return s;
  // Zero seconds still computes the light and colours in full.
  sky.update(0, environment);
  return {};
}

}  // namespace hv::engine
