/*
 * Copies the engine's current state into JSON without changing it; the full report builds its bus
 * section with `bus_levels_json`.
 */
#include "audio/engine/report.h"

#include <cmath>

namespace hv::audio {

json::Value bus_levels_json(const AudioEngine& audio, std::span<const Bus> buses) {
  // JSON has no way to write NaN or infinity, so they become null.
  auto number = [](float v) { return std::isfinite(v) ? json::Value(v) : json::Value(); };
  json::Value out = json::Value::object();
  for (Bus b : buses) {
    json::Value level = json::Value::object();
    level.set("duck", number(audio.duck_level(b)));
    level.set("volume", number(audio.bus_volume(b)));
    out.set(bus_name(b), std::move(level));
  }
  return out;
}

json::Value sounds_report(const AudioEngine& audio) {
  json::Value out = json::Value::object();
  out.set("buses", bus_levels_json(audio, kAllBuses));
  out.set("output", audio.status);
  out.set("playing", audio.has_mixer());
  // Counts voices that are fading out, and ended ones until the next `update` removes them.
  out.set("voices", static_cast<uint64_t>(audio.playing.size()));
  json::Value names = json::Value::array();
  for (const std::string& n : audio.sound_names()) names.push_back(n);
  out.set("sounds", std::move(names));
  std::optional<std::string> zone = audio.reverb_zone_name();
  // Null is written explicitly, so the key is present outside a zone too.
  out.set("reverb_zone", zone ? json::Value(*zone) : json::Value());
  return out;
}

}  // namespace hv::audio
