// The 3d starter project with five play-tests written for this benchmark,
// 60 to 600 ticks each, each run as `halvern-play test` runs it: a fresh
// load of the game without a window, then its steps. Reports the seconds
// per test (the time column) and per 1,000 ticks. Goal on the reference
// machine: under 1 s per test.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/fs/files.h"
#include "play/playtest/headless_game.h"
#include "play/templates/new_game.h"
#include "bench/bench_size.h"

namespace {

namespace fs = std::filesystem;

struct BenchTest {
  const char* name;
  const char* text;
};

// About 60, 150, 300, 450 and 600 ticks.
constexpr std::array<BenchTest, 5> kTests = {{
    {"idle", R"({"steps": [{"ticks": 60}, {"expect": {"cmd": "get", "name": "spinner"}, "check": {"mesh": "torus"}}]})"},
    {"crates", R"({"steps": [
      {"do": {"cmd": "batch", "commands": [
        {"cmd": "spawn", "name": "c0", "mesh": "cube", "position": [-4, 6, 2], "body": "dynamic"},
        {"cmd": "spawn", "name": "c1", "mesh": "cube", "position": [-2, 7, 2], "body": "dynamic"},
        {"cmd": "spawn", "name": "c2", "mesh": "cube", "position": [0, 8, 2], "body": "dynamic"},
        {"cmd": "spawn", "name": "c3", "mesh": "cube", "position": [2, 9, 2], "body": "dynamic"},
        {"cmd": "spawn", "name": "c4", "mesh": "sphere", "position": [4, 10, 2], "body": "dynamic"}]}},
      {"ticks": 150},
      {"expect": {"cmd": "get", "name": "c4"}, "check": {"position.1": {"lt": 1}}}]})"},
    {"walk", R"({"steps": [
      {"do": {"cmd": "camera", "position": [0, 2, 8], "fly": true}},
      {"hold": "w", "ticks": 150}, {"hold": "d", "ticks": 150},
      {"expect": {"cmd": "camera"}, "check": {"position": {"len": 3}}}]})"},
    {"fall", R"({"steps": [
      {"do": {"cmd": "spawn", "name": "rock", "mesh": "sphere", "position": [6, 40, 6], "body": "dynamic"},
       "as": {"rock": "id"}},
      {"until": {"cmd": "get", "id": "$rock"}, "check": {"position.1": {"lt": 1}}, "within": 450},
      {"ticks": 280}]})"},
    {"long", R"({"max_ticks": 600, "steps": [
      {"ticks": 100}, {"expect": {"cmd": "get", "name": "ground"}, "check": {"position": [0, 0, 0]}},
      {"ticks": 100}, {"expect": {"cmd": "list"}, "check": {"": {"exists": true}}},
      {"ticks": 100}, {"ticks": 100}, {"ticks": 100}, {"seconds": 1.6666666}]})"},
}};

const fs::path& starter() {
  static const fs::path root = [] {
    const fs::path r = fs::temp_directory_path() / ("hv_bench_playtest_" + std::to_string(::getpid()));
    fs::remove_all(r);
    if (!hv::play::create_new_game(r / "demo", "Bench", "3d")) std::abort();
    for (const BenchTest& t : kTests)
      if (!hv::write_file_atomic(r / "demo" / "tests" / (std::string(t.name) + ".json"), t.text)) std::abort();
    return r;
  }();
  return root;
}

void BM_Playtest(benchmark::State& state) {
  const fs::path folder = starter() / "demo";
  const BenchTest& test = kTests[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(test.name);
  uint64_t ticks = 0;
  for (auto _ : state) {
    hv::play::PlaytestResult r = hv::play::run_headless_playtest(folder, test.name);
    if (!r.passed) {
      state.SkipWithError((std::string(test.name) + ": " + r.failure->message).c_str());
      return;
    }
    ticks = r.ticks;
  }
  state.counters["ticks"] = static_cast<double>(ticks);
  // Seconds per 1,000 ticks, the load included.
  state.counters["s_per_1000_ticks"] = benchmark::Counter(
      static_cast<double>(ticks) / 1000.0 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Playtest)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->MinTime(hv::bench::min_time(1.0));

// A load alone, the share of every test that does not tick.
void BM_FreshLoad(benchmark::State& state) {
  const fs::path folder = starter() / "demo";
  for (auto _ : state) {
    auto game = hv::play::HeadlessGame::open(folder, fs::temp_directory_path() / "hv_bench_playtest_saves");
    if (!game) std::abort();
  }
}
BENCHMARK(BM_FreshLoad)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(starter(), ec);
  return 0;
}
