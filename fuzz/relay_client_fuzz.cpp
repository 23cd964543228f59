// Fuzz target for the relay client's reading of a server: a listener plays
// the server, writes the input (in chunks whose size the first byte sets)
// and closes. The client must turn any lines into events without ending
// the program, end its own side once the server has gone, and, when the
// game polls afterwards, report the disconnection last, whatever came
// before it and however full its queue was.

#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "net/client/relay_client.h"
#include "platform/net/loopback.h"
#include "platform/net/tcp.h"

namespace net = hv::net;

namespace {

net::Socket& listener() {
  static net::Socket* socket = [] {
    net::SocketAddress a;
    a.ip.bytes = {127, 0, 0, 1};
    hv::Result<net::Socket> s = net::listen_address(a, 16);
    fuzz::check(s.has_value());
    return new net::Socket(std::move(*s));
  }();
  return *socket;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::size_t step = 16 * (1 + std::size_t{data[0]});
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const uint16_t port = net::local_address(listener())->port;
  net::RelayClient client =
      net::RelayClient::start("127.0.0.1:" + std::to_string(port), net::AddressRule::Loopback);
  fuzz::check(fuzz::wait_readable(listener().fd(), std::chrono::seconds(10)));
  hv::Result<net::Socket> server = net::accept_waiting(listener());
  fuzz::check(server.has_value());
  // Each chunk goes at once, not held back for the last one's answer.
  (void)net::set_no_delay(*server);
  for (std::size_t at = 0; at < input.size(); at += step)
    if (!net::send_all(*server, input.substr(at, step))) break;
  ::shutdown(server->fd(), SHUT_WR);
  // The client's pings are read and passed over until its side ends.
  char chunk[4096];
  for (;;) {
    fuzz::check(fuzz::wait_readable(server->fd(), std::chrono::seconds(10)));
    const ssize_t n = ::recv(server->fd(), chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  const std::vector<net::RelayEvent> events = client.poll();
  fuzz::check(!events.empty() && std::holds_alternative<net::RelayDisconnected>(events.back()));
  fuzz::check(events.size() <= net::kClientEventRoom + 2);
  for (std::size_t i = 0; i + 1 < events.size(); ++i) fuzz::check(!std::holds_alternative<net::RelayDisconnected>(events[i]));
  fuzz::check(client.state() == net::ClientState::Disconnected && !client.id() && client.peers().empty());
  fuzz::check(client.poll().empty());
  return 0;
}
