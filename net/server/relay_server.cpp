#include "net/server/relay_server.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "json/text/reader.h"
#include "net/wire/relay_line.h"
#include "net/wire/relay_messages.h"
#include "platform/threads/bounded_channel.h"
#include "platform/threads/detached.h"
#include "platform/threads/named.h"

namespace hv::net {

namespace {

// Connection threads read and write through small buffers; the JSON reader's
// nesting limit keeps their stacks shallow.
constexpr std::size_t kConnectionStack = 256 * 1024;
// Lines a writer gathers into one write when several wait.
constexpr std::size_t kWriteBatchLines = 64;

}  // namespace

// A line shared by every queue it was relayed to; null is the close marker.
using RelayLine = std::shared_ptr<const std::string>;

enum class RelayQueued { Ok, OverBudget, Full };

// One connection's outgoing side as the others reach it (named outside
// this file's private namespace, since the server state holds them).
struct RelayPeer {
  BoundedSender<RelayLine> queue;
  std::shared_ptr<std::atomic<uint64_t>> queued_bytes;
  uint64_t byte_limit = 0;
  std::shared_ptr<Socket> socket;

  RelayQueued put(const RelayLine& line) {
    const uint64_t cost = line->size() + 1;
    if (queued_bytes->fetch_add(cost) + cost > byte_limit) {
      queued_bytes->fetch_sub(cost);
      return RelayQueued::OverBudget;
    }
    switch (queue.push(line)) {
      case Push::Sent: return RelayQueued::Ok;
      case Push::Full: queued_bytes->fetch_sub(cost); return RelayQueued::Full;
      // The writer has stopped: the line is lost without a word.
      case Push::ReceiverGone: queued_bytes->fetch_sub(cost); return RelayQueued::Ok;
    }
    return RelayQueued::Ok;
  }
};

struct RelayServerState {
  explicit RelayServerState(RelayLimits l) : limits(l) {}
  std::mutex mutex;
  std::unordered_map<uint64_t, RelayPeer> peers;
  uint64_t next_id = 0;
  const RelayLimits limits;
  std::atomic<bool> stop{false};
};

namespace {

RelayLine shared_line(std::string text) { return std::make_shared<const std::string>(std::move(text)); }

void drop_slow_peers(RelayServerState& state, std::vector<uint64_t> slow) {
  while (!slow.empty()) {
    const uint64_t id = slow.back();
    slow.pop_back();
    auto it = state.peers.find(id);
    if (it == state.peers.end()) continue;
    shut_down_both(*it->second.socket);
    state.peers.erase(it);
    const RelayLine leave = shared_line(leave_line(id));
    for (auto& [other, peer] : state.peers)
      if (peer.put(leave) != RelayQueued::Ok) slow.push_back(other);
  }
}

void broadcast_line(RelayServerState& state, const RelayLine& line, std::optional<uint64_t> except) {
  std::vector<uint64_t> slow;
  for (auto& [id, peer] : state.peers)
    if (id != except && peer.put(line) != RelayQueued::Ok) slow.push_back(id);
  if (!slow.empty()) drop_slow_peers(state, std::move(slow));
}

void relay_peer_writer(BoundedReceiver<RelayLine> queue, std::shared_ptr<std::atomic<uint64_t>> queued_bytes,
                       std::shared_ptr<Socket> socket) {
  std::vector<RelayLine> batch;
  std::string out;
  bool closing = false;
  while (!closing) {
    RelayLine first;
    if (queue.take(first) != Take::Value || !first) break;
    batch.clear();
    batch.push_back(std::move(first));
    queue.take_waiting(batch, kWriteBatchLines - 1);
    out.clear();
    for (const RelayLine& line : batch) {
      if (!line) {
        closing = true;
        break;
      }
      queued_bytes->fetch_sub(line->size() + 1);
      out += *line;
      out += '\n';
    }
    if (!out.empty() && !send_all(*socket, out)) break;
  }
  shut_down_both(*socket);
}

// One admitted or waiting connection, on its own thread.
class RelayConnection {
 public:
  RelayConnection(std::shared_ptr<RelayServerState> state, std::shared_ptr<Socket> socket)
      : state_(std::move(state)), socket_(std::move(socket)) {}

  void run() {
    const RelayLimits& limits = state_->limits;
    (void)set_non_blocking(*socket_, false);
    (void)set_no_delay(*socket_);
    (void)set_receive_timeout(*socket_, limits.read_timeout);
    auto [sender, receiver] = bounded_channel<RelayLine>(limits.queue_lines);
    self_ = RelayPeer{std::move(sender), std::make_shared<std::atomic<uint64_t>>(0), limits.queue_bytes, socket_};
    // std::function wants a copyable callable; the queue end is shared until the thread takes it.
    auto queue = std::make_shared<BoundedReceiver<RelayLine>>(std::move(receiver));
    Status writer = spawn_detached(kConnectionStack, [queue, bytes = self_.queued_bytes, socket = socket_] {
      relay_peer_writer(std::move(*queue), bytes, socket);
    });
    if (!writer) {
      shut_down_both(*socket_);
      return;
    }
    if (!admit()) return;
    read_lines();
    {
      std::lock_guard lock(state_->mutex);
      if (state_->peers.erase(id_) > 0) broadcast_line(*state_, shared_line(leave_line(id_)), std::nullopt);
    }
    self_.queue.release();
  }

