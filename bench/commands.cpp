// Commands the way the agent channel runs them, on the 3d starter project
// loaded with the game's command hooks and 10,000 entities more: the request
// body parsed, a checked request dispatched on the simulation state (the
// game's handlers first, then the engine's), and the reply written as text.
// Reported per operation: get by id, get of an id no entity has (an error
// reply), and spawn followed by remove (per pair). Goals: get under 2 µs,
// spawn under 20 µs per command.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_state.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/playtest/playtest_hooks.h"
#include "play/templates/new_game.h"
#include "bench/bench_size.h"

namespace {

namespace fs = std::filesystem;
using hv::engine::SimState;

const int kWorld = hv::bench::size(10000, 100);

// The body of one POST, in and out as the connection thread handles it.
std::string answer(SimState& sim, std::string_view body) {
  hv::Result<hv::json::Value> command = hv::json::parse(body);
  if (!command) std::abort();
  const hv::json::Value* cmd = command->find("cmd");
  auto [request, reply] = hv::engine::CommandRequest::make(std::string(cmd->as_string()), std::move(*command));
  request.checked = true;
  hv::engine::dispatch_agent_command(sim, std::move(request));
  std::optional<hv::json::Value> out;
  if (reply.poll(out) != hv::engine::OneShotReceiver<hv::json::Value>::State::Ready) std::abort();
  return hv::json::to_text(*out);
}

// One loaded game for the whole run.
SimState& loaded_game() {
  static SimState* sim = [] {
    const fs::path root = fs::temp_directory_path() / ("hv_bench_commands_" + std::to_string(::getpid()));
    fs::remove_all(root);
    if (!hv::play::create_new_game(root / "demo", "Bench", "3d")) std::abort();
    auto* s = new SimState();
    hv::engine::SimStart start;
    start.project_folder = (root / "demo").string();
    std::unique_ptr<hv::engine::SimHooks> hooks = hv::play::make_play_command_hooks();
    hooks->open_game(start);
    s->hooks = std::move(hooks);
    s->app = std::make_shared<hv::Channel<hv::engine::AppMessage>>();
    s->sim = std::make_shared<hv::Channel<hv::engine::SimMessage>>();
    s->mailbox = std::make_shared<hv::engine::FrameMailbox>();
    hv::engine::run_start_pass(*s);
    for (int i = 0; i < kWorld; ++i) {
      answer(*s, R"({"cmd":"spawn","name":"crate)" + std::to_string(i) + R"(","position":[)" + std::to_string(i) +
                     R"(,1,2],"mesh":"sphere","color":"#ff8000"})");
    }
    fs::remove_all(root);
    return s;
  }();
  return *sim;
}

// get by id: of entities that exist, or of ids past the last.
void run_gets(benchmark::State& state, bool missing) {
  SimState& sim = loaded_game();
  const uint64_t count = sim.engine.entities.size();
  std::vector<std::string> bodies;
  for (uint64_t i = 0; i < 1024; ++i) {
    const uint64_t id = missing ? count + 1000 + i : 1 + (i * 7919) % count;
    bodies.push_back(R"({"cmd":"get","id":)" + std::to_string(id) + "}");
  }
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    std::string reply = answer(sim, bodies[i++ & 1023]);
    bytes += reply.size();
    benchmark::DoNotOptimize(reply);
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}

void BM_Get(benchmark::State& state) { run_gets(state, false); }
void BM_GetMissing(benchmark::State& state) { run_gets(state, true); }

void BM_SpawnRemove(benchmark::State& state) {
  SimState& sim = loaded_game();
  const std::string spawn =
      R"({"cmd":"spawn","name":"probe","mesh":"cube","position":[1,2,3],"rotation":[0,45,0],"scale":[1,2,1],)"
      R"("color":"#336699","body":"dynamic","tag":3})";
  for (auto _ : state) {
    std::string made = answer(sim, spawn);
    const std::size_t at = made.find("\"id\":");
    std::string gone = answer(sim, R"({"cmd":"remove","id":)" + made.substr(at + 5, made.find(',', at) - at - 5) + "}");
    benchmark::DoNotOptimize(gone);
  }
  // One iteration is one spawn and one remove: Time is per pair.
}

}  // namespace

BENCHMARK(BM_Get)->Iterations(hv::bench::iterations(200000))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetMissing)->Iterations(hv::bench::iterations(200000))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpawnRemove)->Iterations(hv::bench::iterations(20000))->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
