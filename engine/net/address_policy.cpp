/*
 * Turns address texts into one normal form and decides from that form whether a game may connect.
 * The manifest checks and check_net_address all go through normalize_net_address, so a listed
 * server and a script's request are compared after the same trimming and lower-casing.
 * check_net_address is a chain in which the first match decides: the port floor and blocked
 * addresses, the command channel, loopback, the server list, then the local network. The one piece
 * of changing state it reads is the agent channel's port.
 */
#include "platform/text/ascii_case.h"
#include "engine/net/address_policy.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/net/agent_port.h"
#include "platform/text/utf8.h"
#include "platform/text/white_space.h"

namespace hv::engine {

json::Form<NetPolicy> json_form(json::Tag<NetPolicy>) {
  static const auto form = json::record<NetPolicy>("NetPolicy", {
                                                                    {"servers", &NetPolicy::servers},
                                                                    {"lan", &NetPolicy::lan},
                                                                });
  return form;
}

namespace {

// An optional "+" and decimal digits, at most 65535.
std::optional<uint16_t> parse_port(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Checking after each digit also stops overflow: value is at most 65535 before the next step,
    // so it never passes 655359.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<uint16_t>(value);
}

}  // namespace

Result<NetAddress> normalize_net_address(std::string_view given) {
  // Lower-casing here lets check_net_address compare hosts with plain equality.
  std::string text = ascii_lower(trim_white_space(given));
  if (text.empty()) return fail("empty address");
  const std::string as_given(given);
  NetAddress out;
  std::optional<std::string_view> port_text;
  std::string_view rest = text;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']', 1);
    if (close == std::string_view::npos) return fail(as_given + ": missing ']'");
    out.host = std::string(rest.substr(1, close - 1));
    if (close + 1 < rest.size() && rest[close + 1] == ':') port_text = rest.substr(close + 2);
  } else {
    // Just one colon splits host from port: "host:8000" gives port 8000. With two or more the text
    // is taken as a bare IPv6 address, so "::1" stays whole and keeps port 7777.
    const std::size_t colons = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), ':'));
    if (colons == 1) {
      const std::size_t at = rest.find(':');
      out.host = std::string(rest.substr(0, at));
      port_text = rest.substr(at + 1);
    } else {
      out.host = std::string(rest);
    }
  }
  // A colon with nothing after it is refused, since parse_port rejects empty text; with no colon
  // the default port stands.
  if (port_text) {
    std::optional<uint16_t> port = parse_port(*port_text);
    if (!port) return fail(as_given + ": port is not a number from 1024 to 65535");
    out.port = *port;
  }
  if (out.host.empty()) return fail(as_given + ": no host");
  return out;
}

Status check_manifest_servers(const std::vector<std::string>& servers) {
  for (const std::string& entry : servers) {
    Result<NetAddress> address = normalize_net_address(entry);
    if (!address) return fail("game.json: net.servers: " + address.error().message);
    if (address->port < kLowestRelayPort)
      return fail("game.json: net.servers: " + entry + ": ports below 1024 are not allowed");
  }
  return {};
}

AllowedServers collect_allowed_servers(const std::vector<std::string>& servers) {
  AllowedServers out;
  for (const std::string& entry : servers) {
    Result<NetAddress> address = normalize_net_address(entry);
    // An entry that fails to read makes drop false and is therefore kept.
    const bool drop = address && (address->host == "localhost" || is_private_address(address->host));
    if (drop)
      out.messages.push_back("game.json: net.servers: " + entry +
                             ": a player's game may not reach private or loopback addresses");
    else
      out.kept.push_back(entry);
  }
  return out;
}

bool is_private_address(std::string_view host) {
  std::optional<net::IpAddress> ip = net::parse_ip_address(host);
  return ip && net::is_private_address(*ip);
}

namespace {

std::string address_display(const NetAddress& a) {
  // Brackets go back on when the host holds a colon, so the text reads back to the same host and
  // port: "::1" on 7777 becomes "[::1]:7777".
  const std::string host = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
  return host + ":" + std::to_string(a.port);
}

// An IPv6 address of the form ::ffff:127.x.x.x.
bool mapped_loopback(const net::IpAddress& ip) {
  static constexpr uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return ip.v6 && std::memcmp(ip.bytes.data(), prefix, 12) == 0 && ip.bytes[12] == 127;
}

}  // namespace

Result<RelayTarget> check_net_address(const NetPolicy& policy, std::string_view text,
                                      std::optional<uint16_t> hosted_port) {
  Result<NetAddress> address = normalize_net_address(text);
  if (!address) return std::unexpected(address.error());
  const std::string shown = address_display(*address);
  if (address->port < kLowestRelayPort) return fail("net_connect: " + shown + ": ports below 1024 are not allowed");
  const std::optional<net::IpAddress> ip = net::parse_ip_address(address->host);
  if (ip && net::is_blocked_address(*ip)) return fail("net_connect: " + shown + " is a blocked address");
  const bool loopback = ip ? net::is_loopback_address(*ip) : address->host == "localhost";
  const uint16_t port = address->port;
  const uint16_t agent_port = agent_channel_port();
  // This comes before the server list, so listing such a port does not open it on loopback. On
  // another host the same number falls through to the list. An agent port of 0 means no channel is
  // open and matches nothing.
  if (port == kCommandChannelPort || (agent_port != 0 && port == agent_port)) {
    if (loopback || (ip && mapped_loopback(*ip)))
      return fail("net_connect: " + shown + ": port " + std::to_string(port) + " is the engine's command channel");
  } else if (loopback && ((port == kDefaultRelayPort && !policy.player) || (hosted_port && *hosted_port == port))) {
    return RelayTarget{shown, net::AddressRule::Loopback};
  }
  for (const std::string& entry : policy.servers) {
    Result<NetAddress> listed = normalize_net_address(entry);
    if (!listed || listed->host != address->host || listed->port != port) continue;
    // A literal IP has already passed the blocked check above. A name is still unresolved, so the
    // rule travels with the target and limits what it may resolve to: loopback for "localhost",
    // public addresses for other names.
    const net::AddressRule rule = ip                              ? net::AddressRule::Unblocked
                                  : address->host == "localhost" ? net::AddressRule::Loopback
                                                                 : net::AddressRule::Public;
    return RelayTarget{shown, rule};
  }
  if (port == kDefaultRelayPort && policy.lan && ip && net::is_private_address(*ip) && !loopback)
    return RelayTarget{shown, net::AddressRule::Unblocked};
  return fail("net_connect: " + shown + " is not allowed; list it in game.json: \"net\": {\"servers\": [\"" + shown +
              "\"]}");
}

}  // namespace hv::engine
