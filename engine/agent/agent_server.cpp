#include "engine/agent/agent_server.h"

#include <condition_variable>
#include <deque>

#include "engine/agent/drive_command.h"
#include "engine/agent/wait_command.h"
#include "engine/commands/route.h"
#include "engine/sim/debug_command.h"
#include "json/text/reader.h"
#include "platform/threads/detached.h"
#include "platform/threads/named.h"

namespace hv::engine {

struct AgentChannelServer::Shared {
  net::Listener listener;
  EngineLink link;
  AgentServerOptions options;
  std::atomic<size_t> open{0};
  std::atomic<bool> stopping{false};
  // Connection threads that have answered wait here a while for the next
  // connection, so a busy client does not pay for a new thread (and its
  // stacks) on every request. Each connection still has a thread of its
  // own while it is served, and there are never more than 32 threads.
  std::mutex pool_mutex;
  std::condition_variable pool_wake;
  std::deque<std::shared_ptr<net::Accepted>> waiting;
  size_t idle = 0;
};

namespace {

using namespace std::chrono_literals;
using Shared = AgentChannelServer::Shared;

constexpr auto kRequestTime = 10s;
constexpr auto kDrainTime = 50ms;
constexpr auto kReloadResume = 300ms;
constexpr auto kIdleThreadLife = 30s;

// A connection that will not be served: what the client sent is read
// briefly, so the answer is not lost to a reset, then the answer is written.
void refuse(const net::Socket& socket, std::string_view status, std::string message) {
  char scratch[8192];
  (void)net::receive(socket, scratch, sizeof scratch, kDrainTime);
  AgentAnswer answer = error_response(status, std::move(message));
  (void)write_http_response(socket, answer.status, std::move(answer.body));
}

// After a resume the stopped script takes a moment to go on; a command
// forwarded before then would still find it stopped.
void wait_for_stop_to_end(const DebugGate& gate, AgentClock::duration limit) {
  const AgentClock::time_point until = AgentClock::now() + limit;
  std::optional<DebugStop> stop = gate.current_stop();
  if (!stop) return;
  const uint64_t number = stop->number;
  for (;;) {
    const int32_t noted = gate.wake_word();
    stop = gate.current_stop();
    if (!stop || stop->number != number) return;
    const AgentClock::time_point now = AgentClock::now();
    if (now >= until) return;
    gate.wait_for_wake(noted, std::chrono::ceil<std::chrono::milliseconds>(until - now));
  }
}

std::optional<std::string> peer_refusal(const Shared& s, const net::Accepted& c) {
  const std::optional<uint32_t> owner = s.options.socket_owner(c.peer, c.local);
  if (!owner)
    return "the connecting program could not be identified; only the user running the game may use its agent "
           "channel";
  if (*owner != s.options.user)
    return "the connection comes from another user's program; only the user running the game may use its agent "
           "channel";
  return std::nullopt;
}

void handle_agent_request(const Shared& s, const net::Accepted& c) {
  const AgentClock::time_point start = AgentClock::now();
  if (std::optional<std::string> refused = peer_refusal(s, c)) {
    refuse(c.socket, kStatusForbidden, std::move(*refused));
    return;
  }
  RequestReader reader(c.socket, start + s.options.timing.real(kRequestTime));
  Result<HttpRequest> request = read_agent_request(reader);
  AgentAnswer answer = request ? answer_agent_request(s.link, *request)
                               : error_response(kStatusBadRequest, std::move(request.error().message));
  (void)write_http_response(c.socket, answer.status, std::move(answer.body));
}

// A connection thread: its first connection, then any that arrive while it
// waits idle; it ends when none came for a while or the server stops.
void connection_thread(const std::shared_ptr<Shared>& s, std::shared_ptr<net::Accepted> connection) {
  for (;;) {
    handle_agent_request(*s, *connection);
    connection->socket.close();
    connection.reset();
    std::unique_lock lock(s->pool_mutex);
    // Counted idle before it stops counting as open, so that threads never
    // outnumber the connections allowed.
    ++s->idle;
    s->open.fetch_sub(1);
    s->pool_wake.wait_for(lock, kIdleThreadLife, [&] { return !s->waiting.empty() || s->stopping.load(); });
    --s->idle;
    if (s->waiting.empty()) return;
    connection = std::move(s->waiting.front());
    s->waiting.pop_front();
  }
}

void serve(std::shared_ptr<Shared> s) {
  for (;;) {
    std::expected<net::Accepted, net::AcceptFailure> accepted = net::accept_connection(s->listener);
    if (s->stopping.load()) return;
    if (!accepted) {
      // A failure that lasts (no descriptors left) must not spin.
      if (accepted.error() == net::AcceptFailure::Failed) std::this_thread::sleep_for(10ms);
      continue;
    }
    if (s->open.load() > kMostConnections - 1) {
      refuse(accepted->socket, kStatusUnavailable,
             "too many connections (the most is " + std::to_string(kMostConnections) +
                 "); wait for replies before sending more");
      continue;
    }
    s->open.fetch_add(1);
    auto connection = std::make_shared<net::Accepted>(std::move(*accepted));
    bool handed = false;
    {
      std::lock_guard lock(s->pool_mutex);
      if (s->idle > s->waiting.size()) {
        s->waiting.push_back(std::move(connection));
        handed = true;
      }
    }
    // Woken after the lock is let go, so the idle thread does not wake only
    // to wait for the lock.
    if (handed) {
      s->pool_wake.notify_one();
      continue;
    }
    Status started = spawn_detached(kConnectionStackBytes, [s, connection] { connection_thread(s, connection); });
    if (!started) {
      s->open.fetch_sub(1);
      refuse(connection->socket, kStatusUnavailable,
             "the game could not start a thread for this connection (" + started.error().message + "); try again");
    }
  }
}

}  // namespace

AgentAnswer run_agent_command(const EngineLink& link, json::Value command) {
  const std::string name(command.find("cmd")->as_string());
  if (name == "wait") {
    ForwardingEventSource source(link);
    return run_wait_command(command, source);
  }
  if (name == "drive") return run_drive_command(link, command);
  // The script debugger's command runs here so that it works while a
  // script is stopped and the simulation thread cannot answer.
  if (name == "debug") {
    if (!link.pause) return failure_reply("the script debugger is not attached to this game");
    Result<json::Value> state = set_breakpoints(*link.pause, command);
    if (!state) return failure_reply(std::move(state.error().message));
    return {std::string(kStatusOk), ok_reply(std::move(*state))};
  }
  if (name == "reload" && link.pause && link.pause->resume_debug_pause(kResumeContinue))
    wait_for_stop_to_end(*link.pause, kReloadResume);
  Forwarded reply = forward_to_engine(link, name, std::move(command));
  if (!reply) return std::move(reply.error());
  return {std::string(kStatusOk), std::move(*reply)};
}

AgentAnswer answer_agent_request(const EngineLink& link, const HttpRequest& request) {
  if (request.from_web_page) return error_response(kStatusForbidden, "requests from web pages are refused");
  if (request.host_refused)
    return error_response(kStatusForbidden, "the Host header must be 127.0.0.1, localhost or [::1]");
  json::Value command;
  if (request.method == "GET" && request.target == "/") {
    command = json::Value::object();
    command.set("cmd", "help");
  } else if (request.method == "POST") {
    if (!request.content_type.starts_with("application/json"))
      return error_response(kStatusUnsupportedMedia, "send Content-Type: application/json");
    Result<json::Value> parsed = json::parse(request.body);
    if (!parsed) return error_response(kStatusBadRequest, "bad JSON: " + parsed.error().message);
    command = std::move(*parsed);
    const json::Value* cmd = command.is_object() ? command.find("cmd") : nullptr;
    if (!cmd || !cmd->is_string()) return error_response(kStatusBadRequest, "missing \"cmd\"");
  } else {
    return error_response(kStatusMethodNotAllowed, "use POST / with a JSON body");
  }
  return run_agent_command(link, std::move(command));
}

Result<std::unique_ptr<AgentChannelServer>> AgentChannelServer::start(net::Listener listener, EngineLink link,
                                                                      AgentServerOptions options) {
  std::unique_ptr<AgentChannelServer> server(new AgentChannelServer());
  server->shared_ = std::make_shared<Shared>();
  server->shared_->listener = std::move(listener);
  server->shared_->link = std::move(link);
  server->shared_->options = std::move(options);
  try {
    server->accept_ = spawn_named("halvern-agent", [s = server->shared_] { serve(s); });
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return server;
}

AgentChannelServer::~AgentChannelServer() { stop(); }

net::Endpoint AgentChannelServer::address() const { return shared_->listener.local; }

size_t AgentChannelServer::open_connections() const { return shared_->open.load(); }

void AgentChannelServer::stop(AgentClock::duration drain) {
  if (!accept_.joinable()) return;
  {
    std::lock_guard lock(shared_->pool_mutex);
    shared_->stopping.store(true);
  }
  shared_->pool_wake.notify_all();
  net::shut_down_listener(shared_->listener.socket);
  accept_.join();
  const AgentClock::time_point until = AgentClock::now() + drain;
  while (shared_->open.load() > 0 && AgentClock::now() < until) std::this_thread::sleep_for(5ms);
}

AgentChannelServe serve_agent_channel(std::shared_ptr<RunningAgentChannel> keep, AgentServerOptions options) {
  return [keep = std::move(keep), options = std::move(options)](AgentChannelStart start) -> Status {
    EngineLink link{std::move(start.requests), std::move(start.wake), std::move(start.pause), options.timing,
                    start.commands ? start.commands : &engine_commands()};
    Result<std::unique_ptr<AgentChannelServer>> server =
        AgentChannelServer::start(std::move(start.listener), std::move(link), options);
    if (!server) return std::unexpected(server.error());
    std::lock_guard lock(keep->mutex);
    keep->server = std::move(*server);
    return {};
  };
}

}  // namespace hv::engine
