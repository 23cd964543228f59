#include "net/server/relay_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "json/text/reader.h"
#include "net/server/outgoing_lines.h"
#include "net/wire/relay_line.h"
#include "net/wire/relay_messages.h"
#include "platform/os/system_info.h"
#include "platform/threads/named.h"

namespace hv::net {

struct RelayServerState {
  explicit RelayServerState(RelayLimits l) : limits(l) {}
  ~RelayServerState() {
    if (wake_fd >= 0) ::close(wake_fd);
  }
  const RelayLimits limits;
  std::atomic<std::size_t> admitted{0};
  int wake_fd = -1;  // an eventfd the loop watches: written once to stop it
};

namespace {

using RelayClock = std::chrono::steady_clock;

// Bytes taken from a socket per read, and reads per readiness event, so one
// busy client cannot keep the others waiting.
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerEvent = 4;
constexpr int kEventsPerWait = 256;

// A failed accept leaves the connection waiting, so the listener stays
// ready: out of descriptors, trying again at once would spin. The loop
// stops watching it for a pause that doubles while the failures go on.
constexpr std::chrono::milliseconds kFirstAcceptPause{10};
constexpr std::chrono::milliseconds kLongestAcceptPause{500};
// A removed client that held this much has the allocator give free memory back.
constexpr std::size_t kTrimAfter = 1 << 20;

struct RelayConn {
  Socket socket;
  LineSplitter lines;
  uint64_t id = 0;     // 0 until admitted
  OutgoingLines out;   // lines not yet taken by the system
  bool dirty = false;        // has lines the next flush should send
  bool want_write = false;   // waiting for the socket to take more
  bool closing = false;      // reads nothing more; goes once `out` is sent
  RelayClock::time_point last_read;
};

// The whole server on one thread: the listener, every connection, the
// relayed lines. A line is copied into each receiver's output buffer and
// written when its socket takes it; a receiver whose buffer passes the line
// or byte limit is removed instead of slowing the others.
class RelayLoop {
 public:
  // Takes over `epoll`, made by the starting thread so that a process out of
  // descriptors fails to host instead of hosting a server that never runs.
  RelayLoop(Socket listener, std::shared_ptr<RelayServerState> state, int epoll)
      : listener_(std::move(listener)), state_(std::move(state)), limits_(state_->limits), epoll_(epoll) {}

  ~RelayLoop() { ::close(epoll_); }

  void run() {
    watch(listener_.fd(), EPOLLIN);
    watch(state_->wake_fd, EPOLLIN);
    epoll_event events[kEventsPerWait];
    for (;;) {
      const int n = ::epoll_wait(epoll_, events, kEventsPerWait, wait_ms());
      if (n < 0 && errno != EINTR) break;
      bool stopping = false;
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == state_->wake_fd) {
          stopping = true;
        } else if (fd == listener_.fd()) {
          accept_all();
        } else {
          on_ready(fd, events[i].events);
        }
      }
      if (stopping) break;
      resume_accepting();
      drop_silent();
      // Clients removed with full queues leave their blocks spread through
      // the allocator, which keeps them from the system: a crowd of clients
      // that never read would leave a hosting game hundreds of megabytes
      // larger after they are gone.
      if (trim_) {
        trim_ = false;
        give_back_freed_memory();
      }
      flush_dirty();
    }
    // Stopping: every connection just ends, without a leave or error line.
    for (auto& [fd, conn] : conns_) shut_down_both(conn->socket);
    conns_.clear();
    peers_.clear();
    state_->admitted.store(0);
    listener_.close();
  }

 private:
  void watch(int fd, uint32_t events) {
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
  }

