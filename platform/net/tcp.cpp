#include "platform/net/tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/fs/files.h"

namespace hv::net {

namespace {

std::unexpected<Error> socket_failure(int err) { return fail(system_error_text(err)); }

socklen_t to_sockaddr(const SocketAddress& a, sockaddr_storage& out) {
  std::memset(&out, 0, sizeof out);
  if (!a.ip.v6) {
    auto& in = reinterpret_cast<sockaddr_in&>(out);
    in.sin_family = AF_INET;
    in.sin_port = htons(a.port);
    std::memcpy(&in.sin_addr, a.ip.bytes.data(), 4);
    return sizeof in;
  }
  auto& in6 = reinterpret_cast<sockaddr_in6&>(out);
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(a.port);
  std::memcpy(&in6.sin6_addr, a.ip.bytes.data(), 16);
  return sizeof in6;
}

std::optional<SocketAddress> from_sockaddr(const sockaddr* a) {
  SocketAddress out;
  if (a->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(a);
    std::memcpy(out.ip.bytes.data(), &in->sin_addr, 4);
    out.port = ntohs(in->sin_port);
    return out;
  }
  if (a->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
    out.ip.v6 = true;
    std::memcpy(out.ip.bytes.data(), &in6->sin6_addr, 16);
    out.port = ntohs(in6->sin6_port);
    return out;
  }
  return std::nullopt;
}

int family_of(const SocketAddress& a) { return a.ip.v6 ? AF_INET6 : AF_INET; }

}  // namespace

std::optional<IpAddress> parse_ip_address(std::string_view text) {
  if (text.empty() || text.size() > 63) return std::nullopt;
  char buffer[64];
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  IpAddress ip;
  if (::inet_pton(AF_INET, buffer, ip.bytes.data()) == 1) return ip;
  ip.v6 = true;
  if (::inet_pton(AF_INET6, buffer, ip.bytes.data()) == 1) return ip;
  return std::nullopt;
}

std::string ip_address_text(const IpAddress& ip) {
  char buffer[INET6_ADDRSTRLEN] = {};
  ::inet_ntop(ip.v6 ? AF_INET6 : AF_INET, ip.bytes.data(), buffer, sizeof buffer);
  return buffer;
}

std::string socket_address_text(const SocketAddress& a) {
  const std::string host = ip_address_text(a.ip);
  return (a.ip.v6 ? "[" + host + "]" : host) + ":" + std::to_string(a.port);
}

Result<std::vector<SocketAddress>> resolve_address(std::string_view text) {
  std::string host;
  std::string_view port_text;
  if (text.starts_with('[')) {
    const size_t close = text.find(']');
    if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
      return fail("invalid socket address");
    host = std::string(text.substr(1, close - 1));
    port_text = text.substr(close + 2);
  } else {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return fail("invalid socket address");
    host = std::string(text.substr(0, colon));
    port_text = text.substr(colon + 1);
  }
  uint16_t port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size())
    return fail("invalid port value");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int r = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (r == EAI_NONAME || r == EAI_NODATA) return std::vector<SocketAddress>{};
  if (r == EAI_SYSTEM) return socket_failure(errno);
  if (r != 0) return fail(::gai_strerror(r));
  std::vector<SocketAddress> out;
  for (const addrinfo* a = found; a; a = a->ai_next)
    if (std::optional<SocketAddress> s = from_sockaddr(a->ai_addr)) out.push_back(*s);
  ::freeaddrinfo(found);
  return out;
}

Result<Socket> connect_address(const SocketAddress& address, std::chrono::milliseconds timeout) {
  Socket s(::socket(family_of(address), SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!s.valid()) return socket_failure(errno);
  sockaddr_storage a;
  const socklen_t len = to_sockaddr(address, a);
  if (::connect(s.fd(), reinterpret_cast<sockaddr*>(&a), len) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return socket_failure(errno);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    pollfd p{s.fd(), POLLOUT, 0};
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return fail("connection timed out");
      const int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r > 0) break;
      if (r == 0) return fail("connection timed out");
      if (errno != EINTR) return socket_failure(errno);
    }
    int err = 0;
    socklen_t err_len = sizeof err;
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &err_len) != 0) return socket_failure(errno);
    if (err != 0) return socket_failure(err);
  }
  if (Status blocking = set_non_blocking(s, false); !blocking) return std::unexpected(blocking.error());
  return s;
}

Result<Socket> listen_address(const SocketAddress& address, int backlog) {
  Socket s(::socket(family_of(address), SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!s.valid()) return socket_failure(errno);
  const int one = 1;
  ::setsockopt(s.fd(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_storage a;
  const socklen_t len = to_sockaddr(address, a);
  if (::bind(s.fd(), reinterpret_cast<sockaddr*>(&a), len) != 0) return socket_failure(errno);
  if (::listen(s.fd(), backlog) != 0) return socket_failure(errno);
  return s;
}

Result<SocketAddress> local_address(const Socket& socket) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return socket_failure(errno);
  std::optional<SocketAddress> out = from_sockaddr(reinterpret_cast<sockaddr*>(&a));
  if (!out) return fail("the socket has no internet address");
  return *out;
}

Result<SocketAddress> peer_address(const Socket& socket) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getpeername(socket.fd(), reinterpret_cast<sockaddr*>(&a), &len) != 0) return socket_failure(errno);
  std::optional<SocketAddress> out = from_sockaddr(reinterpret_cast<sockaddr*>(&a));
  if (!out) return fail("the socket has no internet address");
  return *out;
}

Status set_non_blocking(const Socket& socket, bool on) {
  const int flags = ::fcntl(socket.fd(), F_GETFL);
  if (flags < 0) return socket_failure(errno);
  const int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (wanted != flags && ::fcntl(socket.fd(), F_SETFL, wanted) != 0) return socket_failure(errno);
  return {};
}

void set_keep_alive(const Socket& socket, std::chrono::milliseconds dead_after) {
  const int fd = socket.fd();
  const auto seconds = std::max<std::int64_t>(1, std::chrono::duration_cast<std::chrono::seconds>(dead_after).count());
  const int on = 1;
  // Silent for half the time: a probe, then a few more until the time is up.
  const int idle = static_cast<int>(std::max<std::int64_t>(1, seconds / 2));
  const int every = static_cast<int>(std::max<std::int64_t>(1, seconds / 6));
  const int probes = 3;
  const unsigned int user_timeout = static_cast<unsigned int>(std::min<std::int64_t>(dead_after.count(), INT32_MAX));
  (void)::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &every, sizeof every);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  (void)::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &user_timeout, sizeof user_timeout);
}

Result<Socket> accept_waiting(const Socket& listener) {
  // accept4 without SOCK_NONBLOCK: the new socket blocks whatever the
  // listener does.
  Socket s(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!s.valid()) return socket_failure(errno);
  return s;
}

void shut_down_both(const Socket& socket) {
  if (socket.valid()) ::shutdown(socket.fd(), SHUT_RDWR);
}

Result<size_t> receive_some(const Socket& socket, char* buffer, size_t size) {
  for (;;) {
    const ssize_t n = ::recv(socket.fd(), buffer, size, 0);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return fail(std::string(kTimedOut));
    return socket_failure(errno);
  }
}

}  // namespace hv::net
