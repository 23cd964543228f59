// The agent channel in front of a real simulation thread: 10,000 `get`
// round trips, each on a connection of its own as the MCP client makes
// them (its own request bytes and reader), from 1 and from 8 client threads.
// Reports commands per second and the p50 and p99 latency of one round trip.
// Goal: at least 20,000 commands/s with 8 clients.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "engine/agent/agent_server.h"
#include "engine/sim/sim_state.h"
#include "json/text/reader.h"
#include "play/mcp/game_channel.h"

namespace {

using namespace std::chrono_literals;
using hv::Channel;
namespace engine = hv::engine;

constexpr int kRoundTrips = 10000;

// One game for the whole program: the simulation thread with the channel,
// and a stand-in for the window that refuses what needs one.
class Game {
 public:
  Game() {
    engine::SimStart start;
    start.app = app_;
    start.sim = sim_;
    start.tick_rate = 60;
    start.agent_port = uint16_t{0};
    start.debug_gate = gate_;
    start.agent_server = engine::serve_agent_channel(keep_);
    sim_thread_ = engine::start_sim_thread(std::move(start));
    window_ = std::thread([sim = sim_] {
      while (std::optional<engine::SimMessage> m = sim->recv()) {
        if (auto* shot = std::get_if<engine::sim::Screenshot>(&*m))
          std::move(shot->request.request).reply_error("no window");
        else if (auto* request = std::get_if<engine::sim::App>(&*m))
          std::move(request->request.request).reply_error("no window");
      }
    });
    for (int i = 0; i < 5000 && !port_; ++i) {
      std::this_thread::sleep_for(1ms);
      std::lock_guard lock(keep_->mutex);
      if (keep_->server) port_ = keep_->server->address().port;
    }
  }
  ~Game() {
    gate_->release();
    app_->send(engine::app::Quit{});
    sim_thread_.join();
    window_.join();
    std::lock_guard lock(keep_->mutex);
    keep_->server.reset();
  }
  uint16_t port() const { return port_; }

 private:
  std::shared_ptr<Channel<engine::AppMessage>> app_ = std::make_shared<Channel<engine::AppMessage>>();
  std::shared_ptr<Channel<engine::SimMessage>> sim_ = std::make_shared<Channel<engine::SimMessage>>();
  std::shared_ptr<engine::DebugGate> gate_ = std::make_shared<engine::DebugGate>();
  std::shared_ptr<engine::RunningAgentChannel> keep_ = std::make_shared<engine::RunningAgentChannel>();
  std::thread sim_thread_, window_;
  uint16_t port_ = 0;
};

Game& game() {
  static Game g;
  return g;
}

hv::json::Value command(const char* text) { return *hv::json::parse(text); }

bool answered_ok(const std::expected<hv::json::Value, hv::play::GameCallError>& reply) {
  if (!reply) return false;
  const hv::json::Value* ok = reply->find("ok");
  return ok && ok->is_bool() && ok->as_bool();
}

void BM_GetRoundTrips(benchmark::State& state) {
  const auto clients = static_cast<int>(state.range(0));
  const uint16_t port = game().port();
  if (!port) {
    state.SkipWithError("the agent channel did not open");
    return;
  }
  auto spawned = hv::play::send_game_command(
      port, command(R"({"cmd":"spawn","name":"crate","mesh":"cube","position":[1,2,3]})"), 30s);
  if (!answered_ok(spawned)) {
    state.SkipWithError("spawn failed");
    return;
  }
  hv::json::Value get = hv::json::Value::object();
  get.set("cmd", "get");
  get.set("id", *spawned->find("result")->find("id"));
  std::vector<double> latencies;
  std::atomic<int> failures{0};
  double seconds = 0;
  for (auto _ : state) {
    latencies.assign(kRoundTrips, 0.0);
    std::vector<std::thread> threads;
    const auto begin = std::chrono::steady_clock::now();
    for (int c = 0; c < clients; ++c) {
      threads.emplace_back([&, c] {
        for (int i = c; i < kRoundTrips; i += clients) {
          const auto t0 = std::chrono::steady_clock::now();
          if (!answered_ok(hv::play::send_game_command(port, get, 30s))) failures.fetch_add(1);
          latencies[static_cast<size_t>(i)] =
              std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        }
      });
    }
    for (std::thread& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  if (failures.load() > 0) {
    state.SkipWithError((std::to_string(failures.load()) + " round trips failed").c_str());
    return;
  }
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) { return latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
  state.counters["cmds_per_s"] = static_cast<double>(kRoundTrips) * static_cast<double>(state.iterations()) / seconds;
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
}

BENCHMARK(BM_GetRoundTrips)->Arg(1)->Arg(8)->ArgName("clients")->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
