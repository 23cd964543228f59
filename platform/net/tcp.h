#pragma once
// TCP beyond the loopback interface: host names resolved by the system,
// IPv4 and IPv6 addresses, connecting with a time-out, listening on any
// address, accepting without waiting, and shutting a connection down in
// both directions, and noticing an end that stopped answering. What a
// relay server and its clients need.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/net/loopback.h"

namespace hv::net {

// An IPv4 address (its four bytes first) or an IPv6 address, in network order.
struct IpAddress {
  bool v6 = false;
  std::array<uint8_t, 16> bytes{};
  bool operator==(const IpAddress&) const = default;
};

struct SocketAddress {
  IpAddress ip;
  uint16_t port = 0;
  bool operator==(const SocketAddress&) const = default;
};

// The standard text forms only: a dotted IPv4 address with four decimal
// numbers 0 to 255 and no leading zeros, or an IPv6 text; the whole text
// must be read.
std::optional<IpAddress> parse_ip_address(std::string_view text);

// "1.2.3.4" or "::1".
std::string ip_address_text(const IpAddress& ip);
// "1.2.3.4:80" or "[::1]:80".
std::string socket_address_text(const SocketAddress& address);

// Resolves "host:port" or "[v6 address]:port" with the system resolver,
// TCP addresses in the resolver's order; the error is the resolver's text.
// A text without a port, or with one that is not a number, fails.
Result<std::vector<SocketAddress>> resolve_address(std::string_view text);

// Connects, giving up after `timeout` with "connection timed out"; other
// failures carry the system's text. The socket is left blocking.
Result<Socket> connect_address(const SocketAddress& address, std::chrono::milliseconds timeout);

// Binds (with address reuse) and listens; port 0 asks for a free one.
Result<Socket> listen_address(const SocketAddress& address, int backlog);

// The address the socket is bound to.
Result<SocketAddress> local_address(const Socket& socket);
// The address of the other end of a connected socket.
Result<SocketAddress> peer_address(const Socket& socket);

Status set_non_blocking(const Socket& socket, bool on);

// Has the system end a connection whose other end stopped answering (a
// network cut that says nothing) after about `dead_after`: probes once it
// has been idle a while, and a limit on how long sent bytes may go
// unacknowledged. Best effort: a system without the options keeps its own.
void set_keep_alive(const Socket& socket, std::chrono::milliseconds dead_after);

// Takes a waiting connection from a non-blocking listener; fails at once,
// with the system's text, when none is waiting. The new socket blocks.
Result<Socket> accept_waiting(const Socket& listener);

// Ends both directions: reads on either side see the end of the stream,
// and a thread blocked in a read on this socket returns. Errors are ignored.
void shut_down_both(const Socket& socket);

// Reads what arrives, waiting as long as the socket's receive time-out
// allows (then failing with kTimedOut). 0 bytes: the other end closed.
Result<size_t> receive_some(const Socket& socket, char* buffer, size_t size);

}  // namespace hv::net
