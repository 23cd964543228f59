#pragma once
// Whether a sound description is acceptable, with every default filled in,
// and the message of the first rule it breaks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/synth/synth_desc.h"
#include "platform/core/result.h"

namespace hv::audio {

inline constexpr std::size_t kMaxSynthLayers = 512;
inline constexpr float kMaxSynthSeconds = 30;
inline constexpr float kMaxLayerSecondsTotal = 480;

struct ValidLayer {
  float freq = 440;
  float freq_end = 440;
  float duration = 0;
  float delay = 0;
  float attack = 0.005f;
  float decay = 0;
  float sustain = 1;
  float release = 0.02f;
  float vibrato_hz = 0;
  float vibrato_depth = 0.3f;
  float volume = 1;
  Wave wave = Wave::Sine;
  bool operator==(const ValidLayer&) const = default;
};

struct ValidSynth {
  float duration = 0;
  float volume = 1;
  std::vector<ValidLayer> layers;  // 1 to 512
  bool operator==(const ValidSynth&) const = default;
};

// The rules in order; the first broken one is the message.
Result<ValidSynth> validate_synth(const SynthDesc& desc);

// One layer against the ranges, its duration defaulting to `default_duration`;
// with a position the message reads "layer <i>: <message>".
Result<ValidLayer> check_layer(const Layer& layer, float default_duration, std::optional<std::size_t> position);

// The generators' reader: text to a description that also passes
// validate_synth. A reading failure is "invalid synth JSON: <reader's
// message>"; a validation failure its own message.
Result<SynthDesc> parse_synth_desc(std::string_view text);

}  // namespace hv::audio
