// The relay address policy: reading address texts, the manifest's server
// list, and what a player's run may reach.

#include <gtest/gtest.h>

#include "engine/net/address_policy.h"

namespace hv::engine {
namespace {

TEST(NetAddresses, NormalFormsAndRefusals) {
  struct Case {
    const char* text;
    const char* host;  // empty: refused with `error`
    uint16_t port;
    const char* error;
  };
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
  EXPECT_EQ(checked({"example.org:80", "[bad"}),
            "game.json: net.servers: example.org:80: ports below 1024 are not allowed");
  EXPECT_EQ(checked({"ok.org", "[bad"}), "game.json: net.servers: [bad: missing ']'");
}

TEST(NetAddresses, PrivateAndLoopbackAddresses) {
  for (const char* host : {"10.1.2.3", "127.0.0.1", "100.64.0.1", "172.31.255.255", "192.168.0.1", "::1", "fc00::1",
                           "fdff::2", "::ffff:192.168.1.1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(is_private_address(host)) << host;
  for (const char* host : {"8.8.8.8", "172.32.0.1", "100.128.0.1", "2001:db8::1", "127.1", "010.0.0.1",
                           "localhost", "example.org", "::ffff:8.8.8.8"})
    EXPECT_FALSE(is_private_address(host)) << host;
}

TEST(NetAddresses, APlayersServers) {
  AllowedServers a = collect_allowed_servers({"localhost", "10.0.0.2:9000", "play.example.org", "127.1", "[bad"});
  EXPECT_EQ(a.kept, (std::vector<std::string>{"play.example.org", "127.1", "[bad"}));
  EXPECT_EQ(a.messages,
            (std::vector<std::string>{
                "game.json: net.servers: localhost: a player's game may not reach private or loopback addresses",
                "game.json: net.servers: 10.0.0.2:9000: a player's game may not reach private or loopback addresses"}));
}

}  // namespace
}  // namespace hv::engine
