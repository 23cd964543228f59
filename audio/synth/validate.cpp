#include "audio/synth/validate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "json/text/numbers.h"

namespace hv::audio {
namespace {

std::string num(float v) { return json::format_plain(v); }

// Refused when not a number, infinite, or outside [low, high]; -0 passes a
// low end of 0.
Status check_range(std::string_view key, float value, float low, float high) {
  if (std::isfinite(value) && value >= low && value <= high) return {};
  return fail("`" + std::string(key) + "` must be between " + num(low) + " and " + num(high) + ", got " + num(value));
}

Result<ValidLayer> check(const Layer& l, float default_duration) {
  ValidLayer v;
  float pitch = 440;
  if (!l.wave) {
    if (!l.freq) return fail("missing `freq`");
    v.wave = Wave::Sine;
  } else {
    v.wave = *l.wave;
    if (!l.freq && v.wave != Wave::Noise) return fail("missing `freq`");
  }
  if (l.freq) {
    if (Status s = check_range("freq", *l.freq, 20, 20000); !s) return std::unexpected(s.error());
    pitch = *l.freq;
  }
  v.freq = pitch;
  v.freq_end = pitch;
  if (l.freq_end) {
    if (Status s = check_range("freq_end", *l.freq_end, 20, 20000); !s) return std::unexpected(s.error());
    v.freq_end = *l.freq_end;
  }
  v.duration = l.duration.value_or(default_duration);
  if (Status s = check_range("duration", v.duration, FLT_MIN, kMaxSynthSeconds); !s) return std::unexpected(s.error());
  struct Field {
    const char* key;
    const std::optional<float>& given;
    float fallback;
    float high;
    float ValidLayer::*out;
  };
  const Field fields[] = {
      {"delay", l.delay, 0.0f, 30, &ValidLayer::delay},
      {"attack", l.attack, 0.005f, 30, &ValidLayer::attack},
      {"decay", l.decay, 0.0f, 30, &ValidLayer::decay},
      {"sustain", l.sustain, 1.0f, 1, &ValidLayer::sustain},
      {"release", l.release, 0.02f, 30, &ValidLayer::release},
      {"vibrato_hz", l.vibrato_hz, 0.0f, 40, &ValidLayer::vibrato_hz},
      {"vibrato_depth", l.vibrato_depth, 0.3f, 24, &ValidLayer::vibrato_depth},
      {"volume", l.volume, 1.0f, 4, &ValidLayer::volume},
  };
  for (const Field& f : fields) {
    float value = f.given.value_or(f.fallback);
    if (Status s = check_range(f.key, value, 0, f.high); !s) return std::unexpected(s.error());
    v.*f.out = value;
  }
  return v;
}

bool has_top_level_layer_key(const SynthDesc& d) {
  return d.wave || d.freq || d.freq_end || d.delay || d.attack || d.decay || d.sustain || d.release ||
         d.vibrato_hz || d.vibrato_depth;
}

}  // namespace

Result<ValidLayer> check_layer(const Layer& layer, float default_duration, std::optional<std::size_t> position) {
  Result<ValidLayer> v = check(layer, default_duration);
  if (!v && position) return fail("layer " + std::to_string(*position) + ": " + v.error().message);
  return v;
}

Result<ValidSynth> validate_synth(const SynthDesc& d) {
  if (!d.duration) return fail("missing `duration`");
  const float duration = *d.duration;
  if (!(std::isfinite(duration) && duration > 0)) return fail("`duration` must be above 0, got " + num(duration));
  if (duration > kMaxSynthSeconds) return fail("`duration` must be at most 30 seconds, got " + num(duration));
  const float volume = d.volume.value_or(1.0f);
  if (Status s = check_range("volume", volume, 0, 4); !s) return std::unexpected(s.error());

  ValidSynth out{duration, volume, {}};
  if (!d.layers) {
    Layer one{d.wave,       d.freq,    d.freq_end,   std::nullopt, d.delay,         d.attack,
              d.decay,      d.sustain, d.release,    d.vibrato_hz, d.vibrato_depth, std::nullopt};
    Result<ValidLayer> v = check_layer(one, duration, std::nullopt);
    if (!v) return std::unexpected(v.error());
    out.layers.push_back(*v);
    return out;
  }
  if (has_top_level_layer_key(d)) return fail("use either `layers` or the top-level `wave`/`freq` fields, not both");
  const std::vector<Layer>& layers = *d.layers;
  if (layers.empty()) return fail("`layers` is empty");
  if (layers.size() > kMaxSynthLayers) {
    return fail("`layers` has " + std::to_string(layers.size()) + " entries; the limit is 512");
  }
  out.layers.reserve(layers.size());
  for (std::size_t i = 0; i < layers.size(); ++i) {
    Result<ValidLayer> v = check_layer(layers[i], duration, i);
    if (!v) return std::unexpected(v.error());
    out.layers.push_back(*v);
  }
  float total = 0;
  for (const ValidLayer& l : out.layers) total += std::max(0.0f, std::min(l.duration, duration - l.delay));
  if (total > kMaxLayerSecondsTotal) {
    return fail("the layers add up to " + std::to_string(std::llround(total)) + " seconds; the limit is 480");
  }
  return out;
}

Result<SynthDesc> parse_synth_desc(std::string_view text) {
  Result<SynthDesc> desc = SynthDesc::from_text(text);
  if (!desc) return fail("invalid synth JSON: " + desc.error().message);
  if (Result<ValidSynth> v = validate_synth(*desc); !v) return std::unexpected(v.error());
  return desc;
}

}  // namespace hv::audio
