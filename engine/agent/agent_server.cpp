#include "engine/agent/agent_server.h"

#include <mutex>
#include <string>
#include <vector>

#include "engine/agent/wait_command.h"
#include "engine/commands/route.h"
#include "json/text/reader.h"
#include "platform/net/readiness.h"
#include "platform/net/tcp.h"
#include "platform/threads/detached.h"
#include "platform/threads/named.h"

namespace hv::engine {

// What the threads that answer share with the server's thread, for as long
// as any answer is on its way: the count of open connections, and answers
// they could not write whole, which the server's thread finishes.
struct AgentOutbox {
  struct Unsent {
    net::Socket socket;
    std::string bytes;
    size_t sent = 0;
    AgentClock::time_point until;
  };
  net::Readiness readiness;
  std::atomic<size_t> open{0};
  std::mutex mutex;
  std::vector<std::unique_ptr<Unsent>> unsent;  // guarded by `mutex`
  bool closed = false;                          // guarded: the server's thread is gone

  explicit AgentOutbox(net::Readiness r) : readiness(std::move(r)) {}
};

namespace {

// How long the rest of an answer may take to leave once the client stops
// reading it.
constexpr auto kFinishTime = std::chrono::seconds(30);

// Writes what the socket takes at once, without waiting; the rest goes to
// the server's thread. The connection closes once all is written.
void send_answer(AgentOutbox& outbox, net::Socket socket, std::string bytes) {
  Result<size_t> sent = net::send_now(socket, bytes);
  if (sent && *sent < bytes.size()) {
    auto rest = std::make_unique<AgentOutbox::Unsent>(
        AgentOutbox::Unsent{std::move(socket), std::move(bytes), *sent, AgentClock::now() + kFinishTime});
    std::unique_lock lock(outbox.mutex);
    if (!outbox.closed) {
      outbox.unsent.push_back(std::move(rest));
      lock.unlock();
      outbox.readiness.ring();
      return;
    }
  }
  socket.close();
  outbox.open.fetch_sub(1);
}

// One command handed to the simulation thread. Whoever answers first
// writes the answer to the socket: the engine's reply on the thread that
// sends it, or the server's thread on a time-out or a stop at a
// breakpoint; a later answer is dropped.
class Flight final : public OneShotTarget<json::Value> {
 public:
  Flight(std::shared_ptr<AgentOutbox> outbox, net::Socket socket, std::chrono::seconds limit,
         AgentClock::time_point deadline)
      : outbox_(std::move(outbox)), socket_(std::move(socket)), limit_(limit), deadline_(deadline) {}

  bool take(json::Value reply) override { return settle({kPreparing, kSent}, kStatusOk, std::move(reply)); }
  // Dropped unanswered: while the request is still being handed over the
  // one handing it over answers.
  void dropped() override {
    int state = kPreparing;
    if (state_.compare_exchange_strong(state, kDroppedEarly)) return;
    if (state == kSent) answer_with({kSent}, unanswered_reply());
  }

  // The request is with the engine; a drop that came first is answered now.
  void handed() {
    int state = kPreparing;
    if (!state_.compare_exchange_strong(state, kSent) && state == kDroppedEarly)
      answer_with({kDroppedEarly}, unanswered_reply());
  }
  // The request could not go: `refusal` is the answer.
  void refused(AgentAnswer refusal) { answer_with({kPreparing, kDroppedEarly}, std::move(refusal)); }
  // The server's thread answers a request still with the engine.
  void answer_waiting(AgentAnswer answer) { answer_with({kSent}, std::move(answer)); }

  bool answered() const { return state_.load() == kAnswered; }
  std::chrono::seconds limit() const { return limit_; }
  AgentClock::time_point deadline() const { return deadline_; }

 private:
  enum : int { kPreparing, kSent, kDroppedEarly, kAnswered };

  void answer_with(std::initializer_list<int> from, AgentAnswer answer) {
    (void)settle(from, answer.status, std::move(answer.body));
  }
  bool settle(std::initializer_list<int> from, std::string_view status, json::Value body) {
    for (int state : from) {
      if (!state_.compare_exchange_strong(state, kAnswered)) continue;
      send_answer(*outbox_, std::move(socket_), http_response_bytes(status, std::move(body)));
      return true;
    }
    return false;
  }

