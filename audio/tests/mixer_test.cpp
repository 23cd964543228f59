// The mixer and the engine's voices, rendered offline on the test's thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "audio/engine/audio_engine.h"
#include "audio/engine/gain.h"
#include "audio/mixer/mixer.h"

namespace hv::audio {
namespace {

constexpr uint32_t kRate = 48000;

SoundData constant(float level, std::size_t frames, uint32_t rate = kRate) {
  return make_sound_data(rate, std::vector<Frame>(frames, Frame{level, level}));
}

std::vector<Frame> render(AudioEngine& audio, std::size_t frames) {
  std::vector<Frame> out(frames);
  audio.mixer->mixer->render(out.data(), frames);
  return out;
}

PlayOptions flat(Bus bus, bool loop = false) {
  PlayOptions o;
  o.bus = bus;
  o.loop = loop;
  return o;
}

PlayOptions at(Vec3 p, Bus bus = Bus::Sfx) {
  PlayOptions o = flat(bus, true);
  o.positioned = true;
  o.position = p;
  return o;
}

struct Rig {
  AudioEngine audio = create_offline_audio_engine(kRate);
  std::vector<SoundAttachment> attachments;

  VoiceId play(std::string_view name, const PlayOptions& o) {
    Result<VoiceId> v = audio.play(name, o, std::nullopt, attachments);
    EXPECT_TRUE(v) << v.error().message;
    return v.value_or(0);
  }
};

TEST(Mixer, AVoiceOnADryBusComesOutUnchangedAtZeroDecibels) {
  Rig rig;
  ASSERT_TRUE(rig.audio.has_mixer());
  EXPECT_EQ(rig.audio.status, "Playing on the offline renderer");
  std::vector<Frame> frames;
  for (int i = 0; i < 1000; ++i) frames.push_back({std::sin(i * 0.05f) * 0.7f, std::cos(i * 0.031f) * 0.4f});
  ASSERT_TRUE(rig.audio.add_sound("tone", make_sound_data(kRate, frames)));
  for (Bus bus : {Bus::Music, Bus::Ui, Bus::Sfx}) {
    rig.play("tone", flat(bus));
    std::vector<Frame> out = render(rig.audio, 1200);
    for (std::size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(out[i], frames[i]) << bus_name(bus) << " frame " << i;
    for (std::size_t i = frames.size(); i < out.size(); ++i) ASSERT_EQ(out[i], Frame{}) << "after the end, frame " << i;
    rig.audio.update();
    EXPECT_TRUE(rig.audio.playing.empty());
  }
}

TEST(Mixer, BusVolumeRampsOverTenMilliseconds) {
  Rig rig;
  ASSERT_TRUE(rig.audio.add_sound("one", constant(1, 100)));
  rig.play("one", flat(Bus::Music, true));
  render(rig.audio, 256);
  rig.audio.set_bus_volume(Bus::Music, 0.5f);
  std::vector<Frame> out = render(rig.audio, 1024);
  EXPECT_NEAR(out[0].left, 1.0f, 1e-3);
  // Halfway in decibels: -3 dB.
  EXPECT_NEAR(out[240].left, std::pow(10.0f, -3.0103f / 20), 0.01);
  EXPECT_GT(out[200].left, out[300].left);
  // Reached by the end of the processing step that holds frame 480.
  for (std::size_t i = 512; i < out.size(); ++i) ASSERT_NEAR(out[i].left, 0.5f, 1e-4) << i;
}

TEST(Mixer, ALaterCommandOfTheSameKindReplacesOneNotYetTaken) {
  Rig rig;
  ASSERT_TRUE(rig.audio.add_sound("one", constant(1, 100)));
  rig.play("one", flat(Bus::Music, true));
  rig.audio.set_bus_volume(Bus::Music, 0.1f);
  rig.audio.set_bus_volume(Bus::Music, 0.25f);
  std::vector<Frame> out = render(rig.audio, 1024);
  EXPECT_NEAR(out[0].left, 1.0f, 1e-3);  // the ramp starts from where the bus was
  EXPECT_NEAR(out[1000].left, 0.25f, 1e-4);
  EXPECT_GT(out[200].left, 0.25f);  // never went down to 0.1 on the way
}

TEST(Mixer, StopFadesOutThenTheVoiceLeavesAtTheNextUpdate) {
  Rig rig;
  ASSERT_TRUE(rig.audio.add_sound("one", constant(1, 100)));
  VoiceId v = rig.play("one", flat(Bus::Music, true));
  render(rig.audio, 128);
  rig.audio.stop_sound(v, 0.1f);  // 4800 frames
  std::vector<Frame> out = render(rig.audio, 6000);
  EXPECT_NEAR(out[0].left, 1.0f, 1e-3);
  EXPECT_GT(out[2000].left, out[3000].left);
  EXPECT_GT(out[3000].left, 0.0f);
  for (std::size_t i = 4864; i < out.size(); ++i) ASSERT_EQ(out[i].left, 0.0f) << i;
  EXPECT_TRUE(rig.audio.is_playing(v));  // until the engine's update sees it stopped
  rig.audio.update();
  EXPECT_FALSE(rig.audio.is_playing(v));
}

TEST(Mixer, StopAllTakesTwentyMilliseconds) {
  Rig rig;
  ASSERT_TRUE(rig.audio.add_sound("one", constant(0.5f, 100)));
  VoiceId a = rig.play("one", flat(Bus::Music, true));
  VoiceId b = rig.play("one", flat(Bus::Ui, true));
  rig.audio.stop_all();
  std::vector<Frame> out = render(rig.audio, 2048);
  EXPECT_GT(out[500].left, 0.0f);
  for (std::size_t i = 1024; i < out.size(); ++i) ASSERT_EQ(out[i].left, 0.0f) << i;
  rig.audio.update();
  EXPECT_FALSE(rig.audio.is_playing(a));
  EXPECT_FALSE(rig.audio.is_playing(b));
}

TEST(Mixer, AFinishedVoiceLeavesAtTheNextUpdateALoopedOneNever) {
  Rig rig;
  ASSERT_TRUE(rig.audio.add_sound("short", constant(1, 300)));
  VoiceId once = rig.play("short", flat(Bus::Sfx));
  VoiceId looped = rig.play("short", flat(Bus::Sfx, true));
  render(rig.audio, 1000);
  EXPECT_TRUE(rig.audio.is_playing(once));  // ended during this tick: still counts
  rig.audio.update();
  EXPECT_FALSE(rig.audio.is_playing(once));
  for (int tick = 0; tick < 20; ++tick) {
    render(rig.audio, 800);
    rig.audio.update();
  }
  EXPECT_TRUE(rig.audio.is_playing(looped));
  std::vector<Frame> out = render(rig.audio, 64);
  EXPECT_NEAR(out[10].left, 1.0f, 1e-5);
}

TEST(Mixer, PitchAndSampleRateSetTheSpeed) {
  Rig rig;
  // 44.1 kHz sound on a 48 kHz mix at pitch 2: 441 frames last 240 output frames.
  ASSERT_TRUE(rig.audio.add_sound("s", constant(1, 441, 44100)));
  PlayOptions o = flat(Bus::Music);
  o.pitch = 2;
  VoiceId v = rig.play("s", o);
  std::vector<Frame> out = render(rig.audio, 400);
  EXPECT_NEAR(out[238].left, 1.0f, 1e-5);
  EXPECT_EQ(out[242].left, 0.0f);
  rig.audio.update();
  EXPECT_FALSE(rig.audio.is_playing(v));
}

TEST(Mixer, SoundVolumeAndMasterVolumeRamp) {
  Rig rig;
  ASSERT_TRUE(rig.audio.add_sound("one", constant(1, 100)));
  VoiceId v = rig.play("one", flat(Bus::Music, true));
  rig.audio.set_sound_volume(v, 0.5f);
  rig.audio.set_master_volume(0.5f);
  std::vector<Frame> out = render(rig.audio, 1024);
  EXPECT_NEAR(out[1000].left, 0.25f, 1e-4);
  rig.audio.set_master_volume(std::nanf(""));  // counts as 0: silence
  out = render(rig.audio, 1024);
  EXPECT_EQ(out[1000].left, 0.0f);
}

float level(const std::vector<Frame>& out, bool left) {
  float peak = 0;
  for (std::size_t i = out.size() / 2; i < out.size(); ++i) peak = std::max(peak, std::fabs(left ? out[i].left : out[i].right));
  return peak;
}

TEST(Mixer, APositionedVoiceGetsQuieterWithDistanceAndIsPlacedByDirection) {
  auto heard = [](Vec3 p, float max_distance = 30) {
    Rig rig;
    EXPECT_TRUE(rig.audio.add_sound("one", constant(1, 100)));
    PlayOptions o = at(p, Bus::Music);
    o.max_distance = max_distance;
    rig.play("one", o);
    std::vector<Frame> out = render(rig.audio, 1024);
    return std::pair{level(out, true), level(out, false)};
  };
  // In front (-z), inside the near distance: full level on both sides.
  auto near = heard({0, 0, -0.5f});
  EXPECT_NEAR(near.first, 1.0f, 1e-4);
  EXPECT_NEAR(near.second, 1.0f, 1e-4);
  auto mid = heard({0, 0, -5});
  auto far = heard({0, 0, -20});
  EXPECT_LT(mid.first, near.first);
  EXPECT_GT(mid.first, far.first);
  EXPECT_GT(far.first, 0.0f);
  EXPECT_EQ(heard({0, 0, -31}).first, 0.0f);
  // To the right: louder on the right.
  auto right = heard({3, 0, 0});
  EXPECT_GT(right.second, 0.0f);
  EXPECT_LT(right.first, right.second * 0.01f);
  auto left = heard({-3, 0, -3});
  EXPECT_GT(left.first, left.second);
  EXPECT_GT(left.second, 0.0f);
}

TEST(Mixer, TheListenerTurnsAndMovesWithRamps) {
  Rig rig;
  ASSERT_TRUE(rig.audio.add_sound("one", constant(1, 100)));
  rig.play("one", at({3, 0, 0}, Bus::Music));
  render(rig.audio, 1024);
  // Turned half round about y: the voice is now on the left.
  rig.audio.set_listener({0, 0, 0}, {0, 1, 0, 0});
  std::vector<Frame> out = render(rig.audio, 1024);
  EXPECT_GT(out[1000].left, 0.5f);
  EXPECT_LT(out[1000].right, 0.01f);
  // Moved on top of it: full level on both sides.
  rig.audio.set_listener({3, 0, 0}, {0, 1, 0, 0});
  out = render(rig.audio, 1024);
  EXPECT_NEAR(out[1000].left, 1.0f, 1e-4);
  EXPECT_NEAR(out[1000].right, 1.0f, 1e-4);
  EXPECT_EQ(rig.audio.listener_position, (Vec3{3, 0, 0}));
}

TEST(Mixer, AVoiceMovesOverTenMilliseconds) {
  Rig rig;
  ASSERT_TRUE(rig.audio.add_sound("one", constant(1, 100)));
  // Within the near distance, front right to front left.
  VoiceId v = rig.play("one", at({0.5f, 0, -0.5f}, Bus::Music));
  render(rig.audio, 256);
  rig.audio.set_sound_position(v, {-0.5f, 0, -0.5f});
  std::vector<Frame> out = render(rig.audio, 1024);
  EXPECT_NEAR(out[0].right, 1.0f, 1e-4);
  EXPECT_LT(out[0].left, 0.35f);
  // Halfway it is straight ahead: both sides near full level.
  EXPECT_GT(out[240].left, 0.9f);
  EXPECT_GT(out[240].right, 0.9f);
  for (std::size_t i = 512; i < out.size(); ++i) {
    ASSERT_NEAR(out[i].left, 1.0f, 1e-4) << i;
    ASSERT_LT(out[i].right, 0.35f) << i;
  }
}

TEST(Mixer, PointsRotationsAndLevelsThatAreNotFiniteNeverReachTheMix) {
  Rig rig;
  ASSERT_TRUE(rig.audio.add_sound("one", constant(1, 100)));
  VoiceId v = rig.play("one", at({0, 0, -5}));
  rig.audio.set_listener({0, 0, 1}, {});
  std::vector<Frame> before = render(rig.audio, 2048);
  const float nan = std::nanf("");
  const float inf = INFINITY;
  rig.audio.set_listener({nan, 0, 0}, {nan, 0, 0, 1});
  rig.audio.set_listener({0, inf, 0}, {0, 0, 0, 0});
  rig.audio.set_sound_position(v, {0, nan, 0});
  rig.audio.set_sound_volume(v, nan);  // a level that is not a number is 0
  EXPECT_EQ(rig.audio.listener_position, (Vec3{0, 0, 1}));
  std::vector<Frame> out = render(rig.audio, 4096);
  for (const Frame& f : out) ASSERT_TRUE(std::isfinite(f.left) && std::isfinite(f.right));
  EXPECT_EQ(out.back().left, 0.0f);
  rig.audio.set_sound_volume(v, 1);
  out = render(rig.audio, 2048);
  // The voice is heard again where it was, from where the listener was.
  EXPECT_NEAR(out.back().left, before.back().left, 1e-5);
  EXPECT_GT(out.back().left, 0.0f);
}

TEST(Mixer, TheCapacitiesOfBusesAndPositionedTracksRefuseWithTheMixersTexts) {
  Rig rig;
  ASSERT_TRUE(rig.audio.add_sound("one", constant(1, 100)));
  for (int i = 0; i < 128; ++i) rig.play("one", flat(Bus::Ui, true));
  Result<VoiceId> refused = rig.audio.play("one", flat(Bus::Ui, true), std::nullopt, rig.attachments);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "could not play sound: Could not play a sound because the maximum number of sounds has been reached.");
  // The refusal used up id 129.
  EXPECT_EQ(rig.play("one", flat(Bus::Music, true)), 130u);
  EXPECT_EQ(rig.audio.playing.size(), 129u);

  for (int i = 0; i < 512; ++i) rig.play("one", at({0, 0, float(-i)}));
  refused = rig.audio.play("one", at({0, 0, 0}), std::nullopt, rig.attachments);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "could not play sound: Could not add a resource because the maximum capacity for that resource has been "
            "reached");
  EXPECT_EQ(rig.play("one", flat(Bus::Sfx, true)), 130u + 512 + 2);
  // music and ui take 64 positioned voices each.
  for (int i = 0; i < 64; ++i) rig.play("one", at({1, 0, 0}, Bus::Music));
  EXPECT_FALSE(rig.audio.play("one", at({1, 0, 0}, Bus::Music), std::nullopt, rig.attachments));
  // A stopped voice keeps its place until update lets it go.
  VoiceId first_ui = 1;
  rig.audio.stop_sound(first_ui, 0);
  render(rig.audio, 64);
  EXPECT_FALSE(rig.audio.play("one", flat(Bus::Ui), std::nullopt, rig.attachments));
  rig.audio.update();
  EXPECT_TRUE(rig.audio.play("one", flat(Bus::Ui), std::nullopt, rig.attachments));
}

TEST(Mixer, DuckingMovesTheBusGainOverAttackAndRelease) {
  Rig rig;
  AudioConfig config;
  config.ducking.push_back({Bus::Music, Bus::Voice, 0.3f, 0.15f, 0.6f});
  rig.audio.apply_config(config);
  ASSERT_TRUE(rig.audio.add_sound("one", constant(1, 100)));
  ASSERT_TRUE(rig.audio.add_sound("line", constant(0, 9600)));  // 0.2 s of silence on voice
  rig.play("one", flat(Bus::Music, true));
  rig.play("line", flat(Bus::Voice));
  rig.audio.update();
  EXPECT_FLOAT_EQ(rig.audio.duck_level(Bus::Music), 0.3f);
  std::vector<Frame> out = render(rig.audio, 9000);
  EXPECT_GT(out[3600].left, 0.35f);  // 75 ms into a 150 ms attack
  EXPECT_NEAR(out[7300].left, 0.3f, 1e-4);
  render(rig.audio, 1000);  // the voice line ends
  rig.audio.update();
  EXPECT_FLOAT_EQ(rig.audio.duck_level(Bus::Music), 1.0f);
  out = render(rig.audio, 30000);
  EXPECT_LT(out[14000].left, 0.9f);  // 0.3 s into a 0.6 s release
  EXPECT_NEAR(out[29000].left, 1.0f, 1e-4);
}

TEST(Mixer, AReverbZoneFeedsSfxIntoTheReverbAndMusicStaysDry) {
  auto tail = [](Bus bus, bool in_zone) {
    Rig rig;
    AudioConfig config;
    config.reverb_zones.push_back({"cave", {0, 0, 0}, {20, 20, 20}, 0.8f, 0.5f, 0.5f, 0});
    rig.audio.apply_config(config);
    EXPECT_TRUE(rig.audio.add_sound("click", constant(0.5f, 480)));
    rig.audio.set_listener(in_zone ? Vec3{0, 0, 0} : Vec3{50, 0, 0}, {});
    rig.play("click", flat(bus));
    rig.audio.update();
    std::vector<Frame> out = render(rig.audio, 24000);
    float energy = 0;
    for (std::size_t i = 2000; i < out.size(); ++i) energy += std::fabs(out[i].left) + std::fabs(out[i].right);
    return energy;
  };
  EXPECT_GT(tail(Bus::Sfx, true), 1.0f);
  EXPECT_EQ(tail(Bus::Sfx, false), 0.0f);
  EXPECT_EQ(tail(Bus::Music, true), 0.0f);
}

// A looped tone on sfx under one zone (center 0, size 20, fade 2), in ticks
// of 800 frames with an update after each; the listener is at `in` for
// `ticks_in` ticks, then outside every zone, where the update runs after
// every tick or only after the first.
std::vector<Frame> zone_mix(float mix, Vec3 in, int ticks_in, int ticks_out, bool update_every_tick = true) {
  Rig rig;
  AudioConfig config;
  config.reverb_zones.push_back({"hall", {0, 0, 0}, {20, 20, 20}, 0.5f, 0.5f, mix, 2});
  rig.audio.apply_config(config);
  EXPECT_TRUE(rig.audio.add_sound("tone", constant(0.5f, 333)));
  rig.play("tone", flat(Bus::Sfx, true));
  std::vector<Frame> all;
  rig.audio.set_listener(in, {});
  for (int t = 0; t < ticks_in + ticks_out; ++t) {
    if (t == ticks_in) rig.audio.set_listener({50, 0, 0}, {});
    if (t <= ticks_in || update_every_tick) rig.audio.update();
    std::vector<Frame> out = render(rig.audio, 800);
    all.insert(all.end(), out.begin(), out.end());
  }
  return all;
}

// What the reverb adds: the mix less the same voice heard dry.
std::vector<float> wet(const std::vector<Frame>& mixed, const std::vector<Frame>& dry) {
  std::vector<float> w;
  for (std::size_t i = 0; i < mixed.size(); ++i) w.push_back(std::fabs(mixed[i].left - dry[i].left));
  return w;
}

float energy(const std::vector<float>& w, std::size_t from, std::size_t to) {
  float sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += w[i];
  return sum;
}

TEST(Mixer, TheReverbSendIsTheZonesWeightTimesItsMix) {
  const Vec3 centre{0, 0, 0}, one_metre_in{9, 0, 0};  // weights 1 and 0.5
  const std::vector<Frame> dry = zone_mix(0.5f, {50, 0, 0}, 60, 0);
  const std::vector<Frame> half_weight = zone_mix(0.5f, one_metre_in, 60, 0);
  // Weight 0.5 × mix 0.5 sends as much as weight 1 × mix 0.25.
  EXPECT_TRUE(half_weight == zone_mix(0.25f, centre, 60, 0));
  const float quarter = energy(wet(half_weight, dry), 24000, 48000);
  const float half = energy(wet(zone_mix(0.5f, centre, 60, 0), dry), 24000, 48000);
  EXPECT_GT(quarter, 1.0f);
  EXPECT_NEAR(half / quarter, 2.0f, 0.01f);
}

TEST(Mixer, LeavingEveryZoneFadesTheSendOutOnce) {
  const std::vector<Frame> dry = zone_mix(0.5f, {50, 0, 0}, 30, 60);
  const std::vector<Frame> left = zone_mix(0.5f, {0, 0, 0}, 30, 60);
  // Updates after leaving send nothing more: the fade runs as it began.
  EXPECT_TRUE(left == zone_mix(0.5f, {0, 0, 0}, 30, 60, false));
  const std::vector<float> w = wet(left, dry);
  const float in_zone = energy(w, 16000, 24000);
  EXPECT_GT(in_zone, 1.0f);
  // 0.3 s after leaving the send is silent; half a second later so is the
  // reverb's tail.
  EXPECT_LT(energy(w, 64000, 72000), in_zone * 1e-4f);
}

TEST(Mixer, RenderingOnAnotherThreadWhileTheOwnerChangesTheGraph) {
  Rig rig;
  ASSERT_TRUE(rig.audio.add_sound("one", constant(0.1f, 500)));
  Mixer& mixer = *rig.audio.mixer->mixer;
  std::atomic<bool> done{false};
  std::atomic<uint64_t> blocks{0};
  std::thread output([&] {
    std::vector<Frame> buf(512);
    while (!done.load()) {
      mixer.render(buf.data(), buf.size());
      blocks.fetch_add(1);
      for (const Frame& f : buf) {
        if (!std::isfinite(f.left)) std::abort();
      }
    }
  });
  for (int tick = 0; tick < 300; ++tick) {
    for (int i = 0; i < 8; ++i) {
      PlayOptions o = i % 2 ? flat(Bus::Sfx) : at({float(i), 0, -2});
      Result<VoiceId> v = rig.audio.play("one", o, std::nullopt, rig.attachments);
      if (v && i % 3 == 0) rig.audio.stop_sound(*v, 0.001f);
    }
    rig.audio.set_bus_volume(Bus::Sfx, tick % 2 ? 0.5f : 1.0f);
    rig.audio.set_listener({0, float(tick) * 0.01f, 0}, {});
    rig.audio.update();
    if (tick % 50 == 0) std::this_thread::yield();
  }
  while (blocks.load() < 20) std::this_thread::yield();
  done.store(true);
  output.join();
  // With the renderer gone, everything it let go of can be freed.
  mixer.collect();
  EXPECT_EQ(mixer.pending_frees(), 0u);
}

}  // namespace
}  // namespace hv::audio
