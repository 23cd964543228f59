// A generated project of 1,000 files (materials, prefabs, models, data
// tables, scripts, textures, a scene): opened and loaded as the simulation
// thread does at start, and the watcher's scan of it. Goal on the reference
// machine: open and load under 0.5 s.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/engine.h"
#include "engine/sim/sim_exchange.h"
#include "platform/fs/files.h"
#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/game/project_watch.h"
#include "play/branding/png_codec.h"
#include "bench/bench_size.h"

namespace {

namespace fs = std::filesystem;

// A 16 x 16 RGBA texture.
std::string tiny_png() {
  hv::Result<std::string> png = hv::play::encode_png_rgba(std::string(16 * 16 * 4, '\x7f'), 16, 16);
  if (!png) std::abort();
  return *png;
}

void put(const fs::path& root, const std::string& relative, const std::string& text) {
  const fs::path path = root / relative;
  fs::create_directories(path.parent_path());
  if (!hv::write_file_atomic(path, text)) std::abort();
}

const fs::path& project() {
  static const fs::path root = [] {
    const fs::path r = fs::temp_directory_path() / ("hv_bench_project_" + std::to_string(::getpid()));
    fs::remove_all(r);
    put(r, "game.json", R"({"title": "Bench", "version": "1.0"})");
    std::string entities;
    for (int i = 0; i < 200; ++i)
      entities += std::string(i ? ",\n" : "") + R"(    {"name": "e)" + std::to_string(i) +
                  R"(", "mesh": "cube", "material": "m)" + std::to_string(i % 300) + R"(", "position": [)" +
                  std::to_string(i) + ", 0, 0]}";
    put(r, "scenes/main.json", "{\n  \"entities\": [\n" + entities + "\n  ]\n}\n");
    int files = 2;
    for (int i = 0; i < 300; ++i, ++files)
      put(r, "materials/set" + std::to_string(i % 10) + "/m" + std::to_string(i) + ".json",
          R"({"color": [0.5, 0.25, 0.125], "roughness": 0.4, "metallic": 0.1})");
    for (int i = 0; i < 200; ++i, ++files)
      put(r, "prefabs/p" + std::to_string(i) + ".json", R"({"mesh": "cube", "color": "#aabbcc", "body": "static"})");
    for (int i = 0; i < 200; ++i, ++files)
      put(r, "models/m" + std::to_string(i) + ".json",
          R"({"parts": [{"shape": "cube", "scale": [1, 2, 1]}, {"shape": "sphere", "position": [0, 2, 0]}]})");
    for (int i = 0; i < 100; ++i, ++files)
      put(r, "data/t" + std::to_string(i) + ".json",
          R"({"fields": {"hp": "int"}, "rows": {"a": {"hp": 1}, "b": {"hp": 2}}})");
    for (int i = 0; i < 148; ++i, ++files)
      put(r, "scripts/s" + std::to_string(i) + ".luau",
          "local count = 0\nfunction helper_" + std::to_string(i) + "(x)\n  count += x\n  return count\nend\n");
    for (int i = 0; i < 50; ++i, ++files) put(r, "textures/t" + std::to_string(i) + ".png", tiny_png());
    if (files != 1000) std::abort();
    return r;
  }();
  return root;
}

// A benchmark that could not measure what it should; the program then ends
// with a failure status, so that `make bench` shows it.
bool failed = false;
void fail(benchmark::State& state, const std::string& why) {
  failed = true;
  state.SkipWithError(why.c_str());
}

void BM_OpenAndLoad(benchmark::State& state) {
  const fs::path& root = project();
  for (auto _ : state) {
    hv::engine::Engine engine;
    hv::engine::MainExchange exchange;
    hv::Result<hv::play::Game> game = hv::play::open_project(root);
    if (!game) {
      fail(state, "the project did not open: " + game.error().message);
      return;
    }
    game->load_project(engine, exchange);
    // A project that no longer loads cleanly says why instead of timing a
    // load that stopped part way.
    const auto& errors = game->script_host.recent_errors;
    if (!errors.empty()) {
      fail(state, "the project loaded with errors, first: " + errors.front());
      return;
    }
    if (game->script_host.scripts.size() != 148) {
      fail(state, "148 scripts expected, " + std::to_string(game->script_host.scripts.size()) + " loaded");
      return;
    }
    benchmark::DoNotOptimize(engine.assets.texture_count);
  }
  state.counters["files"] = 1000;
}
BENCHMARK(BM_OpenAndLoad)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(2.0));

// The watcher thread's work every half second.
void BM_ScanProject(benchmark::State& state) {
  const fs::path& root = project();
  for (auto _ : state) benchmark::DoNotOptimize(hv::play::scan_project_files(root, std::nullopt));
}
BENCHMARK(BM_ScanProject)->Unit(benchmark::kMillisecond);

// The simulation thread's share of a poll: comparing two snapshots.
void BM_CompareSnapshots(benchmark::State& state) {
  const hv::play::FileSnapshot a = hv::play::scan_project_files(project(), std::nullopt);
  const hv::play::FileSnapshot b = a;
  for (auto _ : state) benchmark::DoNotOptimize(hv::play::changed_paths(a, b));
}
BENCHMARK(BM_CompareSnapshots)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(project(), ec);
  return failed ? 1 : 0;
}
