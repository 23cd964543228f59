// The mixer's cost: N looping voices, half of them positioned on sfx at
// pitches other than 1, the rest flat across the four buses, with a ducking
// rule busy and the reverb on; 44.1 kHz sounds mixed offline to 48 kHz
// stereo in 512-frame blocks, as the output device asks for them. Each
// iteration renders one second of audio, so its time is the milliseconds of
// one core per second of audio; real time is anything under 1,000.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "audio/engine/audio_engine.h"
#include "bench/bench_size.h"

namespace {

using namespace hv::audio;

constexpr uint32_t kOutputRate = 48000;
constexpr std::size_t kBlock = 512;

SoundData sound(uint32_t rate, float hz) {
  std::vector<Frame> frames(rate);  // one second
  for (std::size_t i = 0; i < frames.size(); ++i) {
    float v = 0.2f * std::sin(2 * 3.14159265f * hz * static_cast<float>(i) / static_cast<float>(rate));
    frames[i] = {v, v * 0.9f};
  }
  return make_sound_data(rate, std::move(frames));
}

void BM_MixOneSecond(benchmark::State& state) {
  const int voices = static_cast<int>(state.range(0));
  AudioEngine audio = create_offline_audio_engine(kOutputRate);
  audio.add_sound("hum", sound(44100, 220));
  audio.add_sound("buzz", sound(44100, 330));
  AudioConfig config;
  config.ducking.push_back({Bus::Music, Bus::Voice, 0.3f, 0.15f, 0.6f});
  config.reverb_zones.push_back({"hall", {0, 0, 0}, {100, 100, 100}, 0.8f, 0.5f, 0.5f, 2});
  audio.apply_config(config);
  audio.set_listener({0, 0, 0}, {});

  std::vector<SoundAttachment> attachments;
  const int positioned = voices / 2;
  for (int i = 0; i < positioned; ++i) {
    PlayOptions o;
    o.bus = Bus::Sfx;
    o.loop = true;
    o.positioned = true;
    const float angle = static_cast<float>(i) * 0.7f;
    const float distance = 1.0f + static_cast<float>(i % 25);
    o.position = {distance * std::cos(angle), 0.5f, distance * std::sin(angle)};
    o.pitch = 0.8f + 0.45f * static_cast<float>(i % 10) / 10.0f + 0.01f;
    if (!audio.play("hum", o, std::nullopt, attachments)) state.SkipWithError("a positioned voice was refused");
  }
  for (int i = positioned; i < voices; ++i) {
    PlayOptions o;
    o.bus = kAllBuses[static_cast<std::size_t>(i) % 4];
    o.loop = true;
    if (!audio.play("buzz", o, std::nullopt, attachments)) state.SkipWithError("a flat voice was refused");
  }
  audio.update();
  if (!audio.reverb_active || audio.duck_level(Bus::Music) >= 1) state.SkipWithError("ducking or reverb is not on");

  std::vector<Frame> out(kBlock);
  for (auto _ : state) {
    for (std::size_t done = 0; done < kOutputRate; done += kBlock) {
      audio.mixer->mixer->render(out.data(), std::min(kBlock, kOutputRate - done));
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["voices"] = static_cast<double>(voices);
}

// Up to the capacities: 512 positioned voices on sfx and 128 flat ones on
// each bus.
BENCHMARK(BM_MixOneSecond)->Arg(64)->Arg(128)->Arg(256)->Arg(500)->Arg(512)->Arg(1024)->MinTime(hv::bench::min_time(0.5))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