  void rewatch(RelayConn& c) {
    epoll_event e{};
    e.events = (c.closing ? 0u : uint32_t(EPOLLIN)) | (c.want_write ? uint32_t(EPOLLOUT) : 0u);
    e.data.fd = c.socket.fd();
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.socket.fd(), &e);
  }

  RelayConn* conn_of(int fd) {
    auto it = conns_.find(fd);
    return it == conns_.end() ? nullptr : it->second.get();
  }

  int wait_ms() const {
    const RelayClock::time_point until = std::min(
        conns_.empty() ? RelayClock::time_point::max() : earliest_deadline_, accept_resume_);
    if (until == RelayClock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - RelayClock::now());
    return int(std::clamp<int64_t>(left.count(), 0, 60'000));
  }

  void accept_all() {
    for (;;) {
      const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        // A connection that ended while it waited: the next one may be fine.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return pause_accepting();
      }
      accept_pause_ = kFirstAcceptPause;
      const int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      auto conn = std::make_unique<RelayConn>();
      conn->socket = Socket(fd);
      conn->last_read = RelayClock::now();
      if (conns_.empty()) earliest_deadline_ = conn->last_read + limits_.read_timeout;
      RelayConn& c = *conn;
      conns_.emplace(fd, std::move(conn));
      watch(fd, EPOLLIN);
      admit(c);
    }
  }

  void pause_accepting() {
    epoll_event e{};
    e.data.fd = listener_.fd();
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, listener_.fd(), &e);
    accept_resume_ = RelayClock::now() + accept_pause_;
    accept_pause_ = std::min(accept_pause_ * 2, kLongestAcceptPause);
  }

  void resume_accepting() {
    if (accept_resume_ == RelayClock::time_point::max() || RelayClock::now() < accept_resume_) return;
    accept_resume_ = RelayClock::time_point::max();
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = listener_.fd();
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, listener_.fd(), &e);
  }

  void admit(RelayConn& c) {
    if (peers_.size() >= limits_.max_peers) return last_line(c, error_line("the server is full"));
    c.id = ++next_id_;
    std::vector<uint64_t> others;
    others.reserve(peers_.size());
    for (const auto& [id, peer] : peers_) others.push_back(id);
    broadcast(join_line(c.id), 0);
    peers_.emplace(c.id, &c);
    state_->admitted.store(peers_.size());
    reply(c, welcome_line(c.id, others));
  }

  void on_ready(int fd, uint32_t events) {
    RelayConn* c = conn_of(fd);
    if (!c) return;
    if (events & (EPOLLOUT | EPOLLERR | EPOLLHUP)) {
      c->dirty = true;
      if (!flush(*c)) return;
    }
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLERR)) && !c->closing) read_from(*c);
  }

  void read_from(RelayConn& c) {
    char buffer[kReadChunk];
    for (int i = 0; i < kReadsPerEvent; ++i) {
      const ssize_t n = ::recv(c.socket.fd(), buffer, sizeof buffer, 0);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        return close_now(c);
      }
      if (n == 0) {
        // The client is done sending: what it is owed still goes out.
        leave(c);
        return close_after_output(c);
      }
      c.last_read = RelayClock::now();
      c.lines.append(buffer, std::size_t(n));
      std::string line;
      for (;;) {
        const LineCut cut = c.lines.next(line);
        if (cut == LineCut::NeedMore) break;
        if (cut == LineCut::TooLong) {
          leave(c);
          return last_line(c, error_line("line too long"));
        }
        const int fd = c.socket.fd();
        handle_line(c, line);
        // A leave cascading from a removal may have removed the sender too.
        if (conn_of(fd) != &c) return;
      }
    }
  }

  void handle_line(RelayConn& c, const std::string& line) {
    if (is_blank_line(line)) return;
    json::Failure failure;
    json::TextReader in(line, failure);
    json::Value value;
    if (!in.parse_value(value) || !in.finish()) {
      reply(c, error_line("invalid JSON: " + json::describe(line, failure)));
      return;
    }
    const json::Value* type = value.is_object() ? value.find("type") : nullptr;
    if (!type || !type->is_string()) {
      reply(c, error_line("missing type"));
    } else if (type->as_string() == "send") {
      handle_send(c, value);
    } else if (type->as_string() == "ping") {
      const json::Value* t = value.find("t");
      reply(c, pong_line(t ? *t : json::Value()));
    } else {
      reply(c, error_line("unknown type: " + std::string(type->as_string())));
    }
  }

  void handle_send(RelayConn& c, const json::Value& value) {
    const json::Value* to = value.find("to");
    if (to && to->kind() != json::Kind::PosInt) {
      reply(c, error_line("invalid \"to\""));
      return;
    }
    const json::Value* data = value.find("data");
    std::string text = msg_line(c.id, data ? *data : json::Value());
    // The relayed line carries "from" in place of "to": one that no longer
    // fits the limit would make every receiver drop its connection.
    if (text.size() > kRelayLineLimit) {
      reply(c, error_line("message too long to relay"));
      return;
    }
    if (!to) {
      broadcast(text, c.id);
      return;
    }
    const uint64_t target = to->number().u;
    auto it = target == c.id ? peers_.end() : peers_.find(target);
    if (it == peers_.end()) {
      reply(c, error_line("no such peer: " + std::to_string(target)));
      return;
    }
    if (!queue(*it->second, text)) drop_slow({target});
  }

  // Appends one line for `c` unless its buffer is at the line or byte limit.
  bool queue(RelayConn& c, std::string_view line) {
    if (c.out.lines() >= limits_.queue_lines || c.out.bytes() + line.size() + 1 > limits_.queue_bytes) return false;
    c.out.push(line);
    if (!c.dirty) {
      c.dirty = true;
      dirty_.push_back(c.socket.fd());
    }
    return true;
  }

  // A line to the client itself. One past its limits removes the client as
  // a relayed line would: a client that never reads could otherwise keep
  // asking (pings, refused lines) and hold its whole budget for ever. `c`
  // may be gone afterwards.
  void reply(RelayConn& c, std::string_view line) {
    if (queue(c, line)) return;
    if (c.id != 0 && peers_.contains(c.id)) return drop_slow({c.id});
    forget(c);
  }

  // The line a connection ends with (the reason it is closed); lost when
  // it does not fit. `c` may be gone afterwards.
  void last_line(RelayConn& c, std::string_view line) {
    (void)queue(c, line);
    close_after_output(c);
  }

  void broadcast(std::string_view line, uint64_t except) {
    std::vector<uint64_t> slow;
    for (auto& [id, peer] : peers_)
      if (id != except && !queue(*peer, line)) slow.push_back(id);
    if (!slow.empty()) drop_slow(std::move(slow));
  }

  // Removes clients that fell behind; each one's leave may push others
  // over, until no one is left behind.
  void drop_slow(std::vector<uint64_t> slow) {
    while (!slow.empty()) {
      const uint64_t id = slow.back();
      slow.pop_back();
      auto it = peers_.find(id);
      if (it == peers_.end()) continue;
      RelayConn* gone = it->second;
      peers_.erase(it);
      state_->admitted.store(peers_.size());
      forget(*gone);
      const std::string line = leave_line(id);
      for (auto& [other, peer] : peers_)
        if (!queue(*peer, line)) slow.push_back(other);
    }
  }

  // Out of the room, with a leave line to the others.
  void leave(RelayConn& c) {
    if (c.id == 0 || peers_.erase(c.id) == 0) return;
    state_->admitted.store(peers_.size());
    broadcast(leave_line(c.id), 0);
  }

  void close_after_output(RelayConn& c) {
    c.closing = true;
    if (c.out.empty()) return forget(c);
    rewatch(c);
  }

  void close_now(RelayConn& c) {
    leave(c);
    forget(c);
  }

  // Ends the connection and frees it: nothing may use `c` afterwards.
  void forget(RelayConn& c) {
    if (c.out.held() >= kTrimAfter) trim_ = true;
    const int fd = c.socket.fd();
    shut_down_both(c.socket);
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    conns_.erase(fd);
  }

  // Hands `c`'s lines to its socket; false when the connection went.
  bool flush(RelayConn& c) {
    c.dirty = false;
    while (!c.out.empty()) {
      const std::string_view next = c.out.front();
      const ssize_t n = ::send(c.socket.fd(), next.data(), next.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          if (!c.want_write) {
            c.want_write = true;
            rewatch(c);
          }
          return true;
        }
        close_now(c);
        return false;
      }
      c.out.take(std::size_t(n));
    }
    if (c.closing) {
      forget(c);
      return false;
    }
    if (c.want_write) {
      c.want_write = false;
      rewatch(c);
    }
    return true;
  }

  // Until no line waits: a failed write removes its client, whose leave
  // line then waits in the others' buffers, some of them flushed already.
  void flush_dirty() {
    std::vector<int> fds;
    while (!dirty_.empty()) {
      fds.clear();
      fds.swap(dirty_);
      // Flushing may remove connections, so each is looked up again by its fd.
      for (int fd : fds)
        if (RelayConn* c = conn_of(fd); c && c->dirty && !c->want_write) flush(*c);
        else if (c) c->dirty = false;
    }
  }

  // A client that sent nothing for the read time-out is gone.
  void drop_silent() {
    const auto now = RelayClock::now();
    if (conns_.empty() || now < earliest_deadline_) return;
    std::vector<int> silent;
    auto earliest = RelayClock::time_point::max();
    for (const auto& [fd, conn] : conns_) {
      const auto deadline = conn->last_read + limits_.read_timeout;
      if (deadline <= now) silent.push_back(fd);
      else earliest = std::min(earliest, deadline);
    }
    earliest_deadline_ = earliest;
    for (int fd : silent)
      if (RelayConn* c = conn_of(fd)) close_now(*c);
  }

  Socket listener_;
  std::shared_ptr<RelayServerState> state_;
  const RelayLimits limits_;
  const int epoll_;
  std::unordered_map<int, std::unique_ptr<RelayConn>> conns_;
  std::map<uint64_t, RelayConn*> peers_;  // admitted, by id
  std::vector<int> dirty_;
  uint64_t next_id_ = 0;
  RelayClock::time_point earliest_deadline_ = RelayClock::time_point::max();
  // While accepting pauses: when it resumes, and the pause after the next failure.
  RelayClock::time_point accept_resume_ = RelayClock::time_point::max();
  std::chrono::milliseconds accept_pause_ = kFirstAcceptPause;
  bool trim_ = false;
};

}  // namespace

