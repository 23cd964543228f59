#pragma once
// The relay server a game hosts: it admits up to `max_peers` clients,
// numbers them, announces arrivals and departures and relays `send` lines
// as `msg` lines. One thread serves the listener and every connection; a
// line is copied into each receiver's output buffer, which never waits: a
// client that cannot keep up is removed instead of slowing the others.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/core/result.h"
#include "platform/net/tcp.h"

namespace hv::net {

struct RelayLimits {
  std::size_t max_peers = 256;
  std::size_t queue_lines = 1024;        // lines waiting for one client
  std::uint64_t queue_bytes = 8'388'608;  // their bytes, LFs included
  std::chrono::milliseconds read_timeout{30'000};
};

struct RelayServerState;

class RelayServer {
 public:
  // Serves on `listener`, which is bound, listening and non-blocking.
  static Result<RelayServer> start(Socket listener, RelayLimits limits = {});

  RelayServer(RelayServer&& other) noexcept;
  RelayServer& operator=(RelayServer&& other) noexcept;
  RelayServer(const RelayServer&) = delete;
  RelayServer& operator=(const RelayServer&) = delete;
  ~RelayServer() { stop(); }

  // Ends every connection and returns once the server's thread has closed
  // them and the listening socket.
  void stop();

  const SocketAddress& local() const { return local_; }
  // Clients admitted and not yet removed.
  std::size_t client_count() const;

 private:
  RelayServer() = default;

  SocketAddress local_;
  std::shared_ptr<RelayServerState> state_;
  std::thread loop_;
};

}  // namespace hv::net
