#pragma once
// The game's side of multiplayer: at most one relay connection and at most
// one hosted relay server, the events polled for the current tick, and the
// operations behind the script functions and the `net` command. A game that
// hosts is also a client of its own relay, so hosting and joining look the
// same to scripts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/address_policy.h"
#include "json/value/value.h"
#include "net/client/relay_client.h"
#include "net/server/relay_server.h"
#include "platform/core/result.h"

namespace hv::engine {

inline constexpr std::string_view kNotConnected = "not connected; call net_host() or net_connect(address) first";

struct NetSession {
  std::optional<net::RelayClient> client;
  NetPolicy policy;
  std::vector<net::RelayEvent> events;  // this tick's, in arrival order
  std::optional<net::RelayServer> server;
  // The relay's fixed limits and times; tests shorten them.
  net::RelayLimits server_limits;
  net::ClientTimes client_times;
};

// Listens on 127.0.0.1 (every interface with `lan` on) at `port`, 0 for a
// free one, and connects this game to it; the port listened on. Refuses
// 1 to 1023, 7700 and the agent channel's port; the old connection and
// server are gone first.
Result<uint16_t> host_relay(NetSession& net, uint16_t port);

// Checks the address against the policy (the hosted port counts as
// allowed), then replaces the connection and stops hosting. A join
// ticket's line, when given, is the first line the client writes.
Status connect_relay(NetSession& net, std::string_view text, std::optional<std::string> first_line = std::nullopt);

// Drops the client and stops the server.
void close_relay(NetSession& net);

// To every other client, or to one; both refuse without a live client.
Status relay_send_all(NetSession& net, const json::Value& data);
// `to` is a whole number as the caller read it; the relay judges it.
Status script_net_send(NetSession& net, const json::Value& to, const json::Value& data);

// Once per playing tick: this tick's events replace the last.
void poll_relay_events(NetSession& net);

// {state, id, peers, ping_ms, hosting, clients}.
json::Value relay_state_table(const NetSession& net);
// The script's form of one event: {"type": "connected" | "join" | ..., ...}.
json::Value relay_event_json(const net::RelayEvent& event);
// The current events in that form.
json::Value relay_events_json(const NetSession& net);

}  // namespace hv::engine
