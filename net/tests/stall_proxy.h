#pragma once
// A network that can be cut without a word, for tests: a thread listens at
// ports of one loopback address and passes every connection on to the same
// port of 127.0.0.1, byte for byte, in both directions. Stalled, it takes
// nothing more from either end and gives nothing, as a cable pulled out
// between two computers looks to both: each end's own system still takes
// what its program sends, and no end of the connection ever comes.
// Mended, everything that waited goes on.
//
// It can also end one connection as a host's crowded door does: passing the
// client's first flight (a TLS client's hello) and the host's answer, and
// ending both ends, without passing it on, when the client speaks again.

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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tcp.h"

namespace hv::net::testing {

class StallProxy {
 public:
  StallProxy(const IpAddress& at, const std::vector<std::uint16_t>& ports) {
    for (std::uint16_t port : ports) {
      SocketAddress a;
      a.ip = at;
      a.port = port;
      auto listener = listen_address(a, 64);
      if (!listener || !set_non_blocking(*listener, true)) continue;
      listeners_.push_back({std::move(*listener), port});
    }
    listening_ = listeners_.size() == ports.size();
    thread_ = std::thread([this] { run(); });
  }
  ~StallProxy() {
    stop_ = true;
    thread_.join();
  }
  StallProxy(const StallProxy&) = delete;
  StallProxy& operator=(const StallProxy&) = delete;

  bool listening() const { return listening_; }
  void stall() { stalled_ = true; }
  void mend() { stalled_ = false; }
  // The next connection to `port` ends when its client speaks a second time.
  void end_next_at_second_word(std::uint16_t port) { end_next_ = port; }

 private:
  struct Listening {
    Socket socket;
    std::uint16_t port = 0;
  };
  // One direction of a connection: what was read from one end and not yet
  // written to the other, and whether the reading end finished.
  struct Flow {
    std::string waiting;
    std::size_t taken = 0;  // bytes read from its end, all told
    bool ended = false;
    bool passed_end = false;
  };
  struct Pair {
    Socket near;  // accepted
    Socket far;   // to 127.0.0.1
    Flow out;     // near to far
    Flow back;    // far to near
    bool broken = false;
    bool end_at_second_word = false;
    std::size_t words = 0;        // times the client spoke, each after the host answered
    bool host_answered = false;   // bytes came back since the client last spoke
    std::size_t back_heard = 0;   // of the bytes that came back, those counted
  };
  static constexpr std::size_t kHold = 256 * 1024;

  static void move_on(const Socket& from, const Socket& to, Flow& flow, bool& broken) {
    char bytes[16384];
    while (!flow.ended && flow.waiting.size() < kHold) {
      const ssize_t n = ::recv(from.fd(), bytes, sizeof bytes, MSG_DONTWAIT);
      if (n > 0) {
        flow.waiting.append(bytes, static_cast<std::size_t>(n));
        flow.taken += static_cast<std::size_t>(n);
        continue;
      }
      if (n == 0) flow.ended = true;
      else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) broken = true;
      break;
    }
    while (!flow.waiting.empty()) {
      const ssize_t n = ::send(to.fd(), flow.waiting.data(), flow.waiting.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        flow.waiting.erase(0, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) broken = true;
      break;
    }
    if (flow.ended && flow.waiting.empty() && !flow.passed_end) {
      ::shutdown(to.fd(), SHUT_WR);
      flow.passed_end = true;
    }
  }

  // What to wait for at one end: bytes to read while its flow has room,
  // room to write what flows to it.
  static short events(const Flow& from_here, const Flow& to_here) {
    return static_cast<short>((!from_here.ended && from_here.waiting.size() < kHold ? POLLIN : 0) |
                              (to_here.waiting.empty() ? 0 : POLLOUT));
  }

  void take_newcomers(const Listening& l) {
    for (;;) {
      auto near = accept_waiting(l.socket);
      if (!near) return;
      SocketAddress target;
      target.ip.bytes = {127, 0, 0, 1};
      target.port = l.port;
      auto far = connect_address(target, std::chrono::seconds(2));
      if (!far) continue;
      (void)set_non_blocking(*near, true);
      (void)set_non_blocking(*far, true);
      auto p = std::make_unique<Pair>();
      if (end_next_ == l.port) {
        p->end_at_second_word = true;
        end_next_ = 0;
      }
      p->near = std::move(*near);
      p->far = std::move(*far);
      pairs_.push_back(std::move(p));
    }
  }

  void run() {
    while (!stop_) {
      if (stalled_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      std::vector<pollfd> fds;
      for (const Listening& l : listeners_) fds.push_back({l.socket.fd(), POLLIN, 0});
      for (const auto& p : pairs_) {
        fds.push_back({p->near.fd(), events(p->out, p->back), 0});
        fds.push_back({p->far.fd(), events(p->back, p->out), 0});
      }
      ::poll(fds.data(), fds.size(), 10);
      if (stalled_) continue;
      for (const Listening& l : listeners_) take_newcomers(l);
      for (auto& p : pairs_) {
        if (p->end_at_second_word && ends_at_this_word(*p)) continue;
        move_on(p->near, p->far, p->out, p->broken);
        move_on(p->far, p->near, p->back, p->broken);
        if (p->back.taken != p->back_heard) {
          p->back_heard = p->back.taken;
          p->host_answered = p->words > 0;
        }
      }
      std::erase_if(pairs_, [](const std::unique_ptr<Pair>& p) {
        return p->broken || (p->out.passed_end && p->back.passed_end);
      });
    }
  }

  // For a connection that ends at its client's second word: counts the
  // client's words (its first bytes, then bytes after the host answered)
  // and ends both ends at the second, before it is passed on.
  static bool ends_at_this_word(Pair& p) {
    char byte = 0;
    const bool client_spoke = ::recv(p.near.fd(), &byte, 1, MSG_DONTWAIT | MSG_PEEK) > 0;
    if (!client_spoke || (p.words > 0 && !p.host_answered)) return false;
    if (++p.words == 2) {
      shut_down_both(p.near);
      shut_down_both(p.far);
      p.broken = true;
      return true;
    }
    p.host_answered = false;
    return false;
  }

  std::vector<Listening> listeners_;
  std::atomic<std::uint16_t> end_next_{0};
  std::vector<std::unique_ptr<Pair>> pairs_;
  bool listening_ = false;
  std::atomic<bool> stalled_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace hv::net::testing
