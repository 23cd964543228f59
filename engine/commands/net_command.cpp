#include "engine/commands/net_command.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/net/net_session.h"

namespace hv::engine {

Result<json::Value> run_net_command(Engine& e, const json::Value& args) {
  NetSession& net = e.net;
  // The first key present decides the one action; the rest are not read.
  if (const json::Value* host = args.find("host")) {
    if (host->kind() != json::Kind::PosInt) return fail("host takes a port number (0 for any)");
    const uint64_t port = host->number().u;
    if (port >= 65536) return fail("port must be below 65536");
    if (Result<uint16_t> hosted = host_relay(net, static_cast<uint16_t>(port)); !hosted)
      return std::unexpected(hosted.error());
  } else if (const json::Value* connect = args.find("connect")) {
    if (!connect->is_string()) return fail("connect takes an address like \"127.0.0.1:7777\"");
    if (Status connected = connect_relay(net, connect->as_string()); !connected)
      return std::unexpected(connected.error());
  } else if (const json::Value* send = args.find("send")) {
    // A `to` that is not a peer id sends to everyone.
    const json::Value* to = args.find("to");
    Status sent = to && to->kind() == json::Kind::PosInt ? script_net_send(net, *to, *send)
                                                          : relay_send_all(net, *send);
    if (!sent) return std::unexpected(sent.error());
  } else if (args.contains("close")) {
    close_relay(net);
  }
  json::Value out = relay_state_table(net);
  out.set("events", relay_events_json(net));
  return out;
}

}  // namespace hv::engine
