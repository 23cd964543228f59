#pragma once
// Strangers at the collaboration host's door, for tests and benchmarks: a
// thread keeps `count` TCP connections open to ports of 127.0.0.1 from the
// given loopback addresses, opening a new one in its place, from the same
// address (at most a few dozen a tick), whenever the host ends one. None
// ever says who it is. Idle ones send nothing; slow ones start a TLS record
// and add a byte to it every 100 ms; quiet ones shake hands and then say
// nothing; heavy ones shake hands and send a 40 KiB line.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/tls/tls_link.h"
#include "net/wire/collab_wire.h"
#include "platform/net/tcp.h"

namespace hv::net::testing {

// "127.0.0.n".
inline IpAddress loopback_ip(std::uint8_t n) {
  IpAddress ip;
  ip.bytes = {127, 0, 0, n};
  return ip;
}

// A blocking connection from `from` to 127.0.0.1:`port`; nothing on failure.
inline std::optional<Socket> connect_from(const IpAddress& from, std::uint16_t port) {
  Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in local{}, remote{};
  local.sin_family = remote.sin_family = AF_INET;
  std::copy_n(from.bytes.begin(), 4, reinterpret_cast<std::uint8_t*>(&local.sin_addr.s_addr));
  remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  remote.sin_port = htons(port);
  if (!s.valid() || ::bind(s.fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(s.fd(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    return std::nullopt;
  }
  return s;
}

// Whether the other end ends the connection within `wait`; what it sends
// before is read and dropped.
inline bool ended_within(const Socket& s, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd p{s.fd(), POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count()))) <= 0) return false;
    char bytes[4096];
    const ssize_t n = ::recv(s.fd(), bytes, sizeof bytes, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
}

class StrangerFlood {
 public:
  enum class Kind { Idle, Slow, Quiet, Heavy };
  struct Options {
    std::vector<IpAddress> from;       // taken in turn
    std::vector<std::uint16_t> ports;  // on 127.0.0.1, taken in turn
    std::size_t count = 500;
    std::vector<Kind> kinds{Kind::Idle};  // taken in turn
  };

  explicit StrangerFlood(Options options) : options_(std::move(options)) {
    if (auto tls = TlsContext::client()) tls_.emplace(std::move(*tls));
    thread_ = std::thread([this] { run(); });
  }
  ~StrangerFlood() {
    stop_ = true;
    thread_.join();
  }
  StrangerFlood(const StrangerFlood&) = delete;
  StrangerFlood& operator=(const StrangerFlood&) = delete;

  // Connections made so far, and how many of them the host ended.
  std::uint64_t opened() const { return opened_; }
  std::uint64_t ended() const { return ended_; }
  // The longest any connection waited before the host ended it, or has
  // been waiting so far.
  std::chrono::milliseconds longest_wait() const { return std::chrono::milliseconds(longest_ms_.load()); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Stranger {
    std::size_t slot = 0;
    Socket socket;
    Kind kind = Kind::Idle;
    Clock::time_point since;
    bool connected = false;
    std::optional<TlsLink> link;
    bool line_sent = false;
    bool header_sent = false;
    Clock::time_point next_byte;
  };

  void note_wait(const Stranger& s, Clock::time_point now) {
    if (!s.connected) return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - s.since).count();
    if (ms > longest_ms_) longest_ms_ = ms;
  }

  std::optional<Stranger> open(std::size_t n) {
    Stranger s;
    s.slot = n;
    s.kind = options_.kinds[n % options_.kinds.size()];
    s.socket = Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_in local{}, remote{};
    local.sin_family = remote.sin_family = AF_INET;
    const IpAddress& from = options_.from[n % options_.from.size()];
    std::copy_n(from.bytes.begin(), 4, reinterpret_cast<std::uint8_t*>(&local.sin_addr.s_addr));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(options_.ports[n % options_.ports.size()]);
    if (!s.socket.valid() || ::bind(s.socket.fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      return std::nullopt;
    }
    if (::connect(s.socket.fd(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS) {
      return std::nullopt;
    }
    s.since = s.next_byte = Clock::now();
    return s;
  }

  // Moves one stranger on; false once the host ended it.
  bool step(Stranger& s, short revents, Clock::time_point now) {
    if (!s.connected) {
      if (!(revents & (POLLOUT | POLLERR | POLLHUP))) return true;
      int error = 0;
      socklen_t size = sizeof error;
      ::getsockopt(s.socket.fd(), SOL_SOCKET, SO_ERROR, &error, &size);
      if (error != 0) return false;
      s.connected = true;
      s.since = now;
      ++opened_;
      if ((s.kind == Kind::Heavy || s.kind == Kind::Quiet) && tls_) {
        auto link = TlsLink::connect(*tls_, std::move(s.socket), kCollabLineLimit);
        if (!link) return false;
        s.link.emplace(std::move(*link));
      }
    }
    if (s.link) {
      if ((revents & (POLLIN | POLLHUP | POLLERR)) && s.link->pump_in() != TlsLink::Pump::Open) return false;
      if (s.kind == Kind::Heavy && s.link->open() && !s.line_sent) s.line_sent = s.link->write_line(std::string(40 * 1024, 'x'));
      return s.link->pump_out() != TlsLink::Pump::Failed;
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      char bytes[4096];
      const ssize_t n = ::recv(s.socket.fd(), bytes, sizeof bytes, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    }
    if (s.kind == Kind::Slow && now >= s.next_byte) {
      // A handshake record of 16 KiB announced, its bytes given one by one.
      static const char kHeader[] = {0x16, 0x03, 0x01, 0x40, 0x00};
      const bool first = !s.header_sent;
      s.header_sent = true;
      if (::send(s.socket.fd(), first ? kHeader : "\x01", first ? sizeof kHeader : 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
          errno != EAGAIN) {
        return false;
      }
      s.next_byte = now + std::chrono::milliseconds(100);
    }
    return true;
  }

  int fd_of(const Stranger& s) const { return s.link ? s.link->fd() : s.socket.fd(); }

  void run() {
    std::vector<Stranger> crowd;
    // Slots without a stranger; the one at the back opens next.
    std::vector<std::size_t> vacant;
    for (std::size_t n = options_.count; n-- > 0;) vacant.push_back(n);
    while (!stop_) {
      for (int made = 0; !vacant.empty() && made < 20; ++made) {
        const std::size_t slot = vacant.back();
        vacant.pop_back();
        if (auto s = open(slot)) {
          crowd.push_back(std::move(*s));
        } else {
          vacant.insert(vacant.begin(), slot);
        }
      }
      std::vector<pollfd> fds;
      for (const Stranger& s : crowd)
        fds.push_back({fd_of(s), static_cast<short>(POLLIN | (!s.connected || (s.link && s.link->waiting_bytes()) ? POLLOUT : 0)), 0});
      ::poll(fds.data(), fds.size(), 20);
      const auto now = Clock::now();
      std::vector<Stranger> still;
      for (std::size_t i = 0; i < crowd.size(); ++i) {
        note_wait(crowd[i], now);
        if (step(crowd[i], fds[i].revents, now)) {
          still.push_back(std::move(crowd[i]));
        } else {
          if (crowd[i].connected) ++ended_;
          vacant.push_back(crowd[i].slot);
        }
      }
      crowd = std::move(still);
    }
  }

  Options options_;
  std::optional<TlsContext> tls_;
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> opened_{0}, ended_{0};
  std::atomic<std::int64_t> longest_ms_{0};
  std::thread thread_;
};

}  // namespace hv::net::testing
