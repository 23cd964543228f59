#pragma once
// For the agent channel's tests: a stand-in engine that answers requests by
// a rule, a real simulation thread with a small game and the channel's
// server in front of it on an ephemeral port, and a raw client.

#include <sys/socket.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/agent/agent_server.h"
#include "engine/commands/route.h"
#include "engine/sim/sim_start.h"
#include "engine/tests/command_sets.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/net/loopback.h"

namespace hv::engine::testing {

using namespace std::chrono_literals;

inline json::Value J(std::string_view text) {
  Result<json::Value> v = json::parse(text);
  if (!v) throw std::runtime_error("bad JSON in a test: " + v.error().message);
  return std::move(*v);
}

inline std::string compact(const json::Value& v) { return json::to_text(v); }

// Answers each request on its own thread by `rule`: a reply object, or
// nothing to keep the request unanswered (held until the engine stops), or
// `drop` to let it go unanswered at once.
struct FakeEngine {
  struct Seen {
    std::string name;
    json::Value args;
    bool checked = false;
  };
  enum class Fate { Answer, Hold, Drop };
  struct Outcome {
    Fate fate = Fate::Answer;
    json::Value reply;
  };
  using Rule = std::function<Outcome(const std::string& name, const json::Value& args)>;

  static Outcome ok(json::Value result) { return {Fate::Answer, ok_reply(std::move(result))}; }
  static Outcome error(std::string text) { return {Fate::Answer, error_reply(std::move(text))}; }
  static Outcome hold() { return {Fate::Hold, {}}; }
  static Outcome drop() { return {Fate::Drop, {}}; }

  std::shared_ptr<Channel<AgentRequest>> requests = std::make_shared<Channel<AgentRequest>>();
  std::shared_ptr<DebugGate> gate = std::make_shared<DebugGate>();
  std::atomic<int> wakes{0};
  double scale = 1.0;
  const CommandSet* commands = &engine_commands();  // whose rows give the time limits

  explicit FakeEngine(Rule r) : rule_(std::move(r)) {
    thread_ = std::thread([this] {
      while (std::optional<AgentRequest> request = requests->recv()) {
        const Outcome out = rule_(request->name, request->args);
        {
          std::lock_guard lock(mutex_);
          seen_.push_back({request->name, request->args, request->checked});
        }
        if (out.fate == Fate::Answer) {
          request->reply.send(out.reply);
        } else if (out.fate == Fate::Hold) {
          std::lock_guard lock(mutex_);
          held_.push_back(std::move(*request));
        }
      }
    });
  }
  ~FakeEngine() {
    requests->close();
    thread_.join();
  }

  EngineLink link() {
    return EngineLink{requests, [this] { ++wakes; }, gate, AgentTiming{scale}, commands};
  }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const Seen& s : seen()) out.push_back(s.name);
    return out;
  }
  // Answers the held requests now; gives how many replies still found
  // someone waiting.
  size_t answer_held() {
    std::lock_guard lock(mutex_);
    size_t delivered = 0;
    for (AgentRequest& r : held_) delivered += r.reply.send(ok_reply(json::Value("late"))) ? 1 : 0;
    held_.clear();
    return delivered;
  }

 private:
  Rule rule_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
  std::vector<AgentRequest> held_;
  std::thread thread_;
};

// A script stopped at a breakpoint, parked in the gate until let go.
struct StoppedScript {
  std::shared_ptr<DebugGate> gate;
  std::atomic<int> action{-1};
  std::thread thread;

  StoppedScript(std::shared_ptr<DebugGate> g, std::string file, uint32_t line) : gate(std::move(g)) {
    DebugStop stop;
    stop.file = std::move(file);
    stop.line = line;
    stop.reason = "breakpoint";
    thread = std::thread([this, stop] { action = gate->take_debug_pause(stop); });
    while (!gate->current_stop()) std::this_thread::sleep_for(1ms);
  }
  ~StoppedScript() {
    gate->release();
    thread.join();
  }
};

// The game of the channel's tests: errors and layout answer what the test
// sets, later never answers, echo answers its v.
struct ChannelGameState {
  std::mutex mutex;
  json::Value errors = json::Value::array();
  std::optional<json::Value> layout;  // nothing: layout fails
};

inline constexpr std::array<CommandRow, 4> kChannelGameRows = {{
    {.name = "errors", .args = "clear?", .about = "The script and file errors."},
    {.name = "layout", .args = "greys?, access?", .about = "Checks the layout."},
    {.name = "later", .args = "", .about = "Answers later."},
    {.name = "echo", .args = "v?", .about = "Answers with its v."},
}};
// The engine's rows, then the game's.
inline const CommandSet& channel_game_commands() {
  static const std::unique_ptr<CommandSet> set = engine_rows_and(kChannelGameRows);
  return *set;
}

struct ChannelGame : SimHooks {
  std::shared_ptr<ChannelGameState> state;
  std::vector<OneShotSender<Result<json::Value>>> later;