  std::shared_ptr<AgentOutbox> outbox_;
  net::Socket socket_;
  std::chrono::seconds limit_;
  AgentClock::time_point deadline_;
  std::atomic<int> state_{kPreparing};
};

}  // namespace

struct AgentChannelServer::Shared {
  net::Listener listener;
  EngineLink link;
  AgentServerOptions options;
  std::shared_ptr<AgentOutbox> outbox;
  std::atomic<bool> stopping{false};
};

namespace {

using Shared = AgentChannelServer::Shared;

constexpr auto kRequestTime = std::chrono::seconds(10);
constexpr auto kReloadResume = std::chrono::milliseconds(300);
constexpr auto kAcceptDeferral = std::chrono::seconds(1);
// How often the server's thread looks at the commands with the engine: a
// stop at a breakpoint is answered this late at most.
constexpr auto kFlightSlice = std::chrono::milliseconds(50);
// What a refused request may still send after its answer: twice the body
// limit, within 2 s.
constexpr size_t kDiscardBytes = 2 * kBodyLimit;
constexpr auto kDiscardTime = std::chrono::seconds(2);

// A connection that will not be served: what the client has sent is read,
// so the answer is not lost to a reset, then the answer is written. Without
// waiting for more: the one thread that serves every connection is here.
void refuse(const net::Socket& socket, std::string_view status, std::string message) {
  char scratch[8192];
  (void)net::receive_arrived(socket, scratch, sizeof scratch);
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

// The command object of a request read whole, or the answer that refuses it.
std::expected<json::Value, AgentAnswer> agent_command(const HttpRequest& request) {
  if (request.from_web_page) return std::unexpected(error_response(kStatusForbidden, "requests from web pages are refused"));
  if (request.host_refused)
    return std::unexpected(
        error_response(kStatusForbidden, "the Host header must be 127.0.0.1, localhost or [::1]"));
  if (request.method == "GET" && request.target == "/") {
    json::Value command = json::Value::object();
    command.set("cmd", "help");
    return command;
  }
  if (request.method != "POST")
    return std::unexpected(error_response(kStatusMethodNotAllowed, "use POST / with a JSON body"));
  if (!request.content_type.starts_with("application/json"))
    return std::unexpected(error_response(kStatusUnsupportedMedia, "send Content-Type: application/json"));
  Result<json::Value> parsed = json::parse(request.body);
  if (!parsed) return std::unexpected(error_response(kStatusBadRequest, "bad JSON: " + parsed.error().message));
  const json::Value* cmd = parsed->is_object() ? parsed->find("cmd") : nullptr;
  if (!cmd || !cmd->is_string()) return std::unexpected(error_response(kStatusBadRequest, "missing \"cmd\""));
  return std::move(*parsed);
}

// The channel's own rows take their time on a thread of their own, and so
// does a row that may first wait for a stopped script to go on.
bool answered_on_own_thread(const CommandRow* row) {
  return row && (row->thread == CommandThread::Channel || row->resumes_stopped_script);
}

// A connection served on a thread of its own, blocking as it likes: one
// whose request had not arrived whole (read on from `arrived`), or one
// whose command takes its time.
struct OwnThreadWork {
  net::Accepted connection;
  AgentClock::time_point start;
  std::string arrived;
  std::optional<json::Value> command;
};

void serve_on_own_thread(const Shared& s, OwnThreadWork& work) {
  const net::Socket& socket = work.connection.socket;
  if (work.command) {
    AgentAnswer answer = run_agent_command(s.link, std::move(*work.command));
    (void)write_http_response(socket, answer.status, std::move(answer.body));
    return;
  }
  net::RequestReader reader(socket, work.start + s.options.timing.real(kRequestTime), work.arrived);
  Result<HttpRequest> request = read_agent_request(reader);
  if (!request) {
    (void)write_http_response(socket, kStatusBadRequest,
                              error_response(kStatusBadRequest, std::move(request.error().message)).body);
    // A client may still be sending what was refused (a body over the
    // limit, a header line too long), so it is read and dropped, within
    // bounds, before the socket closes.
    reader.discard_rest(kDiscardBytes, s.options.timing.real(kDiscardTime));
    return;
  }
  AgentAnswer answer = answer_agent_request(s.link, *request);
  (void)write_http_response(socket, answer.status, std::move(answer.body));
}

void start_own_thread(const std::shared_ptr<Shared>& s, OwnThreadWork work) {
  auto handed = std::make_shared<OwnThreadWork>(std::move(work));
  Status started = spawn_detached(kConnectionStackBytes, [s, handed] {
    serve_on_own_thread(*s, *handed);
    handed->connection.socket.close();
    s->outbox->open.fetch_sub(1);
  });
  if (!started) {
    refuse(handed->connection.socket, kStatusUnavailable,
           "the game could not start a thread for this connection (" + started.error().message + "); try again");
    handed->connection.socket.close();
    s->outbox->open.fetch_sub(1);
  }
}

// One more open connection, unless 32 are open already.
bool take_slot(AgentOutbox& outbox) {
  size_t n = outbox.open.load();
  do {
    if (n > kMostConnections - 1) return false;
  } while (!outbox.open.compare_exchange_weak(n, n + 1));
  return true;
}

// A new connection: refused, answered at once, handed to the engine with
// its answer to be written by whoever gives it, or given a thread.
void take_connection(const std::shared_ptr<Shared>& s, std::vector<std::shared_ptr<Flight>>& flights,
                     net::Accepted c) {
  const AgentClock::time_point start = AgentClock::now();
  AgentOutbox& outbox = *s->outbox;
  if (!take_slot(outbox)) {
    refuse(c.socket, kStatusUnavailable,
           "too many connections (the most is " + std::to_string(kMostConnections) +
               "); wait for replies before sending more");
    return;
  }
  if (Status peer = check_peer(*s, c); !peer) {
    refuse(c.socket, kStatusForbidden, std::move(peer.error().message));
    c.socket.close();
    outbox.open.fetch_sub(1);
    return;
  }
  // Deferred accepts hand over connections whose request has begun to
  // arrive; mostly it is all there, and only what is not goes to a thread.
  net::RequestReader reader(c.socket, net::RequestReader::OnlyArrived{});
  Result<HttpRequest> request = read_agent_request(reader);
  if (!request) {
    start_own_thread(s, {std::move(c), start, std::string(reader.arrived()), std::nullopt});
    return;
  }
  std::expected<json::Value, AgentAnswer> command = agent_command(*request);
  if (!command) {
    send_answer(outbox, std::move(c.socket), http_response_bytes(command.error().status, std::move(command.error().body)));
    return;
  }
  std::string name(command->find("cmd")->as_string());
  if (answered_on_own_thread(s->link.commands->find(name))) {
    start_own_thread(s, {std::move(c), start, {}, std::move(*command)});
    return;
  }
  const std::chrono::seconds limit = command_time_limit(*s->link.commands, name);
  auto flight = std::make_shared<Flight>(s->outbox, std::move(c.socket), limit, start + s->link.timing.real(limit));
  std::expected<void, AgentAnswer> handed =
      hand_to_engine(s->link, std::move(name), std::move(*command), OneShotSender<json::Value>(flight));
  if (!handed) {
    flight->refused(std::move(handed.error()));
    return;
  }
  flight->handed();
  flights.push_back(std::move(flight));
}

// The commands still with the engine: those answered are let go, those
// past their limit answered 504, all of them answered paused while a
// script is stopped at a breakpoint.
void look_at_flights(const Shared& s, std::vector<std::shared_ptr<Flight>>& flights) {
  std::erase_if(flights, [](const std::shared_ptr<Flight>& f) { return f->answered(); });
  if (flights.empty()) return;
  const std::optional<AgentAnswer> paused = s.link.pause ? paused_answer(*s.link.pause) : std::nullopt;
  const AgentClock::time_point now = AgentClock::now();
  for (const std::shared_ptr<Flight>& f : flights) {
    if (paused)
      f->answer_waiting(*paused);
    else if (now >= f->deadline())
      f->answer_waiting(late_reply(f->limit()));
  }
  std::erase_if(flights, [](const std::shared_ptr<Flight>& f) { return f->answered(); });
}

// Writes on at an answer that did not leave whole; true once it is done
// with, written or given up.
bool write_on(AgentOutbox::Unsent& u) {
  Result<size_t> sent = net::send_now(u.socket, std::string_view(u.bytes).substr(u.sent));
  if (sent) u.sent += *sent;
  return !sent || u.sent == u.bytes.size() || AgentClock::now() >= u.until;
}

// What the readiness set names the listener by.
int agent_listener_key = 0;

void serve(std::shared_ptr<Shared> s) {
  AgentOutbox& outbox = *s->outbox;
  net::Readiness& readiness = outbox.readiness;
  std::vector<std::shared_ptr<Flight>> flights;
  std::vector<std::unique_ptr<AgentOutbox::Unsent>> finishing;
  const auto finished = [&](AgentOutbox::Unsent* u) {
    u->socket.close();
    outbox.open.fetch_sub(1);
    std::erase_if(finishing, [u](const std::unique_ptr<AgentOutbox::Unsent>& f) { return f.get() == u; });
  };
  void* keys[64];
  while (!s->stopping.load()) {
    const bool watching = !flights.empty() || !finishing.empty();
    const size_t n = readiness.wait(keys, watching ? std::optional(std::chrono::milliseconds(kFlightSlice)) : std::nullopt);
    if (s->stopping.load()) break;
    for (size_t i = 0; i < n; ++i) {
      if (keys[i] == &agent_listener_key) {
        std::expected<net::Accepted, net::AcceptFailure> accepted = net::accept_connection(s->listener);
        if (accepted) take_connection(s, flights, std::move(*accepted));
        // A failure that lasts (no descriptors left) must not spin.
        else if (accepted.error() == net::AcceptFailure::Failed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      auto* u = static_cast<AgentOutbox::Unsent*>(keys[i]);
      if (write_on(*u))
        finished(u);
      else
        (void)readiness.watch_once(u->socket, u, net::Readiness::Want::Write);
    }
    {
      std::lock_guard lock(outbox.mutex);
      for (std::unique_ptr<AgentOutbox::Unsent>& u : outbox.unsent) finishing.push_back(std::move(u));
      outbox.unsent.clear();
    }
    for (size_t i = 0; i < finishing.size();) {
      AgentOutbox::Unsent* u = finishing[i].get();
      if (AgentClock::now() >= u->until || !readiness.watch_once(u->socket, u, net::Readiness::Want::Write)) {
        finished(u);
        continue;
      }
      ++i;
    }
    look_at_flights(*s, flights);
  }
  // Answers not yet written whole are dropped from here on.
  std::lock_guard lock(outbox.mutex);
  outbox.closed = true;
  for (std::unique_ptr<AgentOutbox::Unsent>& u : outbox.unsent) finishing.push_back(std::move(u));
  outbox.unsent.clear();
  outbox.open.fetch_sub(finishing.size());
}

}  // namespace

AgentAnswer run_agent_command(const EngineLink& link, json::Value command) {
  const std::string name(command.find("cmd")->as_string());
  if (const CommandRow* row = link.commands->find(name)) {
    if (row->events) {
      ForwardingEventSource source(link);
      return row->events(command, source);
    }
    if (row->channel) return row->channel(link, command);
    // Answered here through the debugger's gate, so that it works while a
    // script is stopped and the simulation thread cannot answer.
    if (row->gate) {
      if (!link.pause) return failure_reply("the script debugger is not attached to this game");
      Result<json::Value> state = row->gate(*link.pause, command);
      if (!state) return failure_reply(std::move(state.error().message));
      return {std::string(kStatusOk), ok_reply(std::move(*state))};
    }
    if (row->resumes_stopped_script && link.pause && link.pause->resume_debug_pause(kResumeContinue))
      wait_for_stop_to_end(*link.pause, kReloadResume);
  }
  Forwarded reply = forward_to_engine(link, name, std::move(command));
  if (!reply) return std::move(reply.error());
  return {std::string(kStatusOk), std::move(*reply)};
}

AgentAnswer answer_agent_request(const EngineLink& link, const HttpRequest& request) {
  std::expected<json::Value, AgentAnswer> command = agent_command(request);
  if (!command) return std::move(command.error());
  return run_agent_command(link, std::move(*command));
}

Result<std::unique_ptr<AgentChannelServer>> AgentChannelServer::start(net::Listener listener, EngineLink link,
                                                                      AgentServerOptions options) {
  Result<net::Readiness> readiness = net::Readiness::open();
  if (!readiness) return std::unexpected(readiness.error());
  if (Status quick = net::set_non_blocking(listener.socket, true); !quick) return std::unexpected(quick.error());
  if (Status watched = readiness->watch_always(listener.socket, &agent_listener_key); !watched)
    return std::unexpected(watched.error());
  std::unique_ptr<AgentChannelServer> server(new AgentChannelServer());
  server->shared_ = std::make_shared<Shared>();
  server->shared_->listener = std::move(listener);
  server->shared_->link = std::move(link);
  server->shared_->options = std::move(options);
  server->shared_->outbox = std::make_shared<AgentOutbox>(std::move(*readiness));
  const net::Socket& listening = server->shared_->listener.socket;
  // Set on the listener, each connection has them from the start: answers
  // leave without coalescing, and a connection is taken once its request
  // has begun to arrive (a silent one after a second). Accepted
  // connections block as usual; only the listener does not.
  (void)net::set_no_delay(listening);
  (void)net::set_accept_deferral(listening, kAcceptDeferral);
  try {
    server->accept_ = spawn_named("halvern-agent", [s = server->shared_] { serve(s); });
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return server;
}

AgentChannelServer::~AgentChannelServer() { stop(); }

net::Endpoint AgentChannelServer::address() const { return shared_->listener.local; }

size_t AgentChannelServer::open_connections() const { return shared_->outbox->open.load(); }

void AgentChannelServer::stop(AgentClock::duration drain) {
  if (!accept_.joinable()) return;
  shared_->stopping.store(true);
  shared_->outbox->readiness.ring();
  accept_.join();
  // New clients are refused from here on.
  net::shut_down_listener(shared_->listener.socket);
  const AgentClock::time_point until = AgentClock::now() + drain;
  while (shared_->outbox->open.load() > 0 && AgentClock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
