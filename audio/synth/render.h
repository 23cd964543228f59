#pragma once
// Synthesized sound: a validated description turned into samples at
// 44,100 Hz. The same description always gives the same samples, noise
// included.

#include <cstdint>
#include <vector>

#include "audio/synth/validate.h"

namespace hv::audio {

inline constexpr uint32_t kSynthRate = 44100;

// The mono mix: every layer with its glide, vibrato and envelope, then the
// description's volume, clipped to -1..1.
std::vector<float> render_samples(const ValidSynth& synth);

// The envelope of a layer `x` seconds after its start.
float envelope(const ValidLayer& layer, float x);

}  // namespace hv::audio