 private:
  bool admit() {
    std::unique_lock lock(state_->mutex);
    if (state_->stop.load()) {
      shut_down_both(*socket_);
      return false;
    }
    if (state_->peers.size() >= state_->limits.max_peers) {
      lock.unlock();
      self_.put(shared_line(error_line("the server is full")));
      (void)self_.queue.push(nullptr);
      return false;
    }
    id_ = ++state_->next_id;
    std::vector<uint64_t> others;
    others.reserve(state_->peers.size());
    for (const auto& [id, peer] : state_->peers) others.push_back(id);
    std::sort(others.begin(), others.end());
    broadcast_line(*state_, shared_line(join_line(id_)), std::nullopt);
    state_->peers.emplace(id_, self_);
    // Queued before the lock is released: nothing relayed can overtake it.
    self_.put(shared_line(welcome_line(id_, others)));
    return true;
  }

  void reply_error(std::string_view message) { self_.put(shared_line(error_line(message))); }

  void read_lines() {
    LineReader reader(socket_);
    std::string line, error;
    for (;;) {
      const LineEnd end = reader.next(line, error);
      if (end == LineEnd::TooLong) {
        reply_error("line too long");
        (void)self_.queue.push(nullptr);
        return;
      }
      if (end != LineEnd::Line) return;
      handle_line(line);
    }
  }

  void handle_line(const std::string& line) {
    if (is_blank_line(line)) return;
    json::Failure failure;
    json::TextReader in(line, failure);
    json::Value value;
    if (!in.parse_value(value) || !in.finish()) {
      reply_error("invalid JSON: " + json::describe(line, failure));
      return;
    }
    const json::Value* type = value.is_object() ? value.find("type") : nullptr;
    if (!type || !type->is_string()) {
      reply_error("missing type");
      return;
    }
    if (type->as_string() == "send") {
      handle_send(value);
    } else if (type->as_string() == "ping") {
      const json::Value* t = value.find("t");
      self_.put(shared_line(pong_line(t ? *t : json::Value())));
    } else {
      reply_error("unknown type: " + std::string(type->as_string()));
    }
  }

  void handle_send(const json::Value& value) {
    const json::Value* to = value.find("to");
    if (to && to->kind() != json::Kind::PosInt) {
      reply_error("invalid \"to\"");
      return;
    }
    const json::Value* data = value.find("data");
    std::string text = msg_line(id_, data ? *data : json::Value());
    // The relayed line carries "from" in place of "to": one that no longer
    // fits the limit would make every receiver drop its connection.
    if (text.size() > kRelayLineLimit) {
      reply_error("message too long to relay");
      return;
    }
    const RelayLine msg = shared_line(std::move(text));
    std::unique_lock lock(state_->mutex);
    if (!to) {
      broadcast_line(*state_, msg, id_);
      return;
    }
    const uint64_t target = to->number().u;
    auto it = target == id_ ? state_->peers.end() : state_->peers.find(target);
    if (it == state_->peers.end()) {
      lock.unlock();
      reply_error("no such peer: " + std::to_string(target));
      return;
    }
    if (it->second.put(msg) != RelayQueued::Ok) drop_slow_peers(*state_, {target});
  }

  std::shared_ptr<RelayServerState> state_;
  std::shared_ptr<Socket> socket_;
  RelayPeer self_;
  uint64_t id_ = 0;
};

void relay_accept_loop(Socket listener, std::shared_ptr<RelayServerState> state) {
  while (!state->stop.load()) {
    Result<Socket> accepted = accept_waiting(listener);
    if (!accepted) {
      std::this_thread::sleep_for(state->limits.accept_pause);
      continue;
    }
    auto socket = std::make_shared<Socket>(std::move(*accepted));
    Status started = spawn_detached(kConnectionStack, [state, socket] { RelayConnection(state, socket).run(); });
    if (!started) shut_down_both(*socket);
  }
  listener.close();
}

}  // namespace

Result<RelayServer> RelayServer::start(Socket listener, RelayLimits limits) {
  Result<SocketAddress> local = local_address(listener);
  if (!local) return std::unexpected(local.error());
  RelayServer server;
  server.local_ = *local;
  server.state_ = std::make_shared<RelayServerState>(limits);
  server.accept_ = spawn_named("relay-accept", [listener = std::move(listener), state = server.state_]() mutable {
    relay_accept_loop(std::move(listener), std::move(state));
  });
  return server;
}

RelayServer::RelayServer(RelayServer&& other) noexcept
    : local_(other.local_), state_(std::move(other.state_)), accept_(std::move(other.accept_)) {}

RelayServer& RelayServer::operator=(RelayServer&& other) noexcept {
  if (this != &other) {
    stop();
    local_ = other.local_;
    state_ = std::move(other.state_);
    accept_ = std::move(other.accept_);
  }
  return *this;
}

void RelayServer::stop() {
  if (!state_) return;
  state_->stop.store(true);
  {
    std::lock_guard lock(state_->mutex);
    for (auto& [id, peer] : state_->peers) shut_down_both(*peer.socket);
  }
  if (accept_.joinable()) accept_.join();
  state_.reset();
}

std::size_t RelayServer::client_count() const {
  if (!state_) return 0;
  std::lock_guard lock(state_->mutex);
  return state_->peers.size();
}

}  // namespace hv::net
