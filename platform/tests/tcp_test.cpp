// TCP beyond loopback: address texts, resolution, connecting with a
// time-out, and accepting without waiting.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/net/tcp.h"

namespace hv::net {
namespace {

TEST(Tcp, AddressTextsReadAndWrite) {
  const struct {
    const char* text;
    bool ip;
    const char* shown;  // as written back with port 80
  } cases[] = {
      {"127.0.0.1", true, "127.0.0.1:80"},  {"::1", true, "[::1]:80"},
      {"2001:0db8::1", true, "[2001:db8::1]:80"}, {"::ffff:1.2.3.4", true, "[::ffff:1.2.3.4]:80"},
      {"127.1", false, ""},                 {"010.0.0.1", false, ""},
      {"1.2.3.4.5", false, ""},             {"localhost", false, ""},
      {"[::1]", false, ""},                 {"", false, ""},
  };
  for (const auto& c : cases) {
    std::optional<IpAddress> ip = parse_ip_address(c.text);
    EXPECT_EQ(ip.has_value(), c.ip) << c.text;
    if (ip) {
      EXPECT_EQ(socket_address_text({*ip, 80}), c.shown);
    }
  }
}

TEST(Tcp, ResolvesNumericAddressesAndNames) {
  Result<std::vector<SocketAddress>> v4 = resolve_address("127.0.0.1:7777");
  ASSERT_TRUE(v4);
  ASSERT_EQ(v4->size(), 1u);
  EXPECT_EQ(socket_address_text(v4->front()), "127.0.0.1:7777");
  Result<std::vector<SocketAddress>> v6 = resolve_address("[::1]:9000");
  ASSERT_TRUE(v6);
  ASSERT_EQ(v6->size(), 1u);
  EXPECT_EQ(socket_address_text(v6->front()), "[::1]:9000");
  Result<std::vector<SocketAddress>> named = resolve_address("localhost:1234");
  ASSERT_TRUE(named);
  EXPECT_FALSE(named->empty());
  for (const SocketAddress& a : *named) EXPECT_EQ(a.port, 1234);
  Result<std::vector<SocketAddress>> nowhere = resolve_address("no-such-host.invalid:1234");
  ASSERT_TRUE(nowhere);
  EXPECT_TRUE(nowhere->empty());
  EXPECT_FALSE(resolve_address("localhost"));
  EXPECT_FALSE(resolve_address("localhost:port"));
}

TEST(Tcp, ListensConnectsAndAcceptsWithoutWaiting) {
  SocketAddress any;
  any.ip.bytes = {127, 0, 0, 1};
  Result<Socket> listener = listen_address(any, 4);
  ASSERT_TRUE(listener);
  ASSERT_TRUE(set_non_blocking(*listener, true));
  Result<SocketAddress> local = local_address(*listener);
  ASSERT_TRUE(local);
  EXPECT_NE(local->port, 0);
  EXPECT_FALSE(accept_waiting(*listener));  // nobody waits yet
  Result<Socket> out = connect_address(*local, std::chrono::seconds(5));
  ASSERT_TRUE(out) << out.error().message;
  Result<Socket> in = Result<Socket>(std::unexpected(Error{"none"}));
  for (int i = 0; i < 500 && !in; ++i) {
    in = accept_waiting(*listener);
    if (!in) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(in);
  ASSERT_TRUE(send_all(*out, "hi"));
  char buf[8];
  Result<size_t> got = receive_some(*in, buf, sizeof buf);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(buf, *got), "hi");
  // Shutting down ends the other side's stream.
  shut_down_both(*out);
  got = receive_some(*in, buf, sizeof buf);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 0u);
  // A closed port refuses.
  const uint16_t port = local->port;
  listener->close();
  Result<Socket> refused = connect_address({any.ip, port}, std::chrono::seconds(5));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Connection refused");
}

}  // namespace
}  // namespace hv::net
