#pragma once
// Loopback relay servers and raw line clients for the relay's tests.

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "net/server/relay_server.h"
#include "platform/net/tcp.h"

namespace hv::net::testing {

inline constexpr int kLineWaitMs = 10000;

inline SocketAddress loopback_address(uint16_t port) {
  SocketAddress a;
  a.ip.bytes = {127, 0, 0, 1};
  a.port = port;
  return a;
}

// A relay on 127.0.0.1 at a free port.
inline RelayServer start_test_relay(RelayLimits limits = {}) {
  Result<Socket> listener = listen_address(loopback_address(0), 512);
  EXPECT_TRUE(listener) << listener.error().message;
  EXPECT_TRUE(set_non_blocking(*listener, true));
  Result<RelayServer> server = RelayServer::start(std::move(*listener), limits);
  EXPECT_TRUE(server) << server.error().message;
  return std::move(*server);
}

// One TCP connection read line by line with a time limit.
class RawClient {
 public:
  explicit RawClient(uint16_t port, int receive_buffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small receive buffer, set before connecting, makes a client that
    // stops reading fill up soon.
    if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close();
  }
  ~RawClient() { close(); }
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;

  bool connected() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }
  // The next line without its LF; "<closed>" at the end of the stream,
  // "<timeout>" when nothing came in time.
  std::string line(int wait_ms = kLineWaitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string l = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return l;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "<timeout>";
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return "<closed>";
      buf_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // True when the connection ends within the wait, whatever lines come first.
  bool ends(int wait_ms = kLineWaitMs) {
    for (;;) {
      const std::string l = line(wait_ms);
      if (l == "<closed>") return true;
      if (l == "<timeout>") return false;
    }
  }

 private:
  int fd_ = -1;
  std::string buf_;
};

}  // namespace hv::net::testing
