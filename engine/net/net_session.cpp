/*
 * Runs the one relay connection and the one hosted server that a NetSession owns, and turns their
 * state and events into JSON for scripts. Hosting and joining both validate their argument first,
 * then close what was open, then start a new client. Sending needs a client that is not
 * disconnected. Each poll replaces the session's event list, and relay_events_json reads that list
 * without consuming it, so repeated reads between two polls give the same events.
 */
#include "engine/net/net_session.h"

#include <cmath>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/net/agent_port.h"

namespace hv::engine {

namespace {

constexpr int kHostBacklog = 128;

bool client_is_live(const NetSession& net) {
  // A disconnected client can still sit in the optional, so its presence alone is not enough.
  // Every other state counts as live, including one still connecting.
  return net.client && net.client->state() != net::ClientState::Disconnected;
}

}  // namespace

void close_relay(NetSession& net) {
  // Resetting an empty optional does nothing, so this may be called with nothing open.
  net.client.reset();
  net.server.reset();
}

Result<uint16_t> host_relay(NetSession& net, uint16_t port) {
  if (port != 0) {
    if (port < kLowestRelayPort) return fail("net_host: port " + std::to_string(port) + ": use 0 or 1024 to 65535");
    // The port is not 0 here, so an agent channel port of 0, meaning none is open, cannot match.
    if (port == kCommandChannelPort || port == agent_channel_port())
      return fail("net_host: port " + std::to_string(port) + " is the engine's command channel");
  }
  // The old server must go before the new one binds, or hosting again on the same port would find
  // it taken. From here on a failure leaves the session with neither client nor server; the
  // refusals above leave it untouched.
  close_relay(net);
  const std::string address = std::string(net.policy.lan ? "0.0.0.0" : "127.0.0.1") + ":" + std::to_string(port);
  Result<std::vector<net::SocketAddress>> resolved = net::resolve_address(address);
  std::string last = "address did not resolve";
  std::optional<net::Socket> listener;
  if (!resolved) last = resolved.error().message;
  else
    for (const net::SocketAddress& a : *resolved) {
      // The first address that can be listened on wins; if none can, the last error is the one
      // reported.
      Result<net::Socket> s = net::listen_address(a, kHostBacklog);
      if (s) {
        listener = std::move(*s);
        break;
      }
      last = s.error().message;
    }
  if (!listener) return fail("cannot listen on " + address + ": " + last);
  if (Status nb = net::set_non_blocking(*listener, true); !nb) return std::unexpected(nb.error());
  Result<net::RelayServer> server = net::RelayServer::start(std::move(*listener), net.server_limits);
  if (!server) return std::unexpected(server.error());
  // With port 0 the system picks the port, so the real number is read back from the server and
  // used for the client and the result.
  const uint16_t bound = server->local().port;
  net.server = std::move(*server);
  net.client = net::RelayClient::start("127.0.0.1:" + std::to_string(bound), net::AddressRule::Loopback, std::nullopt,
                                       net.client_times);
  return bound;
}

Status connect_relay(NetSession& net, std::string_view text, std::optional<std::string> first_line) {
  std::optional<uint16_t> hosted;
  // The hosted port has to be read before close_relay destroys the server. The check also runs
  // before closing, so a refused address leaves the current connection and server running.
  if (net.server) hosted = net.server->local().port;
  Result<RelayTarget> target = check_net_address(net.policy, text, hosted);
  if (!target) return std::unexpected(target.error());
  close_relay(net);
  net.client = net::RelayClient::start(target->address, target->rule, std::move(first_line), net.client_times);
  return {};
}

Status relay_send_all(NetSession& net, const json::Value& data) {
  if (!client_is_live(net)) return fail(std::string(kNotConnected));
  net.client->send_all(data);
  return {};
}

Status script_net_send(NetSession& net, const json::Value& to, const json::Value& data) {
  if (!client_is_live(net)) return fail(std::string(kNotConnected));
  net.client->send_to(to, data);
  return {};
}

void poll_relay_events(NetSession& net) {
  // Cleared even without a client, or the last tick's events would be reported again after the
  // relay is closed.
  net.events.clear();
  if (!net.client) return;
  net.events = net.client->poll();
}

json::Value relay_state_table(const NetSession& net) {
  json::Value out = json::Value::object();
  const net::RelayClient* c = net.client ? &*net.client : nullptr;
  out.set("state", std::string(net::client_state_text(c ? c->state() : net::ClientState::Disconnected)));
  // Keys are always present; a value that is not known yet, or does not apply, is null.
  out.set("id", c && c->id() ? json::Value(*c->id()) : json::Value());
  json::Value peers = json::Value::array();
  if (c)
    for (uint64_t p : c->peers()) peers.push_back(p);
  out.set("peers", std::move(peers));
  json::Value ping;
  // Rounded to a tenth of a millisecond: 12.34 becomes 123.4, then 123, then 12.3. JSON has no
  // infinity or NaN, so such a ping stays null.
  if (c && c->ping_ms() && std::isfinite(*c->ping_ms())) ping = std::round(double(*c->ping_ms()) * 10.0) / 10.0;
  out.set("ping_ms", std::move(ping));
  out.set("hosting", net.server ? json::Value(net.server->local().port) : json::Value());
  out.set("clients", net.server ? json::Value(net.server->client_count()) : json::Value());
  return out;
}

json::Value relay_event_json(const net::RelayEvent& event) {
  json::Value out = json::Value::object();
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, net::RelayWelcome>) {
          out.set("type", "connected");
          out.set("id", e.id);
          json::Value peers = json::Value::array();
          for (uint64_t p : e.peers) peers.push_back(p);
          out.set("peers", std::move(peers));
        } else if constexpr (std::is_same_v<E, net::RelayJoin>) {
          out.set("type", "join");
          out.set("id", e.id);
        } else if constexpr (std::is_same_v<E, net::RelayLeave>) {
          out.set("type", "leave");
          out.set("id", e.id);
        } else if constexpr (std::is_same_v<E, net::RelayMessage>) {
          out.set("type", "message");
          out.set("from", e.from);
          out.set("data", e.data);
        } else if constexpr (std::is_same_v<E, net::RelayError>) {
          out.set("type", "error");
          out.set("message", e.message);
        } else {
          // This branch takes whatever alternative the tests above did not name, so an event type
          // added to the variant needs its own branch, or it is reported as a disconnect.
          out.set("type", "disconnected");
          out.set("message", e.message);
        }
      },
      event);
  return out;
}

json::Value relay_events_json(const NetSession& net) {
  json::Value out = json::Value::array();
  for (const net::RelayEvent& e : net.events) out.push_back(relay_event_json(e));
  return out;
}

}  // namespace hv::engine
