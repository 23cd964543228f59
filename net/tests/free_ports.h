#pragma once
// Ports for servers that tests and benchmarks start on 127.0.0.1.
//
// They are drawn at random below the range of ports the system hands out on
// its own (a bind to port 0, every outgoing connection's local end). A port
// the system handed out could be taken again by any other program between
// the check here and the server's bind, or while a test restarts a server on
// it; one outside that range is only ever taken by name.

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <random>
#include <vector>

#include "platform/net/tcp.h"

namespace hv::net::testing {

// The first port of `count` free ones in a row, held by nothing when it
// returns; 0 when none was found.
inline std::uint16_t free_ports(int count) {
  int low = 32768, high = 60999;
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low >> high;
  // Below the system's range where it leaves room, else above it.
  int from = 10000, to = low - count;
  if (to - from < 1000) {
    from = high + 1;
    to = 65536 - count;
  }
  if (to < from) return 0;
  thread_local std::mt19937 draw(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
  std::uniform_int_distribution<int> pick(from, to);
  for (int attempt = 0; attempt < 200; ++attempt) {
    const int first = pick(draw);
    std::vector<Socket> held;
    for (int i = 0; i < count; ++i) {
      SocketAddress a;
      a.ip.bytes = {127, 0, 0, 1};
      a.port = static_cast<std::uint16_t>(first + i);
      auto bound = listen_address(a, 1);
      if (!bound) break;
      held.push_back(std::move(*bound));
    }
    if (static_cast<int>(held.size()) == count) return static_cast<std::uint16_t>(first);
  }
  return 0;
}

// A port nothing listens on right now.
inline std::uint16_t free_port() { return free_ports(1); }

// A port p with p + 1 free too, as the collaboration server's two ports
// need.
inline std::uint16_t free_port_pair() { return free_ports(2); }

}  // namespace hv::net::testing
