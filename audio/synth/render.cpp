/*
 * Mixes a validated description down to one buffer of mono floats. render_samples() sizes the
 * buffer from the overall duration, render_layer() adds each layer to it in turn, and the overall
 * volume and clipping come last, so the sum may pass 1 in between. A layer is an oscillator whose
 * phase is counted in cycles, shaped by envelope().
 */
#include "audio/synth/render.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hv::audio {
namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// Seconds to samples, halves away from zero.
std::size_t samples(float seconds) { return static_cast<std::size_t>(std::round(seconds * static_cast<float>(kSynthRate))); }

float level_before_release(const ValidLayer& l, float x) {
  // With attack or decay at 0 its branch is never taken for x from 0 up, so neither division meets
  // a zero.
  if (l.attack > x) return x / l.attack;
  if (x < l.attack + l.decay) return 1 - (x - l.attack) * (1 - l.sustain) / l.decay;
  return l.sustain;
}

void render_layer(const ValidLayer& l, std::size_t k, std::vector<float>& mix) {
  const std::size_t n = mix.size();
  const std::size_t start = samples(l.delay);
  const std::size_t length = samples(l.duration);
  const std::size_t count = std::min(length, start >= n ? std::size_t{0} : n - start);
  if (count == 0) return;
  // The glide is geometric, even in semitones: from 400 to 100 Hz it passes 200 Hz halfway.
  const float ratio = l.freq_end / l.freq;
  float p = 0, q = 0;
  // The final | 1 keeps the state nonzero; the xorshift steps below would turn zero into zero for
  // good.
  uint32_t s = (static_cast<uint32_t>(k * 0x85EBCA6Bull) ^ 0x9E3779B9u) | 1u;
  const float rate = static_cast<float>(kSynthRate);
  const float fcount = static_cast<float>(count);
  for (std::size_t t = 0; t < count; ++t) {
    const float ft = static_cast<float>(t);
    const float x = ft / rate;
    float f = l.freq * std::pow(ratio, ft / fcount);
    if (l.vibrato_hz > 0) {
      f *= std::exp2(std::sin(kTwoPi * q) * l.vibrato_depth / 12.0f);
      q += l.vibrato_hz / rate;
      q -= std::trunc(q);
    }
    float w = 0;
    switch (l.wave) {
      case Wave::Sine: w = std::sin(kTwoPi * p); break;
      case Wave::Square: w = p < 0.5f ? 1.0f : -1.0f; break;
      case Wave::Saw: w = 2 * p - 1; break;
      case Wave::Triangle: w = 1 - 4 * std::fabs(p - 0.5f); break;
      case Wave::Noise:
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        w = (static_cast<float>(s) * 0x1p-32f) * 2 - 1;
        break;
    }
    mix[start + t] += w * envelope(l, x) * l.volume;
    p += f / rate;
    // Keeping only the fraction holds the phase below 1, where the wave formulas expect it and
    // float precision stays fine.
    p -= std::trunc(p);
  }
}

}  // namespace

float envelope(const ValidLayer& l, float x) {
  if (l.release > 0) {
    // The release fades from the level reached at r. With duration 0.2 and release 0.05, r is
    // 0.15, and x = 0.175 gives half that level.
    const float r = std::max(l.duration - l.release, 0.0f);
    if (x > r) {
      const float fraction = std::clamp((l.duration - x) / (l.duration - r), 0.0f, 1.0f);
      return level_before_release(l, r) * fraction;
    }
  }
  return level_before_release(l, x);
}

std::vector<float> render_samples(const ValidSynth& synth) {
  std::vector<float> mix(samples(synth.duration), 0.0f);
  for (std::size_t k = 0; k < synth.layers.size(); ++k) render_layer(synth.layers[k], k, mix);
  for (float& v : mix) v = std::clamp(v * synth.volume, -1.0f, 1.0f);
  return mix;
}

}  // namespace hv::audio
