#include "engine/commands/net_command.h"

#include <string>

#include "engine/net/address_policy.h"

namespace hv::engine {
namespace {

constexpr const char* kNoRelay = "net is not available in this build yet";
// The agent channel's usual port, never a relay's.
constexpr uint64_t kCommandChannelPort = 7700;

// No client, no hosted server, no events.
json::Value relay_report() {
  json::Value out = json::Value::object();
  out.set("clients", json::Value());
  out.set("events", json::Value::array());
  out.set("hosting", json::Value());
  out.set("id", json::Value());
  out.set("peers", json::Value::array());
  out.set("ping_ms", json::Value());
  out.set("state", "disconnected");
  return out;
}

}  // namespace

Result<json::Value> run_net_command(Engine&, const json::Value& args) {
  if (const json::Value* host = args.find("host")) {
    if (host->kind() != json::Kind::PosInt) return fail("host takes a port number (0 for any)");
    const uint64_t port = host->number().u;
    if (port >= 65536) return fail("port must be below 65536");
    if (port >= 1 && port < kLowestRelayPort)
      return fail("net_host: port " + std::to_string(port) + ": use 0 or 1024 to 65535");
    if (port == kCommandChannelPort)
      return fail("net_host: port " + std::to_string(port) + " is the engine's command channel");
    return fail(kNoRelay);
  }
  if (const json::Value* connect = args.find("connect")) {
    if (!connect->is_string()) return fail("connect takes an address like \"127.0.0.1:7777\"");
    return fail(kNoRelay);
  }
  if (args.contains("send")) {
    // Without a relay there is no client to send through, to one peer or all.
    return fail("not connected; call net_host() or net_connect(address) first");
  }
  // `close` has nothing to close.
  return relay_report();
}

}  // namespace hv::engine