  explicit ChannelGame(std::shared_ptr<ChannelGameState> s) : state(std::move(s)) {}
  const CommandSet& commands() const override { return channel_game_commands(); }
  std::optional<GameAnswer> run_game_command(Engine&, MainExchange&, std::string_view name,
                                             const json::Value& args) override {
    std::lock_guard lock(state->mutex);
    if (name == "errors") return GameAnswer{EngineCommandResult::reply(state->errors), {}};
    if (name == "layout") {
      if (!state->layout) return GameAnswer{EngineCommandResult::failed("layout failed"), {}};
      return GameAnswer{EngineCommandResult::reply(*state->layout), {}};
    }
    if (name == "echo") {
      const json::Value* v = args.find("v");
      return GameAnswer{EngineCommandResult::reply(v ? *v : json::Value(true)), {}};
    }
    if (name == "later") {
      auto [sender, receiver] = one_shot<Result<json::Value>>();
      later.push_back(std::move(sender));
      return GameAnswer{EngineCommandResult::reply(json::Value()), std::move(receiver)};
    }
    return std::nullopt;
  }
};

inline std::string round_trip(uint16_t port, std::string_view request, bool finish = false);

// A real simulation thread with the channel's server in front of it, and a
// main thread without a window that refuses what needs one.
struct RunningChannel {
  std::shared_ptr<Channel<AppMessage>> app = std::make_shared<Channel<AppMessage>>();
  std::shared_ptr<Channel<SimMessage>> sim = std::make_shared<Channel<SimMessage>>();
  std::shared_ptr<DebugGate> gate = std::make_shared<DebugGate>();
  std::shared_ptr<RunningAgentChannel> keep = std::make_shared<RunningAgentChannel>();
  std::shared_ptr<ChannelGameState> game = std::make_shared<ChannelGameState>();
  std::thread sim_thread, window;

  explicit RunningChannel(AgentServerOptions options = {}, uint32_t tick_rate = 100) {
    SimStart start;
    start.app = app;
    start.sim = sim;
    start.tick_rate = tick_rate;
    start.agent_port = uint16_t{0};
    start.debug_gate = gate;
    start.hooks = std::make_unique<ChannelGame>(game);
    start.agent_server = serve_agent_channel(keep, std::move(options));
    ::testing::internal::CaptureStdout();
    sim_thread = start_sim_thread(std::move(start));
    window = std::thread([sim = sim] {
      while (std::optional<SimMessage> m = sim->recv()) {
        if (auto* shot = std::get_if<sim::Screenshot>(&*m))
          std::move(shot->request.request).reply_error("screenshot needs a window; this run has none");
        else if (auto* request = std::get_if<sim::App>(&*m))
          std::move(request->request.request).reply_error(request->request.request.name + " needs a window");
      }
    });
    for (int i = 0; i < 2000 && !server(); ++i) std::this_thread::sleep_for(1ms);
    // The simulation thread prints the address after the server is kept;
    // once it has answered a request, the line is out.
    if (server()) (void)round_trip(port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    printed = ::testing::internal::GetCapturedStdout();
  }
  ~RunningChannel() {
    stop_sim();
    std::lock_guard lock(keep->mutex);
    keep->server.reset();
  }

  void stop_sim() {
    if (!sim_thread.joinable()) return;
    gate->release();
    app->send(app::Quit{});
    sim_thread.join();
    window.join();
  }

  AgentChannelServer* server() {
    std::lock_guard lock(keep->mutex);
    return keep->server.get();
  }
  uint16_t port() { return server()->address().port; }

  std::string printed;
};

// Sends the bytes (then, with `finish`, ends the sending side) and reads
// everything until the server closes.
// Everything the other side sends until it closes (or stays silent for
// `wait`).
inline std::string read_until_closed(const net::Socket& s, std::chrono::seconds wait = 30s) {
  std::string out;
  char buffer[16384];
  for (;;) {
    Result<size_t> n = net::receive(s, buffer, sizeof buffer, wait);
    if (!n || *n == 0) break;
    out.append(buffer, *n);
  }
  return out;
}

inline std::string round_trip(uint16_t port, std::string_view request, bool finish) {
  Result<net::Socket> s = net::connect_loopback(port);
  if (!s) return "connect failed: " + s.error().message;
  if (!request.empty()) (void)net::send_all(*s, request);
  if (finish) ::shutdown(s->fd(), SHUT_WR);
  return read_until_closed(*s);
}

inline std::string post_bytes(std::string_view body, std::string_view extra_headers = "") {
  return "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + std::string(extra_headers) +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// The JSON body of an answer, or null when it has none.
inline json::Value answer_body(const std::string& answer) {
  const size_t at = answer.find("\r\n\r\n");
  if (at == std::string::npos) return {};
  Result<json::Value> v = json::parse(std::string_view(answer).substr(at + 4));
  return v ? std::move(*v) : json::Value();
}

inline std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

inline json::Value post(uint16_t port, std::string_view body) { return answer_body(round_trip(port, post_bytes(body))); }

}  // namespace hv::engine::testing
