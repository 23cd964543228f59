// The relay server under broadcast load: loopback clients each send small
// messages to all the others, in rounds with a few rounds in flight (so no
// client's queue nears the server's line limit), for a fixed time. Reports
// lines delivered per second and the p99 delay from a send to each receipt.
// Runs at 64 clients against the starter's Go relay (its limit) and ours,
// then ours at 256. Goals: at 64 clients at least the Go relay's rate
// (reported as a ratio); at 256, 500,000 lines a second.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_size.h"
#include "net/server/relay_server.h"
#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "platform/net/tcp.h"
#include "play/templates/relay_server.h"

namespace {

namespace fs = std::filesystem;
namespace net = hv::net;
using BenchClock = std::chrono::steady_clock;

// Client i belongs to worker i % 4, so 64 clients make 16 for each thread.
constexpr int kWorkers = 4;
// Rounds a client may be ahead of the slowest delivery: 3 × 255 lines stay
// under our 1,024-line queues, 3 × 63 under the Go relay's 256.
constexpr uint64_t kRoundsInFlight = 3;

// The second value is the short one, for a quick run. run_load both times its loop by this and
// divides by it for the rate.
double seconds() { return hv::bench::size(3.0, 0.2); }

// Sender and receiver are threads of this one process, so both read the same steady clock and
// their stamps can be subtracted directly.
uint64_t now_ns() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(BenchClock::now().time_since_epoch()).count());
}