Result<RelayServer> RelayServer::start(Socket listener, RelayLimits limits) {
  Result<SocketAddress> local = local_address(listener);
  if (!local) return std::unexpected(local.error());
  RelayServer server;
  server.local_ = *local;
  server.state_ = std::make_shared<RelayServerState>(limits);
  server.state_->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (server.state_->wake_fd < 0) return fail("relay: " + std::string(std::strerror(errno)));
  const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll < 0) return fail("relay: " + std::string(std::strerror(errno)));
  server.loop_ = spawn_named("relay-server", [listener = std::move(listener), state = server.state_, epoll]() mutable {
    RelayLoop(std::move(listener), std::move(state), epoll).run();
  });
  return server;
}

RelayServer::RelayServer(RelayServer&& other) noexcept
    : local_(other.local_), state_(std::move(other.state_)), loop_(std::move(other.loop_)) {}

RelayServer& RelayServer::operator=(RelayServer&& other) noexcept {
  if (this != &other) {
    stop();
    local_ = other.local_;
    state_ = std::move(other.state_);
    loop_ = std::move(other.loop_);
  }
  return *this;
}

void RelayServer::stop() {
  if (!state_) return;
  const uint64_t one = 1;
  (void)!::write(state_->wake_fd, &one, sizeof one);
  if (loop_.joinable()) loop_.join();
  state_.reset();
}

std::size_t RelayServer::client_count() const { return state_ ? state_->admitted.load() : 0; }

}  // namespace hv::net
