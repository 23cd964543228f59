#include "engine/agent/agent_server.h"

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
  // A connection thread that has answered waits for its next connection in
  // accept on the listener itself, so the kernel hands a new connection
  // straight to an idle thread and no thread has to wake another on the
  // way; a busy client does not pay for a new thread on every request.
  // `threads` counts them (at most 32, and for a moment one more when the
  // house is full), `waiting` those in accept. The accept thread takes
  // connections itself only while none waits: to start a thread when none
  // is free, and to refuse those past the limit.
  std::atomic<uint32_t> threads{0};
  std::atomic<uint32_t> waiting{0};
  // Moved on, with a wake, whenever the accept thread has to look again:
  // the last waiting thread took a connection and none can take its place,
  // or the server stops.
  std::atomic<uint32_t> accept_turn{0};
};

namespace {

using namespace std::chrono_literals;
using Shared = AgentChannelServer::Shared;

constexpr auto kRequestTime = 10s;
constexpr auto kDrainTime = 50ms;
constexpr auto kReloadResume = 300ms;
constexpr auto kIdleThreadLife = std::chrono::milliseconds(30s);
constexpr auto kAcceptDeferral = 1s;
// What a refused request may still send after its answer: twice the body
// limit, within 2 s.
constexpr size_t kDiscardBytes = 2 * kBodyLimit;
constexpr auto kDiscardTime = 2s;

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

Status check_peer(const Shared& s, const net::Accepted& c) {
  const std::optional<uint32_t> owner = s.options.socket_owner(c.peer, c.local);
  if (!owner)
    return fail(
        "the connecting program could not be identified; only the user running the game may use its agent channel");
  if (*owner != s.options.user)
    return fail(
        "the connection comes from another user's program; only the user running the game may use its agent channel");
  return {};
}

void handle_agent_request(const Shared& s, const net::Accepted& c) {
  const AgentClock::time_point start = AgentClock::now();
  if (Status peer = check_peer(s, c); !peer) {
    refuse(c.socket, kStatusForbidden, std::move(peer.error().message));
    return;
  }
  RequestReader reader(c.socket, start + s.options.timing.real(kRequestTime));
  Result<HttpRequest> request = read_agent_request(reader);
  if (!request) {
    (void)write_http_response(c.socket, kStatusBadRequest,
                              error_response(kStatusBadRequest, std::move(request.error().message)).body);
    // A client may still be sending what was refused (a body over the
    // limit, a header line too long), so it is read and dropped, within
    // bounds, before the socket closes.
    reader.discard_rest(kDiscardBytes, s.options.timing.real(kDiscardTime));
    return;
  }
  AgentAnswer answer = answer_agent_request(s.link, *request);
  (void)write_http_response(c.socket, answer.status, std::move(answer.body));
}

void call_accept_thread(Shared& s) {
  s.accept_turn.fetch_add(1);
  s.accept_turn.notify_all();
}

// One more open connection, unless 32 are open already.
bool take_slot(Shared& s) {
  size_t n = s.open.load();
  do {
    if (n > kMostConnections - 1) return false;
  } while (!s.open.compare_exchange_weak(n, n + 1));
  return true;
}

void refuse_past_limit(const net::Socket& socket) {
  refuse(socket, kStatusUnavailable,
         "too many connections (the most is " + std::to_string(kMostConnections) +
             "); wait for replies before sending more");
}

void connection_thread(const std::shared_ptr<Shared>& s, std::optional<net::Accepted> connection);

// A connection thread, serving `connection` first when there is one. When
// the system will not start it, the connection stays with the caller.
Status start_connection_thread(const std::shared_ptr<Shared>& s, std::optional<net::Accepted>& connection) {
  s->threads.fetch_add(1);
  auto handed = std::make_shared<std::optional<net::Accepted>>(std::move(connection));
  connection.reset();
  Status started = spawn_detached(kConnectionStackBytes, [s, handed] { connection_thread(s, std::move(*handed)); });
  if (!started) {
    s->threads.fetch_sub(1);
    connection = std::move(*handed);
  }
  return started;
}

Status start_waiting_thread(const std::shared_ptr<Shared>& s) {
  std::optional<net::Accepted> none;
  return start_connection_thread(s, none);
}

// Waits in accept for the thread's next connection, its slot taken.
// Nothing when the thread is to end: the server stops, or it waited idle
// for a while and another thread waits too.
std::optional<net::Accepted> next_connection(const std::shared_ptr<Shared>& s) {
  s->waiting.fetch_add(1);
  for (;;) {
    std::expected<net::Accepted, net::AcceptFailure> accepted = net::accept_connection(s->listener);
    if (s->stopping.load()) {
      s->waiting.fetch_sub(1);
      return std::nullopt;
    }
    if (!accepted) {
      if (accepted.error() == net::AcceptFailure::TimedOut) {
        uint32_t n = s->waiting.load();
        while (n > 1 && !s->waiting.compare_exchange_weak(n, n - 1)) {
        }
        if (n > 1) return std::nullopt;
      } else if (accepted.error() == net::AcceptFailure::Failed) {
        // A failure that lasts (no descriptors left) must not spin.
        std::this_thread::sleep_for(10ms);
      }
      continue;
    }
    if (s->waiting.fetch_sub(1) == 1) {
      // The last one waiting: another takes its place while there is room
      // for one, else the accept thread stands in.
      if (s->threads.load() >= kMostConnections || !start_waiting_thread(s)) call_accept_thread(*s);
    }
    if (take_slot(*s)) return std::move(*accepted);
    refuse_past_limit(accepted->socket);
    s->waiting.fetch_add(1);
  }
}

void connection_thread(const std::shared_ptr<Shared>& s, std::optional<net::Accepted> connection) {
  for (;;) {
    if (connection) {
      handle_agent_request(*s, *connection);
      connection->socket.close();
      connection.reset();
      s->open.fetch_sub(1);
    }
    // The one a full house added goes once it has answered.
    if (s->stopping.load() || s->threads.load() > kMostConnections) break;
    connection = next_connection(s);
    if (!connection) break;
  }
  s->threads.fetch_sub(1);
}

void serve(std::shared_ptr<Shared> s) {
  (void)start_waiting_thread(s);
  for (;;) {
    for (;;) {
      const uint32_t turn = s->accept_turn.load();
      if (s->stopping.load() || s->waiting.load() == 0) break;
      s->accept_turn.wait(turn);
    }
    if (s->stopping.load()) return;
    std::expected<net::Accepted, net::AcceptFailure> accepted = net::accept_connection(s->listener);
    if (s->stopping.load()) return;
    if (!accepted) {
      if (accepted.error() == net::AcceptFailure::Failed) std::this_thread::sleep_for(10ms);
      continue;
    }
    if (!take_slot(*s)) {
      refuse_past_limit(accepted->socket);
      continue;
    }
    std::optional<net::Accepted> connection(std::move(*accepted));
    Status started = start_connection_thread(s, connection);
    if (!started) {
      s->open.fetch_sub(1);
      if (connection)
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
  const net::Socket& listening = server->shared_->listener.socket;
  // Set on the listener, each connection has them from the start: answers
  // leave without coalescing, a connection is taken once its request has
  // begun to arrive (a silent one after a second), and a thread idle in
  // accept gets up after a while.
  (void)net::set_no_delay(listening);
  (void)net::set_accept_deferral(listening, kAcceptDeferral);
  (void)net::set_receive_timeout(listening, kIdleThreadLife);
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
  shared_->stopping.store(true);
  call_accept_thread(*shared_);
  // Every thread in accept returns, the accept thread's own included.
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
