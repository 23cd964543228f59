// Engine commands from JSON text to reply text, the way the agent channel
// runs them: `get` on a world of 10,000 entities, and `spawn` followed by
// `remove`. Goals: get under 2 µs, spawn under 20 µs per command.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/commands/route.h"
#include "engine/core/engine.h"

namespace {

using hv::engine::answer_command_text;
using hv::engine::Engine;
using hv::engine::FrameInfo;
using hv::engine::RouteOptions;

constexpr int kWorld = 10000;

void fill(Engine& engine, const FrameInfo& frame) {
  for (int i = 0; i < kWorld; ++i) {
    std::string cmd = R"({"cmd":"spawn","name":"crate)" + std::to_string(i) + R"(","position":[)" +
                      std::to_string(i) + R"(,1,2],"mesh":"sphere","color":"#ff8000"})";
    answer_command_text(engine, frame, cmd);
  }
}

void run_get(benchmark::State& state, bool checked) {
  Engine engine;
  FrameInfo frame;
  fill(engine, frame);
  RouteOptions options;
  options.check_args = checked;
  std::vector<std::string> commands;
  for (int i = 0; i < 1024; ++i) {
    commands.push_back(R"({"cmd":"get","id":)" + std::to_string(1 + (i * 7919) % kWorld) + "}");
  }
  std::size_t i = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string reply = answer_command_text(engine, frame, commands[i++ & 1023], options);
    bytes += reply.size();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_Get(benchmark::State& state) { run_get(state, false); }
void BM_GetChecked(benchmark::State& state) { run_get(state, true); }

void BM_SpawnRemove(benchmark::State& state) {
  Engine engine;
  FrameInfo frame;
  fill(engine, frame);
  const std::string spawn =
      R"({"cmd":"spawn","name":"probe","mesh":"cube","position":[1,2,3],"rotation":[0,45,0],"scale":[1,2,1],)"
      R"("color":"#336699","body":"dynamic","tag":3})";
  uint64_t next = static_cast<uint64_t>(kWorld) + 1;
  for (auto _ : state) {
    std::string made = answer_command_text(engine, frame, spawn);
    std::string gone = answer_command_text(engine, frame, R"({"cmd":"remove","id":)" + std::to_string(next++) + "}");
    benchmark::DoNotOptimize(made);
    benchmark::DoNotOptimize(gone);
  }
  // One iteration is one spawn and one remove: Time is per pair.
}

}  // namespace

BENCHMARK(BM_Get)->Iterations(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetChecked)->Iterations(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnRemove)->Iterations(100000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
