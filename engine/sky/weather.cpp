/*
 * Reads, blends and writes out weathers. A file's text is parsed into a flat WeatherText,
 * range-checked, and only then regrouped as a WeatherDef, so a definition returned from here has
 * passed the checks. Each function lists the members by hand, so a new number has to be added to
 * the text struct, its form, the JSON writer, the blend and the reader.
 */
#include "engine/sky/weather.h"

#include <cmath>

#include "engine/math/scalar.h"
#include "json/read/read.h"
#include "json/text/numbers.h"

namespace hv::engine {
namespace {

// The file as written: the numbers in the order of WeatherValues, then the emitter.
struct WeatherText {
  float cloud_coverage = 0;
  float cloud_density = 0;
  float fog = 0;
  std::array<float, 3> fog_tint{1, 1, 1};
  float wind_direction = 0;
  float wind_speed = 0;
  float rain = 0;
  float snow = 0;
  float wetness = 0;
  float sun_dim = 0;
  std::optional<std::string> emitter;
};

json::Form<WeatherText> weather_form() {
  using W = WeatherText;
  static const auto form = json::record<W>("WeatherDef", {
      {"cloud_coverage", &W::cloud_coverage},
      {"cloud_density", &W::cloud_density},
      {"fog", &W::fog},
      {"fog_tint", &W::fog_tint},
      {"wind_direction", &W::wind_direction},
      {"wind_speed", &W::wind_speed},
      {"rain", &W::rain},
      {"snow", &W::snow},
      {"wetness", &W::wetness},
      {"sun_dim", &W::sun_dim},
      {"emitter", &W::emitter},
  });
  return form;
}

// JSON has no way to write NaN or infinity.
json::Value number(float v) { return std::isfinite(v) ? json::Value(v) : json::Value(); }

}  // namespace

json::Value weather_values_json(const WeatherValues& w) {
  json::Value v = json::Value::object();
  v.set("cloud_coverage", number(w.cloud_coverage));
  v.set("cloud_density", number(w.cloud_density));
  v.set("fog", number(w.fog));
  v.set("fog_tint", json::Value::array({number(w.fog_tint[0]), number(w.fog_tint[1]), number(w.fog_tint[2])}));
  v.set("wind_direction", number(w.wind_direction));
  v.set("wind_speed", number(w.wind_speed));
  v.set("rain", number(w.rain));
  v.set("snow", number(w.snow));
  v.set("wetness", number(w.wetness));
  v.set("sun_dim", number(w.sun_dim));
  return v;
}

WeatherValues blend_weather(const WeatherValues& a, const WeatherValues& b, float f) {
  // `out` starts as clear weather, so a member left out below would stay at its default whatever
  // `a` and `b` hold.
  WeatherValues out;
  out.cloud_coverage = mix(a.cloud_coverage, b.cloud_coverage, f);
  out.cloud_density = mix(a.cloud_density, b.cloud_density, f);
  out.fog = mix(a.fog, b.fog, f);
  for (int i = 0; i < 3; ++i) out.fog_tint[i] = mix(a.fog_tint[i], b.fog_tint[i], f);
  out.wind_direction = mix(a.wind_direction, b.wind_direction, f);
  out.wind_speed = mix(a.wind_speed, b.wind_speed, f);
  out.rain = mix(a.rain, b.rain, f);
  out.snow = mix(a.snow, b.snow, f);
  out.wetness = mix(a.wetness, b.wetness, f);
  out.sun_dim = mix(a.sun_dim, b.sun_dim, f);
  return out;
}

Result<WeatherDef> read_weather_defs(std::string_view path, std::string_view text) {
  // Puts the path in front of every message, the parser's and the range checks' alike.
  auto failed = [&](const std::string& message) { return fail(std::string(path) + ": " + message); };
  Result<WeatherText> read = json::read_text<WeatherText>(text, weather_form());
  if (!read) return failed(read.error().message);
  const WeatherText& w = *read;

  // The order here decides which fault is reported when several shares are out of range: with
  // cloud_density 2 and rain 1.5, only cloud_density is named.
  const std::pair<const char*, float> shares[] = {{"cloud_coverage", w.cloud_coverage}, {"cloud_density", w.cloud_density},
                                                  {"rain", w.rain},       {"snow", w.snow},
                                                  {"wetness", w.wetness}, {"sun_dim", w.sun_dim}};
  for (const auto& [key, value] : shares) {
    // Negated so that NaN is refused as well.
    if (!(value >= 0 && value <= 1)) return failed(std::string(key) + " must be 0 to 1, not " + json::format_plain(value));
  }
  // With no upper limit to stop it, infinity needs the isfinite test.
  if (!(std::isfinite(w.fog) && w.fog >= 0)) return failed("fog must be 0 or more, not " + json::format_plain(w.fog));
  if (!(std::isfinite(w.wind_speed) && w.wind_speed >= 0)) {
    return failed("wind_speed must be 0 or more, not " + json::format_plain(w.wind_speed));
  }
  // Any finite angle passes and is kept as written, so 370 is not wrapped to 10.
  if (!std::isfinite(w.wind_direction)) return failed("wind_direction must be a number");
  // Channels may go above 1, so a tint can brighten as well as darken.
  for (float channel : w.fog_tint) {
    if (!(channel >= 0 && channel <= 4)) return failed("fog_tint channels must be 0 to 4");
  }

  WeatherDef def;
  // Filled by position: the order must match the members of WeatherValues, since two floats
  // swapped here would still compile.
  def.values = {w.cloud_coverage, w.cloud_density, w.fog,  w.fog_tint, w.wind_direction,
                w.wind_speed,     w.rain,          w.snow, w.wetness,  w.sun_dim};
  def.emitter = w.emitter;
  return def;
}

}  // namespace hv::engine
