// The collaboration host under a stranger's load: the real halvern-collab on
// 127.0.0.1 while 500 connections that never say who they are knock on both
// of its ports, kept at 500 whatever the host closes. Two crowds: idle and
// slow connections from one other address, and connections from 32
// addresses that shake hands and send a 40 KiB line each (the most a
// stranger can make the host hold). Reports the host's resident memory
// before and at its highest during 5 s of each (goal: what the strangers
// hold stays under 64 MiB) and how long a session request from this
// computer takes meanwhile, its TLS handshake included (95th percentile).

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_size.h"
#include "json/text/reader.h"
#include "net/tests/free_ports.h"
#include "net/tests/stranger_flood.h"
#include "net/tls/tls_link.h"
#include "platform/os/process.h"

namespace {

namespace fs = std::filesystem;
namespace net = hv::net;
using Clock = std::chrono::steady_clock;
using Flood = net::testing::StrangerFlood;

// The host's resident bytes, from /proc; 0 when unreadable.
double resident_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// The processor time the host has used, in milliseconds; 0 when unreadable.
double cpu_ms(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  double ticks = 0;
  // After the name: state is field 3; user and system time are fields 14 and 15.
  for (int i = 3; i <= 15 && rest >> field; ++i)
    if (i >= 14) ticks += std::stod(field);
  return ticks * 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The first line the host writes: {"pin":…,"type":"ready"}; empty on failure.
std::string read_pin(int fd) {
  std::string text;
  const auto until = Clock::now() + std::chrono::seconds(20);
  while (text.find('\n') == std::string::npos && Clock::now() < until) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char bytes[512];
    const ssize_t n = ::read(fd, bytes, sizeof bytes);
    if (n <= 0) return {};
    text.append(bytes, static_cast<std::size_t>(n));
  }
  auto ready = hv::json::parse(text.substr(0, text.find('\n')));
  return ready && ready->is_object() ? hv::json::string_member(*ready, "pin") : std::string();
}

// One session request of someone the host does not know, from connecting
// to the refusal; a negative time when it got no answer.
double request_ms(const net::TlsContext& tls, std::uint16_t port, const std::string& pin) {
  const auto start = Clock::now();
  auto link = net::connect_pinned(tls, "127.0.0.1:" + std::to_string(port), pin, net::kCollabLineLimit,
                                  std::chrono::seconds(10));
  if (!link) return -1;
  link->write_line(R"({"member":"m","op":"members","project":"p","secret":"s"})");
  auto answer = net::read_link_line(*link, net::TlsClock::now() + std::chrono::seconds(10));
  if (!answer) return -1;
  link->close();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_HostUnderStrangers(benchmark::State& state) {
  const bool heavy = state.range(0) == 1;
  const std::uint16_t port = net::testing::free_port_pair();
  if (port == 0) return state.SkipWithError("no free pair of ports on 127.0.0.1");
  const fs::path data = fs::temp_directory_path() / ("hv-bench-flood-" + std::to_string(::getpid()));
  fs::remove_all(data);
  hv::ProcessSpec spec;
  spec.program = HV_COLLAB_PROGRAM;
  spec.args = {"-http", "127.0.0.1:" + std::to_string(port), "-live", "127.0.0.1:" + std::to_string(port + 1),
               "-self-signed", "-parent-stdin", "-ready-json", "-data", data.string()};
  spec.pipe_stderr = false;
  auto host = hv::Process::spawn(spec);
  if (!host) return state.SkipWithError(host.error().message.c_str());
  const std::string pin = read_pin(host->stdout_fd());
  auto tls = net::TlsContext::client();
  if (pin.empty() || !tls) return state.SkipWithError("the host did not start");

  Flood::Options crowd{.ports = {port, static_cast<std::uint16_t>(port + 1)}, .count = 500};
  if (heavy) {
    for (std::uint8_t n = 10; n < 42; ++n) crowd.from.push_back(net::testing::loopback_ip(n));
    crowd.kinds = {Flood::Kind::Heavy};
  } else {
    crowd.from = {net::testing::loopback_ip(2)};
    crowd.kinds = {Flood::Kind::Idle, Flood::Kind::Slow};
  }
  const auto span = std::chrono::milliseconds(hv::bench::size(5'000, 500));
  for (auto _ : state) {
    // A request first, so the host's memory includes what serving one takes.
    request_ms(*tls, port, pin);
    const double before = resident_mib(host->pid());
    const double cpu_before = cpu_ms(host->pid());
    double peak = before;
    std::vector<double> requests;
    std::uint64_t opened = 0, unanswered = 0;
    {
      Flood flood(crowd);
      const auto until = Clock::now() + span;
      auto next_request = Clock::now();
      while (Clock::now() < until) {
        peak = std::max(peak, resident_mib(host->pid()));
        if (Clock::now() >= next_request) {
          const double ms = request_ms(*tls, port, pin);
          if (ms < 0) ++unanswered;
          else requests.push_back(ms);
          next_request = Clock::now() + std::chrono::milliseconds(100);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      opened = flood.opened();
    }
    state.counters["host_cpu_share"] = (cpu_ms(host->pid()) - cpu_before) / static_cast<double>(span.count());
    std::sort(requests.begin(), requests.end());
    state.counters["host_mib_before"] = before;
    state.counters["host_mib_peak"] = peak;
    state.counters["strangers_mib"] = peak - before;
    state.counters["strangers_opened"] = static_cast<double>(opened);
    state.counters["request_p95_ms"] = requests.empty() ? -1 : requests[requests.size() * 95 / 100];
    state.counters["requests_unanswered"] = static_cast<double>(unanswered);
    if (peak - before > 64.0) state.counters["strangers_over_goal"] = 1;
  }
  host->close_stdin();
  host->wait();
  fs::remove_all(data);
}
BENCHMARK(BM_HostUnderStrangers)->Arg(0)->Arg(1)->ArgName("heavy")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
