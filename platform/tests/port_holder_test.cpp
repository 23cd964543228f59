// Telling which process holds a loopback port's listening socket: the table
// text of the kernel, and a real listener held by this process.

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/net/loopback.h"
#include "platform/net/port_holder.h"

namespace hv::net {
namespace {

constexpr std::string_view kHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

TEST(PortHolder, ListenersInTheTable) {
  // Port 7781 is 1E65. Rows: 127.0.0.1 listening; any address listening;
  // 127.0.0.2 listening (no connection to 127.0.0.1 reaches it); an
  // established connection on the port; another port; a listener whose
  // inode is 0 (being torn down).
  const std::string v4 = std::string(kHeading) +
                         "   0: 0100007F:1E65 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 111 1 0\n"
                         "   1: 00000000:1E65 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 222 1 0\n"
                         "   2: 0200007F:1E65 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 333 1 0\n"
                         "   3: 0100007F:1E65 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 444 1 0\n"
                         "   4: 0100007F:1E66 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 555 1 0\n"
                         "   5: 0100007F:1E65 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 0 1 0\n"
                         "   6: short line\n";
  EXPECT_EQ(loopback_listeners_in_table(v4, 7781, false), (std::vector<std::uint64_t>{111, 222}));
  EXPECT_EQ(loopback_listeners_in_table(v4, 7782, false), (std::vector<std::uint64_t>{555}));
  EXPECT_TRUE(loopback_listeners_in_table(v4, 80, false).empty());
  // IPv6: ::, ::ffff:127.0.0.1 and ::1 (which no IPv4 connection reaches).
  const std::string v6 =
      std::string(kHeading) +
      "   0: 00000000000000000000000000000000:1E65 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000     0        0 666 1 0\n"
      "   1: 0000000000000000FFFF00000100007F:1E65 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000     0        0 777 1 0\n"
      "   2: 00000000000000000000000001000000:1E65 00000000000000000000000000000000:0000 0A 00000000:00000000 "
      "00:00000000 00000000     0        0 888 1 0\n";
  EXPECT_EQ(loopback_listeners_in_table(v6, 7781, true), (std::vector<std::uint64_t>{666, 777}));
}

TEST(PortHolder, TheProcessThatListens) {
  Result<Listener> listener = listen_loopback(0);
  ASSERT_TRUE(listener) << listener.error().message;
  const std::uint16_t port = listener->local.port;
  Result<bool> mine = holds_loopback_listener(::getpid(), port);
  ASSERT_TRUE(mine) << mine.error().message;
  EXPECT_TRUE(*mine);
  EXPECT_EQ(loopback_listener_holder(port), ::getpid());
  // The parent shares no descriptors with it.
  Result<bool> parent = holds_loopback_listener(::getppid(), port);
  EXPECT_TRUE(!parent || !*parent);

  listener->socket.close();
  Result<bool> closed = holds_loopback_listener(::getpid(), port);
  ASSERT_TRUE(closed) << closed.error().message;
  EXPECT_FALSE(*closed) << "nobody listens once the socket is closed";
  EXPECT_EQ(loopback_listener_holder(port), std::nullopt);
}

}  // namespace
}  // namespace hv::net
