#pragma once
// Layer 6 of the engine (the program around the simulation): the agent
// channel, the loopback HTTP server through which agents, tools and the
// editor drive a running game.
//
// Each connection carries one JSON command in a POST body and gets one
// JSON object back, then closes. One thread takes every connection and
// reads what has arrived of its request; a command for the simulation
// thread is handed over with its socket, and the reply is written by the
// thread that gives it, so no thread waits for it. The channel's own rows
// (wait, drive, debug), a row that lets a stopped script go on first
// (reload), and requests that have not arrived whole get a thread of their
// own. Only the user running the game is served: a connection whose socket
// belongs to another user of the machine is refused.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/agent/agent_answer.h"
#include "engine/agent/forward.h"
#include "engine/agent/http_request.h"
#include "engine/sim/sim_start.h"
#include "platform/net/loopback.h"

namespace hv::engine {

inline constexpr size_t kMostConnections = 32;
inline constexpr size_t kConnectionStackBytes = size_t{2} << 20;

struct AgentServerOptions {
  AgentTiming timing;
  // Who owns the socket at `socket` whose peer is `peer`; the kernel's
  // socket table unless a test stands in for it.
  std::function<std::optional<uint32_t>(net::Endpoint socket, net::Endpoint peer)> socket_owner =
      net::tcp_socket_owner;
  uint32_t user = net::current_user();  // the one user served
};

// The answer to a request read whole: Origin, Host, method and type checks,
// then the command by its name.
AgentAnswer answer_agent_request(const EngineLink& link, const HttpRequest& request);

// A command object with a text "cmd": the channel's own rows here, a row
// that lets a stopped script go on first after doing so, anything else
// through the engine.
AgentAnswer run_agent_command(const EngineLink& link, json::Value command);

class AgentChannelServer {
 public:
  // Starts the server's thread "halvern-agent" on the listener.
  static Result<std::unique_ptr<AgentChannelServer>> start(net::Listener listener, EngineLink link,
                                                           AgentServerOptions options = {});
  ~AgentChannelServer();
  AgentChannelServer(const AgentChannelServer&) = delete;
  AgentChannelServer& operator=(const AgentChannelServer&) = delete;

  net::Endpoint address() const;
  size_t open_connections() const;
  // Takes no more connections and waits up to `drain` for the open ones.
  void stop(AgentClock::duration drain = std::chrono::seconds(2));

  struct Shared;

 private:
  AgentChannelServer() = default;
  std::shared_ptr<Shared> shared_;
  std::thread accept_;
};

// Where the server of a run is kept, for whoever ends the run.
struct RunningAgentChannel {
  std::mutex mutex;
  std::unique_ptr<AgentChannelServer> server;
};

// The simulation thread's way to the server: starts one on the listener it
// opened, with its request channel, wake-up and debugger gate, and keeps it
// in `keep`.
AgentChannelServe serve_agent_channel(std::shared_ptr<RunningAgentChannel> keep, AgentServerOptions options = {});

}  // namespace hv::engine
