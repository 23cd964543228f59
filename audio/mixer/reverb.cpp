// The send track's reverb: the classic design of parallel damped comb
// filters into series all-pass filters, one set a side, the right side's
// delays a little longer for width.

#include <algorithm>
#include <cmath>

#include "audio/mixer/nodes.h"

namespace hv::audio::mix {
namespace {

// Delay lengths in frames at 44.1 kHz.
constexpr std::array<int, 8> kCombs{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<int, 4> kPasses{556, 441, 341, 225};
constexpr int kSpread = 23;
constexpr float kInputGain = 0.015f;

std::vector<float> delay_line(int frames_at_44k, uint32_t rate) {
  double scaled = static_cast<double>(frames_at_44k) * rate / 44100.0;
  return std::vector<float>(static_cast<std::size_t>(std::max(1.0, std::round(scaled))), 0.0f);
}

inline float comb(ReverbNode::Comb& c, float input, float feedback, float damping) {
  float out = c.buffer[c.at];
  c.store = out * (1 - damping) + c.store * damping;
  c.buffer[c.at] = input + c.store * feedback;
  if (++c.at == c.buffer.size()) c.at = 0;
  return out;
}

inline float all_pass(ReverbNode::AllPass& a, float input) {
  float held = a.buffer[a.at];
  a.buffer[a.at] = input + held * 0.5f;
  if (++a.at == a.buffer.size()) a.at = 0;
  return held - input;
}

}  // namespace

ReverbNode::ReverbNode(uint32_t rate, const ReverbSettings& settings)
    : stereo_width(settings.stereo_width),
      mix(settings.mix),
      feedback_v(std::isfinite(settings.feedback) ? settings.feedback : 0.0f),
      damping_v(std::isfinite(settings.damping) ? settings.damping : 0.0f) {
  for (std::size_t i = 0; i < 8; ++i) {
    combs[i].buffer = delay_line(kCombs[i], rate);
    combs[i + 8].buffer = delay_line(kCombs[i] + kSpread, rate);
  }
  for (std::size_t i = 0; i < 4; ++i) {
    passes[i].buffer = delay_line(kPasses[i], rate);
    passes[i + 4].buffer = delay_line(kPasses[i] + kSpread, rate);
  }
}

void ReverbNode::clear() {
  for (Comb& c : combs) {
    std::fill(c.buffer.begin(), c.buffer.end(), 0.0f);
    c.store = 0;
  }
  for (AllPass& a : passes) std::fill(a.buffer.begin(), a.buffer.end(), 0.0f);
}

void ReverbNode::process(const Frame* in, Frame* out, std::size_t n, float feedback_from, float feedback_to,
                         float damping_from, float damping_to) {
  const float wet1 = mix * (stereo_width / 2 + 0.5f);
  const float wet2 = mix * ((1 - stereo_width) / 2);
  const float inv = 1.0f / static_cast<float>(n);
  float sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) * inv;
    const float fb = feedback_from + (feedback_to - feedback_from) * t;
    const float damp = damping_from + (damping_to - damping_from) * t;
    const float input = (in[i].left + in[i].right) * kInputGain;
    float l = 0, r = 0;
    for (std::size_t c = 0; c < 8; ++c) l += comb(combs[c], input, fb, damp);
    for (std::size_t c = 8; c < 16; ++c) r += comb(combs[c], input, fb, damp);
    for (std::size_t a = 0; a < 4; ++a) l = all_pass(passes[a], l);
    for (std::size_t a = 4; a < 8; ++a) r = all_pass(passes[a], r);
    out[i].left = l * wet1 + r * wet2;
    out[i].right = r * wet1 + l * wet2;
    sum += l + r;
  }
  // A value that is not finite would stay in the delay lines for good and
  // silence everything sent here: start the reverb afresh instead.
  if (!std::isfinite(sum)) {
    clear();
    for (std::size_t i = 0; i < n; ++i) out[i] = {};
  }
}

}  // namespace hv::audio::mix
