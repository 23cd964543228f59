// A generated scene of 100,000 entities: read from text, applied to a world,
// and written back. Goals on the reference machine: read and apply under
// 1 s together, write under 0.5 s.

#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/engine.h"
#include "play/scene/apply_scene.h"
#include "play/scene/scene_file.h"
#include "play/scene/scene_writer.h"
#include "bench/bench_size.h"

namespace {

using hv::play::BasicSceneHost;
using hv::play::SceneState;

// At 100,000 the grid below is 1000 entities wide and 100 rows deep.
const int kEntities = hv::bench::size(100000, 100);

// Entities of several kinds, as a level would hold them: props with a
// transform and look, bodies, lights, scripted and tagged ones.
const std::string& scene_text() {
  // Made once, on the first call, so the three benchmarks share one text and none of them times
  // its making.
  static const std::string text = [] {
    std::string s = R"({
  "lighting": {"sun_direction": [0.3, 0.8, 0.2], "ambient": 0.4, "fog": 0.002},
  "camera": {"position": [0, 5, 20], "yaw": 10, "pitch": -5},
  "sky": {"time": 9.5},
  "entities": [
)";
    const char* meshes[] = {"cube", "sphere", "cylinder", "cone"};
    for (int i = 0; i < kEntities; ++i) {
      // Entity 12345 has x 345 and z 12, so it is a sphere at [690.5, 4, 24.25], turned by 105
      // degrees. The fractions are appended as text, which avoids formatting floats.
      const int x = i % 1000, z = i / 1000;
      s += "    {\"name\": \"prop" + std::to_string(i) + "\", \"mesh\": \"" + meshes[i % 4] +
           "\", \"position\": [" + std::to_string(x * 2) + ".5, " + std::to_string(i % 7) + ", " +
           std::to_string(z * 2) + ".25], \"rotation\": [0, " + std::to_string(i % 360) + ", 0]";
      // Each kind takes every fifth entity. As 4 and 5 share no factor, every mesh meets every
      // kind within 20 entities.
      switch (i % 5) {
        case 0: s += ", \"scale\": 1.5, \"color\": \"#8a6b3d\""; break;
        case 1: s += ", \"body\": \"static\", \"friction\": 0.8"; break;
        case 2: s += ", \"color\": [0.2, 0.4, 0.9], \"roughness\": 0.3, \"metallic\": 0.7"; break;
        case 3: s += ", \"tag\": " + std::to_string(i % 100) + ", \"visible\": false"; break;
        default: s += ", \"scale\": [1, 2, 1], \"emissive\": 2"; break;
      }
      // JSON allows no comma after the last element, so the last entity closes without one.
      s += i + 1 < kEntities ? "},\n" : "}\n";
    }
    s += "  ]\n}\n";
    return s;
  }();
  return text;
}

// Call this after the timed loop, when iterations() holds the number of passes made; bytes is the
// size for one pass.
void set_bytes(benchmark::State& state, std::size_t bytes) {
  state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}

void BM_Read(benchmark::State& state) {
  const std::string& text = scene_text();
  for (auto _ : state) {
    // The scene is destroyed at the end of each pass, so the time includes freeing it as well as
    // parsing.
    auto scene = hv::play::SceneFile::from_text(text);
    if (!scene) state.SkipWithError(scene.error().message.c_str());
    benchmark::DoNotOptimize(scene);
  }
  set_bytes(state, text.size());
}

void BM_ReadApply(benchmark::State& state) {
  const std::string& text = scene_text();
  // Engine, host and scene outlive the loop: the first pass fills an empty world, and later ones
  // apply the same text to the world the pass before left.
  hv::engine::Engine engine;
  BasicSceneHost host;
  SceneState scene;
  for (auto _ : state) {
    auto ok = hv::play::apply_scene(scene, host, engine, "scenes/main.json", text, {});
    if (!ok) state.SkipWithError(ok.error().message.c_str());
  }
  // Checked for equality after all passes, so entities doubled by a repeated apply fail the run
  // just as missing ones do.
  if (engine.entities.size() != static_cast<size_t>(kEntities)) state.SkipWithError("not every entity was spawned");
  set_bytes(state, text.size());
}

void BM_Write(benchmark::State& state) {
  const std::string& text = scene_text();
  hv::engine::Engine engine;
  BasicSceneHost host;
  SceneState scene;
  // The world is filled once before the loop, so only writing is timed.
  if (!hv::play::apply_scene(scene, host, engine, "scenes/main.json", text, {})) state.SkipWithError("apply");
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out = hv::play::write_scene(scene, host, engine, false);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  // The rate counts the bytes written in the last pass, not the length of the source text, as the
  // writer may format the scene differently.
  set_bytes(state, bytes);
}

}  // namespace

BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2));
BENCHMARK(BM_ReadApply)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2));
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2));

BENCHMARK_MAIN();
