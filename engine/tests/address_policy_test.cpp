// The relay address policy: reading address texts, the manifest's server
// list, and what a player's run may reach.

#include <gtest/gtest.h>

#include "engine/net/address_policy.h"
#include "engine/net/agent_port.h"

namespace hv::engine {
namespace {

TEST(NetAddresses, NormalFormsAndRefusals) {
  struct Case {
    const char* text;
    const char* host;  // empty: refused with `error`
    uint16_t port;
    const char* error;
  };
  // 7777 is used when the text names no port. Hosts come back in lower case, without outer white
  // space or brackets. A bare IPv6 address is taken whole as the host, so it needs brackets to
  // carry a port. Errors about a host or port begin with the text itself, hence the double colon
  // after "host:".
  const Case cases[] = {
      {"LOCALHOST", "localhost", 7777, ""},
      {"  Example.ORG:8080 ", "example.org", 8080, ""},
      {"host:+8080", "host", 8080, ""},
      {"::1", "::1", 7777, ""},
      {"[::1]x", "::1", 7777, ""},
      {"[2001:db8::1]:9000", "2001:db8::1", 9000, ""},
      {"\xC2\xA0h\xE3\x80\x80", "h", 7777, ""},  // Unicode white space around it
      {"127.0.0.1:80", "127.0.0.1", 80, ""},      // the callers hold the lower bound
      {"", "", 0, "empty address"},
      {"   ", "", 0, "empty address"},
      {"[::1", "", 0, "[::1: missing ']'"},
      {":7777", "", 0, ":7777: no host"},
      {"host:", "", 0, "host:: port is not a number from 1024 to 65535"},
      {"host:+", "", 0, "host:+: port is not a number from 1024 to 65535"},
      {"host:70000", "", 0, "host:70000: port is not a number from 1024 to 65535"},
      {"host:-1", "", 0, "host:-1: port is not a number from 1024 to 65535"},
      {"[]:9000", "", 0, "[]:9000: no host"},
  };
  for (const Case& c : cases) {
    Result<NetAddress> a = normalize_net_address(c.text);
    // An empty expected host marks a refusal; on success host and port are compared together.
    if (*c.host) {
      ASSERT_TRUE(a) << c.text << ": " << a.error().message;
      EXPECT_EQ(*a, (NetAddress{c.host, c.port})) << c.text;
    } else {
      ASSERT_FALSE(a) << c.text;
      EXPECT_EQ(a.error().message, c.error);
    }
  }
}

TEST(NetAddresses, TheManifestsFirstBadServer) {
  auto checked = [](const std::vector<std::string>& servers) {
    Status s = check_manifest_servers(servers);
    return s ? std::string("ok") : s.error().message;
  };
  EXPECT_EQ(checked({"example.org", "[::1]:8000", "a:1024"}), "ok");
  // List order decides which error is reported: both entries here are bad, and the first is named.
  // The floor of 1024 belongs to this check, since reading an address accepts port 80.
  EXPECT_EQ(checked({"example.org:80", "[bad"}),
            "game.json: net.servers: example.org:80: ports below 1024 are not allowed");
  EXPECT_EQ(checked({"ok.org", "[bad"}), "game.json: net.servers: [bad: missing ']'");
}

TEST(NetAddresses, PrivateAndLoopbackAddresses) {
  // Some hosts sit at the edge of a private block, and the list below has neighbours just outside
  // it. An IPv4 address written inside IPv6 is judged by its IPv4 part.
  for (const char* host : {"10.1.2.3", "127.0.0.1", "100.64.0.1", "172.31.255.255", "192.168.0.1", "::1", "fc00::1",
                           "fdff::2", "::ffff:192.168.1.1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(is_private_address(host)) << host;
  // Shortened or zero-led number forms are not read as IPv4 here, and names are not looked up, so
  // even localhost is not private to this function.
  for (const char* host : {"8.8.8.8", "172.32.0.1", "100.128.0.1", "2001:db8::1", "127.1", "010.0.0.1",
                           "localhost", "example.org", "::ffff:8.8.8.8"})
    EXPECT_FALSE(is_private_address(host)) << host;
}

TEST(NetAddresses, APlayersServers) {
  // localhost is dropped although is_private_address does not call it private, so this step has to
  // treat the name itself as local. Entries that do not read as an address are kept without a
  // message.
  AllowedServers a = collect_allowed_servers({"localhost", "10.0.0.2:9000", "play.example.org", "127.1", "[bad"});
  EXPECT_EQ(a.kept, (std::vector<std::string>{"play.example.org", "127.1", "[bad"}));
  EXPECT_EQ(a.messages,
            (std::vector<std::string>{
                "game.json: net.servers: localhost: a player's game may not reach private or loopback addresses",
                "game.json: net.servers: 10.0.0.2:9000: a player's game may not reach private or loopback addresses"}));
}

TEST(NetAddresses, AddressClasses) {
  const struct {
    const char* ip;
    // In this table loopback addresses are also private, while blocked ones are neither. The febf
    // and fec0 rows lie on either side of the end of the IPv6 link-local range.
    bool blocked, private_, loopback;
  } cases[] = {
      {"0.0.0.0", true, false, false},         {"255.255.255.255", true, false, false},
      {"224.0.0.1", true, false, false},       {"239.255.255.255", true, false, false},
      {"169.254.169.254", true, false, false}, {"127.0.0.1", false, true, true},
      {"127.255.0.9", false, true, true},      {"10.0.0.1", false, true, false},
      {"8.8.8.8", false, false, false},        {"::", true, false, false},
      {"ff02::1", true, false, false},         {"fe80::1", true, false, false},
      {"febf::1", true, false, false},         {"fec0::1", false, false, false},
      {"::1", false, true, true},              {"fd00::1", false, true, false},
      {"::ffff:169.254.1.1", true, false, false}, {"::ffff:127.0.0.1", false, true, false},
      {"2001:db8::1", false, false, false},
  };
  for (const auto& c : cases) {
    std::optional<net::IpAddress> ip = net::parse_ip_address(c.ip);
    ASSERT_TRUE(ip) << c.ip;
    EXPECT_EQ(net::is_blocked_address(*ip), c.blocked) << c.ip;
    EXPECT_EQ(net::is_private_address(*ip), c.private_) << c.ip;
    EXPECT_EQ(net::is_loopback_address(*ip), c.loopback) << c.ip;
    // Public lets through what is neither blocked nor private, while Unblocked admits private
    // addresses too, loopback among them.
    EXPECT_EQ(net::rule_allows(net::AddressRule::Public, *ip), !c.blocked && !c.private_) << c.ip;
    EXPECT_EQ(net::rule_allows(net::AddressRule::Unblocked, *ip), !c.blocked) << c.ip;
    // An IPv4 loopback address written inside IPv6 counts as private but not as loopback, so this
    // rule refuses it.
    EXPECT_EQ(net::rule_allows(net::AddressRule::Loopback, *ip), c.loopback) << c.ip;
  }
}

TEST(NetAddresses, WhatScriptsMayReach) {
  using net::AddressRule;
  // Being listed is not enough: two of these entries are blocked addresses and must still be
  // refused. The unreadable last entry must not stop the others from matching.
  const NetPolicy creator{{"play.example.org", "[2001:db8::1]:9000", "10.0.0.5:8000", "localhost:9100", "0.0.0.0",
                           "[fe80::1]:9000", "remote.example.org:7700", "[bad"},
                          false,
                          false};
  // The other two policies differ from the first in one flag each, so a different answer for the
  // same text comes from that flag.
  NetPolicy lan = creator;
  lan.lan = true;
  NetPolicy player = creator;
  player.player = true;
  const std::string not_allowed = "net_connect: 192.168.1.20:7777 is not allowed; list it in game.json: "
                                  "\"net\": {\"servers\": [\"192.168.1.20:7777\"]}";
  struct Case {
    const NetPolicy* policy;
    const char* text;
    // In these rows a player reaches this machine only at the port given here, and not even there
    // when it is the command channel's.
    std::optional<uint16_t> hosted;
    const char* address;  // empty: refused with `error`
    AddressRule rule;
    std::string error;
  };
  // Refusals follow an order: unreadable text, then a port below 1024, then a blocked address, so
  // a blocked address on port 80 is refused for its port. List entries match by normal form:
  // capitals and a missing 7777 make no difference, but an IPv6 address with an extra zero is
  // another text. Listed names get the Public rule, listed literal addresses Unblocked, and this
  // machine Loopback. Port 7700 is refused on this machine only, so the listed remote host may use
  // it.
  const Case cases[] = {
      {&creator, "", {}, "", {}, "empty address"},
      {&creator, "  ", {}, "", {}, "empty address"},
      {&creator, "[::1", {}, "", {}, "[::1: missing ']'"},
      {&creator, "LOCALHOST", {}, "localhost:7777", AddressRule::Loopback, ""},
      {&creator, "127.0.0.1", {}, "127.0.0.1:7777", AddressRule::Loopback, ""},
      {&creator, "::1", {}, "[::1]:7777", AddressRule::Loopback, ""},
      {&creator, "localhost:7700", {}, "", {}, "net_connect: localhost:7700: port 7700 is the engine's command channel"},
      {&creator, "[::ffff:127.0.0.1]:7700", {}, "", {},
       "net_connect: [::ffff:127.0.0.1]:7700: port 7700 is the engine's command channel"},
      {&creator, "remote.example.org:7700", {}, "remote.example.org:7700", AddressRule::Public, ""},
      {&creator, "127.0.0.1:80", {}, "", {}, "net_connect: 127.0.0.1:80: ports below 1024 are not allowed"},
      {&creator, "0.0.0.0:80", {}, "", {}, "net_connect: 0.0.0.0:80: ports below 1024 are not allowed"},
      {&creator, "0.0.0.0", {}, "", {}, "net_connect: 0.0.0.0:7777 is a blocked address"},
      {&creator, "255.255.255.255:2000", {}, "", {}, "net_connect: 255.255.255.255:2000 is a blocked address"},
      {&creator, "224.0.0.1", {}, "", {}, "net_connect: 224.0.0.1:7777 is a blocked address"},
      {&creator, "169.254.169.254:8080", {}, "", {}, "net_connect: 169.254.169.254:8080 is a blocked address"},
      {&creator, "[fe80::1]:9000", {}, "", {}, "net_connect: [fe80::1]:9000 is a blocked address"},
      {&creator, "[ff02::1]", {}, "", {}, "net_connect: [ff02::1]:7777 is a blocked address"},
      {&creator, "[::ffff:169.254.1.1]", {}, "", {}, "net_connect: [::ffff:169.254.1.1]:7777 is a blocked address"},
      {&lan, "192.168.1.20", {}, "192.168.1.20:7777", AddressRule::Unblocked, ""},
      {&lan, "192.168.1.20:9000", {}, "", {},
       "net_connect: 192.168.1.20:9000 is not allowed; list it in game.json: "
       "\"net\": {\"servers\": [\"192.168.1.20:9000\"]}"},
      {&creator, "192.168.1.20", {}, "", {}, not_allowed},
      {&creator, "PLAY.Example.org:7777", {}, "play.example.org:7777", AddressRule::Public, ""},
      {&creator, "[2001:db8::1]:9000", {}, "[2001:db8::1]:9000", AddressRule::Unblocked, ""},
      {&creator, "[2001:0db8::1]:9000", {}, "", {},
       "net_connect: [2001:0db8::1]:9000 is not allowed; list it in game.json: "
       "\"net\": {\"servers\": [\"[2001:0db8::1]:9000\"]}"},
      {&creator, "10.0.0.5:8000", {}, "10.0.0.5:8000", AddressRule::Unblocked, ""},
      {&creator, "localhost:9100", {}, "localhost:9100", AddressRule::Loopback, ""},
      {&player, "localhost", {}, "", {},
       "net_connect: localhost:7777 is not allowed; list it in game.json: "
       "\"net\": {\"servers\": [\"localhost:7777\"]}"},
      {&player, "localhost", 7777, "localhost:7777", AddressRule::Loopback, ""},
      {&player, "127.0.0.1:9000", 9000, "127.0.0.1:9000", AddressRule::Loopback, ""},
      {&player, "127.0.0.1:7700", 7700, "", {},
       "net_connect: 127.0.0.1:7700: port 7700 is the engine's command channel"},
  };
  for (const Case& c : cases) {
    Result<RelayTarget> t = check_net_address(*c.policy, c.text, c.hosted);
    if (*c.address) {
      ASSERT_TRUE(t) << c.text << ": " << t.error().message;
      EXPECT_EQ(*t, (RelayTarget{c.address, c.rule})) << c.text;
    } else {
      ASSERT_FALSE(t) << c.text;
      EXPECT_EQ(t.error().message, c.error) << c.text;
    }
  }
}

TEST(NetAddresses, TheAgentChannelsOwnPortIsRefusedOnThisMachine) {
  const NetPolicy policy{{"remote.example.org:7801"}, false, false};
  set_agent_channel_port(7801);
  // 7801 is also passed as the hosted port, which would otherwise allow it, so the refusal comes
  // from the channel alone.
  Result<RelayTarget> local = check_net_address(policy, "127.0.0.1:7801", 7801);
  // The same number on a listed remote host is allowed, since the channel's port matters only on
  // this machine.
  Result<RelayTarget> remote = check_net_address(policy, "remote.example.org:7801", std::nullopt);
  // The port outlives this test, so it is set back to 0 before the first ASSERT, which on failure
  // would leave early and pass 7801 on to later tests.
  set_agent_channel_port(0);
  ASSERT_FALSE(local);
  EXPECT_EQ(local.error().message, "net_connect: 127.0.0.1:7801: port 7801 is the engine's command channel");
  ASSERT_TRUE(remote);
  EXPECT_EQ(remote->rule, net::AddressRule::Public);
  // Without the channel the same port is the game's own relay.
  EXPECT_TRUE(check_net_address(policy, "127.0.0.1:7801", 7801));
}

}  // namespace
}  // namespace hv::engine
