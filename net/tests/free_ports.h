#pragma once
// Ports for servers that tests and benchmarks start on 127.0.0.1.

#include <cstdint>

#include "platform/net/tcp.h"

namespace hv::net::testing {

// A port p with p + 1 free too, as the collaboration server's two ports
// need; 0 when none was found.
inline std::uint16_t free_port_pair() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    SocketAddress a;
    a.ip.bytes = {127, 0, 0, 1};
    auto first = listen_address(a, 1);
    if (!first) continue;
    auto bound = local_address(*first);
    if (!bound || bound->port >= 65534) continue;
    a.port = static_cast<std::uint16_t>(bound->port + 1);
    if (listen_address(a, 1)) return bound->port;
  }
  return 0;
}

}  // namespace hv::net::testing
