// Cell streaming under a moving camera: an 8 x 8 grid of 64 m cells with
// 64 entities each (4,096 in all), read by the real reader thread, and a
// camera that flies across and back over it at 2 m a tick. Reports the worst and last
// apply times, the ticks over the 2 ms budget, the longest single unit,
// and the ticks that went over by more than one unit (the goal: none).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/core/engine.h"
#include "platform/fs/files.h"
#include "play/cells/cell_update.h"
#include "play/scene/scene_state.h"
#include "bench/bench_size.h"

namespace {

namespace fs = std::filesystem;
using hv::play::CellsDesc;

const int kGrid = hv::bench::size(8, 2);
const int kPerCell = hv::bench::size(64, 4);
constexpr float kSize = 64;
const int kTicks = hv::bench::size(900, 30);

// The spawning host, timing each unit it is asked for.
class TimedHost : public hv::play::BasicSceneHost {
 public:
  double longest_ms = 0;  // of the current tick
  hv::Result<hv::engine::EntityId> spawn_scene_entity(hv::engine::Engine& engine,
                                                      const hv::engine::EntityDesc& desc) override {
    const auto start = std::chrono::steady_clock::now();
    auto id = BasicSceneHost::spawn_scene_entity(engine, desc);
    note(start);
    return id;
  }
  hv::engine::EntityDesc capture_entity_desc(const hv::engine::Engine& engine, hv::engine::EntityId id) const override {
    const auto start = std::chrono::steady_clock::now();
    auto desc = BasicSceneHost::capture_entity_desc(engine, id);
    const_cast<TimedHost*>(this)->note(start);
    return desc;
  }

 private:
  void note(std::chrono::steady_clock::time_point start) {
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    longest_ms = std::max(longest_ms, ms);
  }
};

fs::path make_project() {
  const fs::path root = fs::temp_directory_path() / ("hv_bench_cells_" + std::to_string(::getpid()));
  fs::remove_all(root);
  const char* meshes[] = {"cube", "sphere", "cylinder", "cone"};
  for (int cx = 0; cx < kGrid; ++cx) {
    for (int cz = 0; cz < kGrid; ++cz) {
      std::string text = "{\"entities\": [\n";
      for (int i = 0; i < kPerCell; ++i) {
        const float x = cx * kSize + 1 + (i % 8) * 7.5f, z = cz * kSize + 1 + (i / 8) * 7.5f;
        text += "  {\"name\": \"p" + std::to_string(cx) + "_" + std::to_string(cz) + "_" + std::to_string(i) +
                "\", \"mesh\": \"" + meshes[i % 4] + "\", \"position\": [" + std::to_string(x) + ", 0, " +
                std::to_string(z) + "], \"rotation\": [0, " + std::to_string(i * 20) + ", 0]";
        if (i % 3 == 0) text += ", \"body\": \"static\"";
        if (i % 5 == 0) text += ", \"color\": \"#8a6b3d\", \"scale\": 1.5";
        text += i + 1 < kPerCell ? "},\n" : "}\n";
      }
      text += "]}\n";
      (void)hv::write_file_atomic(root / "cells" / (std::to_string(cx) + "_" + std::to_string(cz) + ".json"), text);
    }
  }
  return root;
}

void BM_StreamingFlight(benchmark::State& state) {
  const fs::path root = make_project();
  const float budget = 2;
  float worst = 0, last = 0;
  uint64_t over = 0, over_by_more_than_a_unit = 0, spawned = 0;
  double longest_unit = 0;
  for (auto _ : state) {
    hv::engine::Engine engine;
    engine.project_root = root.string();
    TimedHost host;
    hv::play::SceneState scene;
    scene.cell_state.settings = CellsDesc{kSize, 192, 256, budget, "cells"};
    for (int t = 0; t < kTicks; ++t) {
      engine.camera.position = {-200.0f + 2.0f * std::abs(t - kTicks / 2.0f) * 1.0f, 2, 256 + 200 * std::sin(t / 60.0f)};
      host.longest_ms = 0;
      hv::play::step_cell_streaming(scene.cell_state, host, engine);
      const auto& cells = scene.cell_state;
      longest_unit = std::max(longest_unit, host.longest_ms);
      if (cells.last_apply_ms > budget + host.longest_ms + 0.05) ++over_by_more_than_a_unit;
      spawned += cells.last_apply_units;
      // The game ticks at 60 Hz; a short pause lets the reader keep pace as it would.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    worst = std::max(worst, scene.cell_state.worst_apply_ms);
    last = scene.cell_state.last_apply_ms;
    over += scene.cell_state.ticks_over_budget;
  }
  fs::remove_all(root);
  const double runs = static_cast<double>(state.iterations());
  state.counters["worst_apply_ms"] = worst;
  state.counters["last_apply_ms"] = last;
  state.counters["ticks_over_budget"] = static_cast<double>(over) / runs;
  state.counters["over_by_more_than_a_unit"] = static_cast<double>(over_by_more_than_a_unit) / runs;
  state.counters["longest_unit_ms"] = longest_unit;
  state.counters["units_per_run"] = static_cast<double>(spawned) / runs;
  state.counters["ticks"] = kTicks;
}
BENCHMARK(BM_StreamingFlight)->Unit(benchmark::kMillisecond)->Iterations(hv::bench::iterations(3));

}  // namespace

BENCHMARK_MAIN();
