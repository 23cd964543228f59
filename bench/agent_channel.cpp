// The agent channel in front of a real simulation thread: 10,000 `get`
// round trips, each on a connection of its own as the MCP client makes
// them (its own request bytes and reader), from 1 and from 8 client threads.
// Reports commands per second and the p50 and p99 latency of one round trip.
// Goal: at least 20,000 commands/s with 8 clients.
//
// The same clients also run against a bare loopback server that reads each
// request and writes the channel's own answer bytes back on the accepting
// thread, nothing more. For both, the system calls and context switches of
// the whole process per round trip are counted (clients included, through
// the kernel's counters, inherited by every thread started after main
// begins); the channel's runs report their ratios to the bare server's of
// the same client count. Goal: at most 1.5 times the bare server's.

#include <benchmark/benchmark.h>
#include <linux/perf_event.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/agent/agent_server.h"
#include "engine/sim/sim_start.h"
#include "json/text/reader.h"
#include "platform/fs/files.h"
#include "platform/net/loopback.h"
#include "play/mcp/game_channel.h"
#include "bench/bench_size.h"

namespace {

using namespace std::chrono_literals;
using hv::Channel;
namespace engine = hv::engine;
namespace net = hv::net;

const int kRoundTrips = hv::bench::size(10000, 20);

// One kernel counter over this process: the thread that opens it and every
// thread started after that.
class KernelCounter {
 public:
  KernelCounter(uint32_t type, uint64_t config) {
    perf_event_attr a{};
    a.size = sizeof a;
    a.type = type;
    a.config = config;
    a.inherit = 1;
    a.exclude_hv = 1;
    fd_ = static_cast<int>(::syscall(SYS_perf_event_open, &a, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
    if (fd_ < 0) why_ = std::strerror(errno);
  }
  ~KernelCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool open() const { return fd_ >= 0; }
  const std::string& why() const { return why_; }
  uint64_t read() const {
    uint64_t v = 0;
    if (fd_ < 0 || ::read(fd_, &v, sizeof v) != sizeof v) return 0;
    return v;
  }

 private:
  int fd_ = -1;
  std::string why_;
};

// The tracepoint every system call passes, from the tracing file system.
uint64_t syscall_tracepoint() {
  for (const char* path : {"/sys/kernel/tracing/events/raw_syscalls/sys_enter/id",
                           "/sys/kernel/debug/tracing/events/raw_syscalls/sys_enter/id"}) {
    hv::Result<std::string> text = hv::read_file(path);
    if (text) return std::strtoull(text->c_str(), nullptr, 10);
  }
  return 0;
}

struct Counters {
  KernelCounter switches{PERF_TYPE_SOFTWARE, PERF_COUNT_SW_CONTEXT_SWITCHES};
  uint64_t tracepoint = syscall_tracepoint();
  KernelCounter syscalls{tracepoint ? uint32_t{PERF_TYPE_TRACEPOINT} : uint32_t{PERF_TYPE_SOFTWARE},
                         tracepoint ? tracepoint : uint64_t{PERF_COUNT_SW_DUMMY}};
  bool syscalls_counted() const { return tracepoint && syscalls.open(); }
};

Counters* counters = nullptr;

// Per round trip, by server and client count, for the ratios.
struct Costs {
  double syscalls = 0, switches = 0;
};
std::map<int, Costs> bare_costs;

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

// The `get` the clients send, of an entity spawned once, and the channel's
// whole answer to it as bytes.
struct GetCommand {
  hv::json::Value command;
  std::string answer_bytes;
};

const GetCommand* get_command() {
  static const std::optional<GetCommand> made = []() -> std::optional<GetCommand> {
    const uint16_t port = game().port();
    if (!port) return std::nullopt;
    auto spawned = hv::play::send_game_command(
        port, command(R"({"cmd":"spawn","name":"crate","mesh":"cube","position":[1,2,3]})"), 30s);
    if (!answered_ok(spawned)) return std::nullopt;
    GetCommand get;
    get.command = hv::json::Value::object();
    get.command.set("cmd", "get");
    get.command.set("id", *spawned->find("result")->find("id"));
    // The answer exactly as the channel writes it.
    hv::Result<net::Socket> s = net::connect_loopback(port);
    if (!s || !net::send_all(*s, hv::play::game_request_bytes(port, get.command))) return std::nullopt;
    char buffer[16384];
    for (;;) {
      hv::Result<size_t> n = net::receive(*s, buffer, sizeof buffer, 30s);
      if (!n || *n == 0) break;
      get.answer_bytes.append(buffer, *n);
    }
    if (get.answer_bytes.find("\r\n\r\n") == std::string::npos) return std::nullopt;
    return get;
  }();
  return made ? &*made : nullptr;
}

// A loopback server with nothing around it: the accepting thread reads the
// request to the end of its body, writes the answer and closes.
class BareServer {
 public:
  explicit BareServer(std::string answer) : answer_(std::move(answer)) {
    hv::Result<net::Listener> listener = net::listen_loopback(0);
    if (!listener) return;
    listener_ = std::move(*listener);
    thread_ = std::thread([this] { serve(); });
  }
  ~BareServer() {
    stopping_ = true;
    net::shut_down_listener(listener_.socket);
    if (thread_.joinable()) thread_.join();
  }
  uint16_t port() const { return listener_.local.port; }

 private:
  void serve() {
    std::string request;
    char buffer[16384];
    for (;;) {
      const int fd = ::accept4(listener_.socket.fd(), nullptr, nullptr, SOCK_CLOEXEC);
      if (stopping_) {
        if (fd >= 0) ::close(fd);
        return;
      }
      if (fd < 0) continue;
      net::Socket s(fd);
      request.clear();
      size_t need = std::string::npos;
      while (request.size() < need) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
        const size_t end = request.find("\r\n\r\n");
        if (need == std::string::npos && end != std::string::npos) {
          const size_t at = request.find("Content-Length: ");
          need = end + 4 + (at < end ? std::strtoull(request.c_str() + at + 16, nullptr, 10) : 0);
        }
      }
      (void)net::send_all(s, answer_);
    }
  }

  std::string answer_;
  net::Listener listener_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
};

// Round trips from `clients` threads to the port, timed, with latencies and
// the counters' growth per round trip.
void measure_round_trips(benchmark::State& state, uint16_t port, const hv::json::Value& get, Costs& costs) {
  const auto clients = static_cast<int>(state.range(0));
  std::vector<double> latencies;
  std::atomic<int> failures{0};
  double seconds = 0;
  uint64_t trips = 0, syscalls = 0, switches = 0;
  for (auto _ : state) {
    latencies.assign(kRoundTrips, 0.0);
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(clients));
    const uint64_t syscalls_before = counters->syscalls.read(), switches_before = counters->switches.read();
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
    syscalls += counters->syscalls.read() - syscalls_before;
    switches += counters->switches.read() - switches_before;
    trips += kRoundTrips;
    seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  if (failures.load() > 0) {
    state.SkipWithError((std::to_string(failures.load()) + " round trips failed").c_str());
    return;
  }
  std::sort(latencies.begin(), latencies.end());
  const auto at = [&](double q) { return latencies[static_cast<size_t>(q * (latencies.size() - 1))]; };
  state.counters["cmds_per_s"] = static_cast<double>(trips) / seconds;
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  if (counters->switches.open()) {
    costs.switches = static_cast<double>(switches) / static_cast<double>(trips);
    state.counters["switches_per_trip"] = costs.switches;
  }
  if (counters->syscalls_counted()) {
    costs.syscalls = static_cast<double>(syscalls) / static_cast<double>(trips);
    state.counters["syscalls_per_trip"] = costs.syscalls;
  }
}

void BM_BareRoundTrips(benchmark::State& state) {
  const GetCommand* get = get_command();
  if (!get) {
    state.SkipWithError("the agent channel did not answer the set-up");
    return;
  }
  BareServer bare(get->answer_bytes);
  if (!bare.port()) {
    state.SkipWithError("the bare server could not listen");
    return;
  }
  measure_round_trips(state, bare.port(), get->command, bare_costs[static_cast<int>(state.range(0))]);
}

void BM_GetRoundTrips(benchmark::State& state) {
  const GetCommand* get = get_command();
  if (!get) {
    state.SkipWithError("the agent channel did not answer the set-up");
    return;
  }
  Costs costs;
  measure_round_trips(state, game().port(), get->command, costs);
  const auto bare = bare_costs.find(static_cast<int>(state.range(0)));
  if (bare == bare_costs.end()) return;
  if (bare->second.syscalls > 0 && costs.syscalls > 0)
    state.counters["syscalls_vs_bare"] = costs.syscalls / bare->second.syscalls;
  if (bare->second.switches > 0 && costs.switches > 0)
    state.counters["switches_vs_bare"] = costs.switches / bare->second.switches;
}

// The bare server first, so that each channel run has its figures to compare.
BENCHMARK(BM_BareRoundTrips)->Arg(1)->Arg(8)->ArgName("clients")->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_GetRoundTrips)->Arg(1)->Arg(8)->ArgName("clients")->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts, so that every later thread is counted.
  Counters kernel;
  counters = &kernel;
  if (!kernel.switches.open())
    std::fprintf(stderr, "context switches are not counted: %s\n", kernel.switches.why().c_str());
  if (!kernel.syscalls_counted())
    std::fprintf(stderr, "system calls are not counted: %s\n",
                 kernel.tracepoint ? kernel.syscalls.why().c_str() : "the tracing file system is not mounted");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