// Returns a connected blocking socket that the caller must close, or -1. A failed socket() needs
// no check of its own, because connect on -1 fails as well.
int connect_to(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  // Without this, Nagle's algorithm could hold a small line back until earlier data is
  // acknowledged, and that wait would be counted as the relay's delay.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// Reads from `fd` until its first line has come; false on end or time-out.
bool first_line(int fd, std::string& rest) {
  // One deadline covers the whole wait, however many pieces the line comes in.
  const auto deadline = BenchClock::now() + std::chrono::seconds(10);
  char buf[4096];
  while (rest.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BenchClock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // A time-out or an interrupted poll goes back to the deadline check, which decides whether to
    // give up.
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    rest.append(buf, static_cast<std::size_t>(n));
  }
  // Bytes after the newline stay in `rest`, so lines that came along with the greeting are not
  // lost to the worker. A first line of another shape counts as a failure too.
  return rest.starts_with("{\"id\":");
}

// The figures count only while `error` is empty; report() then publishes them, otherwise it skips
// the benchmark with the text.
struct LoadResult {
  double lines_per_second = 0;
  double p99_ms = 0;
  std::string error;
};

// One client as a worker drives it.
struct BenchClient {
  int fd = -1;
  std::string in;
  std::string out;  // bytes not yet taken by the socket
};

// Joins every client before any thread starts, since a round counts as complete only when all the
// others can receive it. The calling thread then just sleeps through the run and collects the
// results after the join.
LoadResult run_load(uint16_t port, int clients, double duration) {
  LoadResult result;
  std::vector<BenchClient> all(static_cast<std::size_t>(clients));
  for (BenchClient& c : all) {
    c.fd = connect_to(port);
    if (c.fd < 0 || !first_line(c.fd, c.in)) {
      result.error = "a client could not join the relay";
      for (BenchClient& x : all)
        if (x.fd >= 0) ::close(x.fd);
      return result;
    }
  }
  // Each client's line goes to all but its sender: 64 clients make 64 × 63 = 4,032 deliveries a
  // round, 256 make 65,280.
  const uint64_t per_round = static_cast<uint64_t>(clients) * static_cast<uint64_t>(clients - 1);
  // This total paces the senders and includes late lines; delivered_in_time stops at `end` and is
  // the one the rate comes from.
  std::atomic<uint64_t> delivered{0};
  std::atomic<uint64_t> delivered_in_time{0};
  std::atomic<bool> stop{false};
  // One vector for each worker, so samples are stored without a lock and merged after the join.
  std::vector<std::vector<uint64_t>> samples(kWorkers);
  const uint64_t start = now_ns();
  const uint64_t end = start + static_cast<uint64_t>(duration * 1e9);

  auto worker = [&](int w) {
    std::vector<BenchClient*> mine;
    const int ep = ::epoll_create1(EPOLL_CLOEXEC);
    for (int i = w; i < clients; i += kWorkers) {
      BenchClient* c = &all[static_cast<std::size_t>(i)];
      ::fcntl(c->fd, F_SETFL, O_NONBLOCK);
      epoll_event ev{};
      ev.events = EPOLLIN;
      // The pointer stays valid because `all` is not resized after the clients have joined.
      ev.data.ptr = c;
      ::epoll_ctl(ep, EPOLL_CTL_ADD, c->fd, &ev);
      mine.push_back(c);
    }
    // Rounds this worker has queued so far. With 64 clients, rounds 0 to 2 go out at once; round 3
    // needs delivered + 12,096 >= 16,128, so it waits until 4,032 lines have arrived.
    uint64_t round = 0;
    uint64_t counter = 0;
    std::vector<uint64_t>& mine_samples = samples[static_cast<std::size_t>(w)];
    char buf[65536];
    epoll_event events[64];
    while (!stop.load(std::memory_order_relaxed)) {
      const uint64_t t = now_ns();
      // The next round goes out once the one kRoundsInFlight back arrived.
      if (t < end && delivered.load(std::memory_order_relaxed) + kRoundsInFlight * per_round >= (round + 1) * per_round) {
        // The send time is the message itself, so a receiver needs no table of sends. It is taken
        // before queueing, so time spent waiting in `out` counts towards the delay.
        const std::string line = "{\"type\":\"send\",\"data\":" + std::to_string(t) + "}\n";
        for (BenchClient* c : mine) c->out += line;
        ++round;
      }
      for (BenchClient* c : mine) {
        while (!c->out.empty()) {
          const ssize_t n = ::send(c->fd, c->out.data(), c->out.size(), MSG_NOSIGNAL);
          // A full socket buffer ends the loop; the unsent rest stays at the front of `out` and
          // goes out on a later pass, so no line is cut.
          if (n <= 0) break;
          c->out.erase(0, static_cast<std::size_t>(n));
        }
      }
      // The 1 ms limit lets a worker with nothing to read still see `stop`, start a due round and
      // retry unsent bytes. The polling is level-triggered, so one recv per event is enough: data
      // left in the socket is reported again.
      const int ready = ::epoll_wait(ep, events, 64, 1);
      for (int e = 0; e < ready; ++e) {
        auto* c = static_cast<BenchClient*>(events[e].data.ptr);
        const ssize_t n = ::recv(c->fd, buf, sizeof buf, 0);
        if (n <= 0) continue;
        c->in.append(buf, static_cast<std::size_t>(n));
        std::size_t from = 0, nl;
        // One time serves all lines of this read.
        const uint64_t got = now_ns();
        uint64_t msgs = 0;
        while ((nl = c->in.find('\n', from)) != std::string::npos) {
          std::string_view line(c->in.data() + from, nl - from);
          from = nl + 1;
          // Other lines, such as what is left of the greeting, are passed over and not counted.
          if (!line.starts_with("{\"data\":")) continue;
          uint64_t sent = 0;
          // 8 is the length of the prefix tested above; from_chars stops at the first character
          // that is not a digit.
          std::from_chars(line.data() + 8, line.data() + line.size(), sent);
          ++msgs;
          // Keeps one line in eight to bound the memory: 1,500,000 lines leave about 187,500
          // samples. The comparison keeps the unsigned subtraction from wrapping.
          if ((++counter & 7) == 0 && got > sent) mine_samples.push_back(got - sent);
        }
        // Leaves just the unfinished last line, or everything if no newline came.
        c->in.erase(0, from);
        // Relaxed order is enough, as the counter publishes no other data; the samples are handed
        // over by the join.
        delivered.fetch_add(msgs, std::memory_order_relaxed);
        if (got <= end) delivered_in_time.fetch_add(msgs, std::memory_order_relaxed);
      }
    }
    ::close(ep);
  };
  std::vector<std::thread> threads;
  for (int w = 0; w < kWorkers; ++w) threads.emplace_back(worker, w);
  std::this_thread::sleep_for(std::chrono::nanoseconds(end - start));
  // What is on its way still arrives and is counted, but not for the rate.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  stop = true;
  // The join must come before the sockets are closed and the samples read, since the workers use
  // both until they end.
  for (std::thread& t : threads) t.join();
  for (BenchClient& c : all) ::close(c.fd);
  std::vector<uint64_t> merged;
  for (auto& s : samples) merged.insert(merged.end(), s.begin(), s.end());
  result.lines_per_second = static_cast<double>(delivered_in_time.load()) / duration;
  if (!merged.empty()) {
    // The index is below the size for any non-empty set: 1,000 samples give 990. nth_element puts
    // that one value in its place without a full sort. Samples that arrived after `end` are
    // included, so the slowest lines are not left out.
    const std::size_t at = merged.size() * 99 / 100;
    std::nth_element(merged.begin(), merged.begin() + static_cast<std::ptrdiff_t>(at), merged.end());
    result.p99_ms = static_cast<double>(merged[at]) / 1e6;
  }
  if (delivered_in_time.load() == 0) result.error = "no line was delivered";
  return result;
}

// The starter's Go relay, built once in a temporary folder and started on a
// free loopback port.
class GoRelay {
 public:
  // A failure sets error_ and returns rather than throwing, so the destructor still runs and
  // removes the folder. Callers must check error() before they use port().
  GoRelay() {
    auto version = hv::run_captured({"go", {"env", "GOVERSION"}});
    if (!version || version->status != 0) {
      error_ = "no Go toolchain on this machine (Debian's golang-go)";
      return;
    }
    std::string v = version->out.substr(2);
    // Cuts before the second dot, so a patch number is dropped; with no second dot the whole text
    // stays and the loop below takes off its newline.
    v = v.substr(0, v.find('.', v.find('.') + 1));
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
    // The process id keeps two runs at the same time out of each other's folder.
    dir_ = fs::temp_directory_path() / ("hv-bench-relay-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (!hv::write_file_atomic(dir_ / "main.go", hv::play::kRelayServerSource) ||
        !hv::write_file_atomic(dir_ / "go.mod", "module space/server\n\ngo " + v + "\n")) {
      error_ = "cannot write the Go relay's source";
      return;
    }
    // Caches and home lie inside dir_, so they go away with it. The proxy and toolchain settings
    // keep the build from downloading anything, and with cgo off it needs no C compiler.
    const std::vector<std::pair<std::string, std::string>> env = {
        {"GOCACHE", (dir_ / "cache").string()}, {"GOPATH", (dir_ / "gopath").string()},
        {"GOFLAGS", "-mod=mod"},                {"GOPROXY", "off"},
        {"GOTOOLCHAIN", "local"},               {"CGO_ENABLED", "0"},
        {"HOME", dir_.string()}};
    auto built = hv::run_captured({.program = "go", .args = {"build", "-o", "relay", "."}, .cwd = dir_, .env = env});
    if (!built || built->status != 0) {
      error_ = "go build failed: " + (built ? built->err : built.error().message);
      return;
    }
    // Port 0 lets the system choose a free one, which is why the port has to be read from the log
    // below.
    auto server = hv::Process::spawn(
        {.program = dir_ / "relay", .env = {{"SERVER_ADDR", "127.0.0.1:0"}}, .pipe_stdin = false, .pipe_stdout = false});
    if (!server) {
      error_ = server.error().message;
      return;
    }
    process_ = std::make_unique<hv::Process>(std::move(*server));
    std::string log;
    const auto deadline = BenchClock::now() + std::chrono::seconds(10);
    while (log.find('\n') == std::string::npos && BenchClock::now() < deadline) {
      pollfd p{process_->stderr_fd(), POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char chunk[512];
      const ssize_t n = ::read(process_->stderr_fd(), chunk, sizeof chunk);
      // If the relay ends early, the search below fails and the error carries whatever it had
      // logged.
      if (n <= 0) break;
      log.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t at = log.find("listening on 127.0.0.1:");
    if (at == std::string::npos) {
      error_ = "the Go relay did not say where it listens: " + log;
      return;
    }
    // 23 is the length of the text searched for, so the number starts right behind it; stoi stops
    // at the line's end.
    port_ = static_cast<uint16_t>(std::stoi(log.substr(at + 23)));
  }
  ~GoRelay() {
    // The process is let go before the folder that holds its program.
    process_.reset();
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  uint16_t port() const { return port_; }
  const std::string& error() const { return error_; }

 private:
  fs::path dir_;
  std::unique_ptr<hv::Process> process_;
  uint16_t port_ = 0;
  std::string error_;
};

// Set by BM_GoRelay and read by BM_Relay, so the Go run has to come first. It stays 0 when there
// was no Go run or it failed, and then no ratio is reported.
double go_rate_at_64 = 0;

void report(benchmark::State& state, const LoadResult& r) {
  if (!r.error.empty()) {
    state.SkipWithError(r.error.c_str());
    return;
  }
  state.counters["lines_per_s"] = r.lines_per_second;
  state.counters["p99_ms"] = r.p99_ms;
}

void BM_GoRelay(benchmark::State& state) {
  // Built and started ahead of the timed loop, so the Go build is not part of the measured time.
  GoRelay go;
  if (!go.error().empty()) {
    state.SkipWithError(go.error().c_str());
    return;
  }
  LoadResult r;
  for (auto _ : state) r = run_load(go.port(), static_cast<int>(state.range(0)), seconds());
  go_rate_at_64 = r.lines_per_second;
  report(state, r);
}

void BM_Relay(benchmark::State& state) {
  net::SocketAddress at;
  at.ip.bytes = {127, 0, 0, 1};
  hv::Result<net::Socket> listener = net::listen_address(at, 1024);
  if (!listener || !net::set_non_blocking(*listener, true)) {
    state.SkipWithError("cannot listen on loopback");
    return;
  }
  hv::Result<net::RelayServer> server = net::RelayServer::start(std::move(*listener));
  if (!server) {
    state.SkipWithError(server.error().message.c_str());
    return;
  }
  LoadResult r;
  // The port is read back from the running server.
  for (auto _ : state) r = run_load(server->local().port, static_cast<int>(state.range(0)), seconds());
  report(state, r);
  // The ratio makes sense only at the client count the Go relay ran with: 600,000 lines against
  // 400,000 would give 1.5.
  if (r.error.empty() && state.range(0) == 64 && go_rate_at_64 > 0)
    state.counters["ratio_to_go"] = r.lines_per_second / go_rate_at_64;
}

// Registered by hand because the set depends on the run's size. One iteration is enough, as
// run_load keeps its own time, and real time is used because the work happens on other threads.
void register_relay_benchmarks() {
  // A smoke run leaves the Go build out: it only checks that ours runs.
  if (!hv::bench::smoke())
    benchmark::RegisterBenchmark("BM_GoRelay", BM_GoRelay)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
  for (int clients : {hv::bench::size(64, 4), hv::bench::size(256, 8)})
    benchmark::RegisterBenchmark("BM_Relay", BM_Relay)->Arg(clients)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  register_relay_benchmarks();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
