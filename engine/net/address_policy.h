#pragma once
// Layer 0 of the engine: which relay servers a game may reach. The policy is
// the manifest's `net` block; a player's run drops the entries that point at
// the player's own machine or network. Pure computations over texts and IP
// addresses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read/form.h"
#include "net/wire/address_class.h"
#include "platform/core/result.h"

namespace hv::engine {

inline constexpr uint16_t kDefaultRelayPort = 7777;
inline constexpr uint16_t kLowestRelayPort = 1024;
// The agent channel's usual port, never a relay's.
inline constexpr uint16_t kCommandChannelPort = 7700;

struct NetPolicy {
  std::vector<std::string> servers;  // as written in game.json, in order
  bool lan = false;
  // Set when a player (not the creator) runs the game; never read from a file.
  bool player = false;
  bool operator==(const NetPolicy&) const = default;
};

// game.json's `net` block: `servers` and `lan`; other keys are refused.
json::Form<NetPolicy> json_form(json::Tag<NetPolicy>);

// An address text in its normal form: host lower-cased, without brackets.
struct NetAddress {
  std::string host;
  uint16_t port = kDefaultRelayPort;
  bool operator==(const NetAddress&) const = default;
};

// "empty address", "<text>: missing ']'", "<text>: no host" or "<text>: port
// is not a number from 1024 to 65535", the text as given. Every port from 0
// to 65535 reads; callers hold the lower bound.
Result<NetAddress> normalize_net_address(std::string_view text);

// Fails on the first bad entry of a manifest's server list, in list order:
// "game.json: net.servers: <reason>", or "game.json: net.servers: <entry>:
// ports below 1024 are not allowed".
Status check_manifest_servers(const std::vector<std::string>& servers);

struct AllowedServers {
  std::vector<std::string> kept;
  std::vector<std::string> messages;  // one per dropped entry, in order
};

// The entries a player's run may reach: "localhost" and private or loopback
// IP addresses are dropped, each with "game.json: net.servers: <entry>: a
// player's game may not reach private or loopback addresses". An entry that
// does not read stays (the manifest reader refused such files already).
AllowedServers collect_allowed_servers(const std::vector<std::string>& servers);

// A private or loopback IPv4 or IPv6 address in its standard text form
// (an IPv4-mapped IPv6 address by its IPv4 part); a host name is neither.
bool is_private_address(std::string_view host);

// An allowed relay address: the display text to connect to ("host:port",
// "[v6]:port") and the rule every address it resolves to must satisfy.
struct RelayTarget {
  std::string address;
  net::AddressRule rule = net::AddressRule::Public;
  bool operator==(const RelayTarget&) const = default;
};

// Whether scripts may reach `text`, before any socket opens. Loopback on
// 7777 is the creator's own relay; loopback on `hosted_port` (this game's
// relay) is always allowed; 7700 and the agent channel's port on this
// machine never are; anything else must be listed in `servers`, or be a
// private address on 7777 with `lan` on. Refusals begin "net_connect: ",
// except normalisation errors, which come unchanged.
Result<RelayTarget> check_net_address(const NetPolicy& policy, std::string_view text,
                                      std::optional<uint16_t> hosted_port);

}  // namespace hv::engine
