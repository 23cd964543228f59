// The network globals (net_host … net_close): they convert arguments and
// results and act on the lent engine's relay session, passing the relay's
// error texts through unchanged. Values travel as JSON. Outside a run there
// is no session: the readers answer as without a connection, sending finds
// none, and hosting or joining is refused.

#include <string>

#include "engine/core/engine.h"
#include "engine/net/net_session.h"
#include "play/api/api_frame.h"
#include "play/api/api_globals.h"
#include "play/script/value_json.h"

namespace hv::play::api {
namespace {

constexpr const char* kNoRunningWorld = "the world is open to scripts only while the game runs its scripts";

// The pointer leads into the lent engine and is not owned. It is null when no engine is lent, so
// each caller tests it before use and picks its own answer for that case.
engine::NetSession* lent_session(Call& c) {
  engine::Engine* world = lent_engine(c.vm());
  return world ? &world->net : nullptr;
}

VmResult<int> g_net_host(Call& c) {
  int64_t port = engine::kDefaultRelayPort;
  if (c.count() > 0) {
    auto given = read_integer(c, 1);
    if (!given) return std::unexpected(given.error());
    port = *given;
  }
  // The port is still a 64-bit integer here. Narrowing first would hide bad input: 65536 would
  // become 0 and pass. Port 0 is inside the range and goes on to host_relay. The test also comes
  // before the session lookup, so a bad port is reported even outside a run.
  if (port < 0 || port > 65535) return luau::vm_fail("port " + std::to_string(port) + " is not 0 to 65535");
  engine::NetSession* net = lent_session(c);
  if (!net) return luau::vm_fail(std::string("net_host: ") + kNoRunningWorld);
  Result<uint16_t> bound = [&] {
    auto state = script_state(c.vm()).write();
    return engine::host_relay(*net, static_cast<uint16_t>(port));
  }();
  if (!bound) return luau::vm_fail(bound.error().message);
  // The script gets the port that host_relay returned, not the one it asked for.
  return push_number(c, *bound);
}

VmResult<int> g_net_connect(Call& c) {
  auto address = read_string(c, 1);
  if (!address) return std::unexpected(address.error());
  engine::NetSession* net = lent_session(c);
  if (!net) return luau::vm_fail(std::string("net_connect: ") + kNoRunningWorld);
  // The write borrow covers only the connect call; the error text is handed to the VM after it has
  // ended.
  Status connected = [&] {
    auto state = script_state(c.vm()).write();
    return engine::connect_relay(*net, *address);
  }();
  if (!connected) return luau::vm_fail(connected.error().message);
  return 0;
}

VmResult<int> g_net_send(Call& c) {
  // The script value becomes JSON before the session is looked up and before the write borrow, so
  // the borrow covers only the send.
  json::Value data = lua_to_json(c.vm(), c.arg(1));
  engine::NetSession* net = lent_session(c);
  if (!net) return luau::vm_fail(std::string(engine::kNotConnected));
  Status sent = [&] {
    auto state = script_state(c.vm()).write();
    return engine::relay_send_all(*net, data);
  }();
  if (!sent) return luau::vm_fail(sent.error().message);
  return 0;
}

VmResult<int> g_net_send_to(Call& c) {
  auto id = read_integer(c, 1);
  if (!id) return std::unexpected(id.error());
  json::Value data = lua_to_json(c.vm(), c.arg(2));
  engine::NetSession* net = lent_session(c);
  if (!net) return luau::vm_fail(std::string(engine::kNotConnected));
  Status sent = [&] {
    auto state = script_state(c.vm()).write();
    // script_net_send takes the recipient as JSON, so the integer id is wrapped in a value first.
    return engine::script_net_send(*net, json::Value(*id), data);
  }();
  if (!sent) return luau::vm_fail(sent.error().message);
  return 0;
}

VmResult<int> g_net_events(Call& c) {
  // The empty array is already the answer for no session. With one, the events are turned into
  // JSON under the read borrow and pushed once it has ended.
  json::Value events = json::Value::array();
  if (engine::NetSession* net = lent_session(c)) {
    auto state = script_state(c.vm()).read();
    events = engine::relay_events_json(*net);
  }
  return push_json(c, events);
}

VmResult<int> g_net_id(Call& c) {
  std::optional<uint64_t> id;
  if (engine::NetSession* net = lent_session(c); net && net->client) id = net->client->id();
  // With no id the call returns zero values rather than a nil, which is the () in its signature.
  if (!id) return 0;
  return push_number(c, double(*id));
}

// A session without a client gives the same empty array as no session at all, so scripts can loop
// over the result without a check.
VmResult<int> g_net_peers(Call& c) {
  json::Value peers = json::Value::array();
  if (engine::NetSession* net = lent_session(c); net && net->client)
    for (uint64_t p : net->client->peers()) peers.push_back(p);
  return push_json(c, peers);
}

VmResult<int> g_net_state(Call& c) {
  // The default goes through the same client_state_text as a real state, so the script sees one
  // set of names.
  net::ClientState state = net::ClientState::Disconnected;
  if (engine::NetSession* net = lent_session(c); net && net->client) state = net->client->state();
  return push_string(c, net::client_state_text(state));
}

// Closing without a session succeeds and does nothing.
VmResult<int> g_net_close(Call& c) {
  if (engine::NetSession* net = lent_session(c)) {
    auto state = script_state(c.vm()).write();
    engine::close_relay(*net);
  }
  return 0;
}

}  // namespace

void add_net_globals(GlobalRows& globals) {
  globals.add({
      {"net_host", "net_host(port?) -> int", g_net_host},
      {"net_connect", "net_connect(address)", g_net_connect},
      {"net_send", "net_send(data)", g_net_send},
      {"net_send_to", "net_send_to(id, data)", g_net_send_to},
      {"net_events", "net_events() -> Array", g_net_events},
      {"net_id", "net_id() -> int | ()", g_net_id},
      {"net_peers", "net_peers() -> Array", g_net_peers},
      {"net_state", "net_state() -> string", g_net_state},
      {"net_close", "net_close()", g_net_close},
  });
}

}  // namespace hv::play::api
