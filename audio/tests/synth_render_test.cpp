#include <gtest/gtest.h>

#include <cmath>

#include "audio/engine/synth_sound.h"
#include "audio/synth/render.h"

namespace hv::audio {
namespace {

std::vector<float> render_text(std::string_view text) {
  auto desc = SynthDesc::from_text(text);
  EXPECT_TRUE(desc) << text;
  auto valid = validate_synth(*desc);
  EXPECT_TRUE(valid) << text << ": " << valid.error().message;
  return valid ? render_samples(*valid) : std::vector<float>{};
}

TEST(RenderSynth, LengthsAndRegistration) {
  AudioEngine audio = AudioEngine::silent("headless");
  auto short_sound = render_synth(audio, "blip", *SynthDesc::from_text(R"({"duration": 0.2, "freq": 440})"));
  ASSERT_TRUE(short_sound);
  EXPECT_EQ(audio.sounds[*short_sound].frame_count(), 8820u);
  EXPECT_EQ(audio.sounds[*short_sound].sample_rate, 44100u);
  for (const Frame& f : *audio.sounds[*short_sound].frames) ASSERT_EQ(f.left, f.right);
  auto empty = render_synth(audio, "tiny", *SynthDesc::from_text(R"({"duration": 0.00001, "freq": 440})"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(audio.sounds[*empty].frame_count(), 0u);
  EXPECT_EQ(audio.sound_names(), (std::vector<std::string>{"blip", "tiny"}));

  // Rendering under a name replaces; an invalid description leaves it.
  auto again = render_synth(audio, "blip", *SynthDesc::from_text(R"({"duration": 0.1, "freq": 440})"));
  ASSERT_EQ(again, short_sound);
  EXPECT_EQ(audio.sounds[*again].frame_count(), 4410u);
  auto bad = render_synth(audio, "blip", *SynthDesc::from_text(R"({"duration": 0, "freq": 440})"));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "bad synth description: `duration` must be above 0, got 0");
  EXPECT_EQ(audio.sounds[*again].frame_count(), 4410u);
  EXPECT_EQ(audio.memory_used, 4410u * 8);

  audio.memory_limit = audio.memory_used;
  auto full = render_synth(audio, "more", *SynthDesc::from_text(R"({"duration": 0.1, "freq": 440})"));
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().kind, AudioError::Kind::MemoryFull);
}

TEST(RenderSynth, NoiseIsRepeatableAndSeededByTheLayersPosition) {
  const char* first = R"({"duration": 0.1, "layers": [{"wave": "noise", "attack": 0, "release": 0}]})";
  std::vector<float> a = render_text(first);
  EXPECT_EQ(a, render_text(first));
  float low = 0, high = 0;
  for (float v : a) low = std::min(low, v), high = std::max(high, v);
  EXPECT_GE(low, -1.0f);
  EXPECT_LE(high, 1.0f);
  EXPECT_LT(low, -0.9f);
  EXPECT_GT(high, 0.9f);
  // A layer that starts after the end renders nothing but still takes position 0.
  std::vector<float> b = render_text(
      R"({"duration": 0.1, "layers": [{"freq": 100, "delay": 5}, {"wave": "noise", "attack": 0, "release": 0}]})");
  std::vector<float> c = render_text(
      R"({"duration": 0.1, "layers": [{"wave": "noise", "volume": 0}, {"wave": "noise", "attack": 0, "release": 0}]})");
  EXPECT_NE(a, b);
  EXPECT_EQ(b, c);
}

TEST(RenderSynth, ASquareAt441HertzRepeatsEveryHundredSamples) {
  std::vector<float> s = render_text(R"({"duration": 0.1, "wave": "square", "freq": 441, "attack": 0, "release": 0})");
  ASSERT_EQ(s.size(), 4410u);
  int wrong = 0, up = 0;
  for (std::size_t t = 0; t < s.size(); ++t) {
    ASSERT_TRUE(s[t] == 1.0f || s[t] == -1.0f);
    if (s[t] > 0) ++up;
    const std::size_t at = t % 100;
    if (at != 0 && at != 49 && at != 50 && at != 99 && (s[t] > 0) != (at < 50)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_NEAR(up, 2205, 10);
}

TEST(RenderSynth, Envelope) {
  ValidLayer l;
  l.duration = 1, l.attack = 0.1f, l.decay = 0.1f, l.sustain = 0.5f, l.release = 0.2f;
  const std::pair<float, float> points[] = {{0.05f, 0.5f}, {0.1f, 1},     {0.15f, 0.75f}, {0.2f, 0.5f},
                                            {0.5f, 0.5f},  {0.8f, 0.5f},  {0.9f, 0.25f},  {1, 0}};
  for (auto [x, level] : points) EXPECT_NEAR(envelope(l, x), level, 1e-5) << x;

  ValidLayer whole;
  whole.duration = 1, whole.attack = 0.01f, whole.release = 1;
  for (float x : {0.0f, 0.3f, 0.9f}) EXPECT_EQ(envelope(whole, x), 0.0f) << x;
  whole.attack = 0, whole.decay = 0.5f, whole.sustain = 0.2f;
  EXPECT_NEAR(envelope(whole, 0), 1.0f, 1e-6);
  EXPECT_NEAR(envelope(whole, 0.5f), 0.5f, 1e-6);
  EXPECT_NEAR(envelope(whole, 0.75f), 0.25f, 1e-6);
  ValidLayer held;
  held.duration = 1, held.attack = 0, held.sustain = 0.7f, held.release = 0;
  EXPECT_EQ(envelope(held, 0.999f), 0.7f);
}

TEST(RenderSynth, TheGlideIsExponential) {
  std::vector<float> s = render_text(
      R"({"duration": 1, "freq": 880, "freq_end": 220, "attack": 0, "release": 0})");
  // The period at the middle sample: upward zero crossings around it.
  std::vector<std::size_t> ups;
  for (std::size_t t = 22050 - 400; t < 22050 + 400; ++t) {
    if (s[t - 1] < 0 && s[t] >= 0) ups.push_back(t);
  }
  ASSERT_GE(ups.size(), 4u);
  double period = double(ups.back() - ups.front()) / double(ups.size() - 1);
  EXPECT_NEAR(44100 / period, 440, 8);  // a linear glide would be near 550
}

TEST(RenderSynth, LayersAddUpAndClipAndVolumeZeroIsSilent) {
  std::vector<float> loud = render_text(
      R"({"duration": 0.05, "layers": [{"freq": 100, "attack": 0}, {"freq": 100, "attack": 0}, {"freq": 100, "attack": 0}]})");
  float peak = 0;
  for (float v : loud) peak = std::max(peak, std::fabs(v));
  EXPECT_EQ(peak, 1.0f);
  EXPECT_GT(std::count(loud.begin(), loud.end(), 1.0f), 10);
  std::vector<float> quiet = render_text(R"({"duration": 0.05, "volume": 0, "freq": 100})");
  for (float v : quiet) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace hv::audio
