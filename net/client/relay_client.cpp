/*
 * Runs one relay connection on two detached threads, which meet the owning thread through two
 * bounded queues and RelayClientShared. The reader thread connects, sends the ticket, starts the
 * writer thread and turns server lines into events. The writer sends pings and queued lines. poll
 * drains the events on the owning thread, and there welcomes, joins, leaves and the end of the
 * connection change the client's state. Either side ends the connection by shutting the socket
 * down, which wakes a thread blocked on it.
 */
#include "net/client/relay_client.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "json/value/value.h"
#include "net/wire/relay_line.h"
#include "net/wire/relay_messages.h"
#include "platform/threads/detached.h"

namespace hv::net {

// The reader thread holds its own reference, so close can let go of this without waiting for it.
// The mutex guards socket and end.
struct RelayClientShared {
  std::mutex mutex;
  std::shared_ptr<Socket> socket;  // absent until connected
  // The disconnection when the event queue had no room for it; the next
  // poll reports it after everything queued before it.
  std::optional<RelayDisconnected> end;
  // Events lost to a full queue since the last poll, which reports the count and sets it back to
  // zero.
  std::atomic<uint64_t> dropped{0};
  // Set by close before it takes the socket, so that a reader still connecting either finds this
  // flag or has already published its socket.
  std::atomic<bool> stop{false};
};

namespace {

using ClientClock = std::chrono::steady_clock;

constexpr std::size_t kClientThreadStack = 256 * 1024;
constexpr std::size_t kClientWriteBatch = 64;

// Leaves the shared pointer empty, so only one caller gets the socket to shut down. The threads
// keep their own references, and the Socket object lives until the last of them lets go.
std::shared_ptr<Socket> take_socket(RelayClientShared& shared) {
  std::lock_guard lock(shared.mutex);
  return std::move(shared.socket);
}

// The client's writer: a ping at once and then every `every`, and each
// queued line as it comes.
void relay_ping_loop(BoundedReceiver<std::string> lines, ClientClock::time_point start,
                     std::shared_ptr<Socket> socket, std::chrono::milliseconds every) {
  ClientClock::time_point next_ping = ClientClock::now();
  std::vector<std::string> batch;
  std::string out;
  for (;;) {
    const ClientClock::time_point now = ClientClock::now();
    // Checked on each round, so a steady flow of lines cannot hold back a ping for longer than one
    // batch takes to send.
    if (now >= next_ping) {
      next_ping = now + every;
      const double ms = std::chrono::duration<double, std::milli>(now - start).count();
      if (!send_all(*socket, ping_line(ms) + "\n")) break;
    }
    std::string line;
    const Take took = lines.take_until(line, next_ping);
    if (took == Take::SendersGone) break;
    if (took == Take::Empty) continue;
    batch.clear();
    batch.push_back(std::move(line));
    lines.take_waiting(batch, kClientWriteBatch - 1);
    out.clear();
    for (const std::string& l : batch) {
      out += l;
      out += '\n';
    }
    if (!send_all(*socket, out)) break;
  }
  // Also ends the reader's blocking read, and it is the reader that reports the disconnection. The
  // writer itself queues no event.
  shut_down_both(*socket);
}

// Only a number of kind PosInt is an id. Anything else, such as a string, counts as none, and a
// line that needs one is then ignored.
std::optional<uint64_t> peer_id(const json::Value* v) {
  if (!v || v->kind() != json::Kind::PosInt) return std::nullopt;
  return v->number().u;
}

// One server line as an event or a ping time; nothing for lines to ignore.
std::optional<ClientItem> read_server_line(const json::Value& v, ClientClock::time_point start) {
  if (!v.is_object()) return std::nullopt;
  const json::Value* type = v.find("type");
  if (!type || !type->is_string()) return std::nullopt;
  const std::string_view t = type->as_string();
  const std::optional<uint64_t> id = peer_id(v.find("id"));
  if (t == "welcome") {
    if (!id) return std::nullopt;
    RelayWelcome welcome{*id, {}};
    if (const json::Value* peers = v.find("peers"); peers && peers->is_array())
      for (const json::Value& p : peers->items())
        if (p.kind() == json::Kind::PosInt) welcome.peers.push_back(p.number().u);
    return ClientItem(RelayEvent(std::move(welcome)));
  }
  if (t == "join" || t == "leave") {
    if (!id) return std::nullopt;
    return t == "join" ? ClientItem(RelayEvent(RelayJoin{*id})) : ClientItem(RelayEvent(RelayLeave{*id}));
  }
  if (t == "msg") {
    const std::optional<uint64_t> from = peer_id(v.find("from"));
    if (!from) return std::nullopt;
    const json::Value* data = v.find("data");
    return ClientItem(RelayEvent(RelayMessage{*from, data ? *data : json::Value()}));
  }
  if (t == "pong") {
    const json::Value* sent = v.find("t");
    if (!sent || !sent->is_number()) return std::nullopt;
    // Measured from the same clock and starting point as the writer's pings. If the pong carries
    // back 5000.0 and 5042.5 ms have passed by now, the ping time is 42.5 ms.
    const double now = std::chrono::duration<double>(ClientClock::now() - start).count() * 1000.0;
    const double ms = now - sent->as_double();
    return ClientItem(PingTime{static_cast<float>(ms > 0 ? ms : 0.0)});
  }
  if (t == "error") {
    return ClientItem(RelayEvent(RelayError{json::string_member(v, "message", "unknown error")}));
  }
  return std::nullopt;
}

struct ReaderStart {
  std::shared_ptr<RelayClientShared> shared;
  BoundedSender<ClientItem> events;
  BoundedReceiver<std::string> lines;
  std::string address;
  AddressRule rule;
  std::optional<std::string> ticket;
  ClientTimes times;
};

class ClientReader {
 public:
  explicit ClientReader(ReaderStart start) : s_(std::move(start)) {}

  void run() {
    std::shared_ptr<Socket> socket = connect();
    if (!socket) return;
    const ClientClock::time_point start = ClientClock::now();
    // std::function wants a copyable callable; the queue end is shared until the thread takes it.
    auto lines = std::make_shared<BoundedReceiver<std::string>>(std::move(s_.lines));
    Status writer = spawn_detached(kClientThreadStack, [lines, start, socket, every = s_.times.ping_every] {
      relay_ping_loop(std::move(*lines), start, socket, every);
    });
    if (!writer) {
      shut_down_both(*socket);
      finish("connection lost: " + writer.error().message);
      return;
    }
    if (std::optional<std::string> reason = read_lines(socket, start)) finish(*reason);
    // Nothing more comes over this connection: the writer stops at once
    // instead of writing on to a peer that has gone.
    shut_down_both(*socket);
  }

 private:
  // Turns the server's lines into events until the connection ends; the
  // reason it ended, or nothing once the game's side is gone.
  std::optional<std::string> read_lines(std::shared_ptr<Socket> socket, ClientClock::time_point start) {
    LineReader reader(std::move(socket));
    std::string line, error;
    for (;;) {
      const LineEnd end = reader.next(line, error);
      if (end == LineEnd::Closed) return "connection closed by server";
      if (end == LineEnd::Failed) return "connection lost: " + error;
      if (end == LineEnd::TooLong) return "server sent a line over the size limit";
      if (is_blank_line(line)) continue;
      // Bad JSON is reported as an event and reading goes on, while a line over the size limit
      // ends the connection.
      Result<json::Value> value = json::parse(line);
      std::optional<ClientItem> item;
      if (!value)
        item = ClientItem(RelayEvent(RelayError{"server sent invalid JSON"}));
      else
        item = read_server_line(*value, start);
      if (item && !deliver(std::move(*item))) return std::nullopt;
    }
  }

  // False once the game's side is gone.
  bool deliver(ClientItem item) {
    const bool ping = std::holds_alternative<PingTime>(item);
    // The reader never waits for a slow owner: an event that finds the queue full is dropped and
    // counted, and reading goes on. A lost ping time is not counted, since the next pong brings a
    // new one.
    switch (s_.events.push(std::move(item))) {
      case Push::Sent: return true;
      case Push::Full:
        if (!ping) s_.shared->dropped.fetch_add(1);
        return true;
      case Push::ReceiverGone: return false;
    }
    return true;
  }

  // The disconnection is never dropped: with the queue full it waits in
  // the shared part for the next poll.
  void push_end(const std::string& reason) {
    if (s_.events.push(ClientItem(RelayEvent(RelayDisconnected{reason}))) != Push::Full) return;
    std::lock_guard lock(s_.shared->mutex);
    s_.shared->end = RelayDisconnected{reason};
  }

  // After close, the end of the connection is expected and goes unreported.
  void finish(const std::string& reason) {
    if (!s_.shared->stop.load()) push_end(reason);
  }

  void refuse(const std::string& why) { push_end("cannot connect to " + s_.address + ": " + why); }

  // Tries the resolved addresses in order and takes the first that connects. A blocked address is
  // passed over, so a name with one blocked and one allowed address can still connect. When none
  // does, the refusal gives the last failure alone.
  std::shared_ptr<Socket> connect() {
    std::string last = "address did not resolve";
    std::optional<Socket> connected;
    Result<std::vector<SocketAddress>> resolved = resolve_address(s_.address);
    if (!resolved) {
      last = resolved.error().message;
    } else {
      for (const SocketAddress& a : *resolved) {
        if (!rule_allows(s_.rule, a.ip)) {
          last = socket_address_text(a) + " is a blocked address";
          continue;
        }
        Result<Socket> s = connect_address(a, s_.times.connect_timeout);
        if (s) {
          connected = std::move(*s);
          break;
        }
        last = s.error().message;
      }
    }
    if (!connected) {
      refuse(last);
      return nullptr;
    }
    auto socket = std::make_shared<Socket>(std::move(*connected));
    (void)set_no_delay(*socket);
    // Sent before the socket is published or the writer starts, so nothing can be written ahead of
    // the ticket.
    if (s_.ticket) {
      if (Status sent = send_all(*socket, *s_.ticket); !sent) {
        refuse(sent.error().message);
        return nullptr;
      }
    }
    std::lock_guard lock(s_.shared->mutex);
    // Tested under the mutex that close takes for the socket. If close came first, stop is seen
    // here; if it comes later, it finds the socket published below. Without this test the thread
    // could read on after close.
    if (s_.shared->stop.load()) {
      shut_down_both(*socket);
      return nullptr;
    }
    s_.shared->socket = socket;
    return socket;
  }

  ReaderStart s_;
};

}  // namespace

std::string_view client_state_text(ClientState state) {
  switch (state) {
    case ClientState::Connecting: return "connecting";
    case ClientState::Connected: return "connected";
    case ClientState::Disconnected: return "disconnected";
  }
  return "disconnected";
}

RelayClient RelayClient::start(std::string address, AddressRule rule, std::optional<std::string> ticket_line,
                               ClientTimes times) {
  RelayClient client;
  client.shared_ = std::make_shared<RelayClientShared>();
  auto [event_sender, event_receiver] = bounded_channel<ClientItem>(kClientEventRoom);
  auto [line_sender, line_receiver] = bounded_channel<std::string>(kClientLineRoom);
  client.events_ = std::move(event_receiver);
  client.lines_ = std::move(line_sender);
  ReaderStart start{client.shared_,         std::move(event_sender), std::move(line_receiver), std::move(address),
                    rule,                   std::move(ticket_line),  times};
  auto reader = std::make_shared<ReaderStart>(std::move(start));
  Status started = spawn_detached(kClientThreadStack, [reader] { ClientReader(std::move(*reader)).run(); });
  if (!started) {
    // The thread never ran, so the address is still in the reader block. end_connection leaves
    // pending_ alone, and the first poll returns this event.
    client.pending_.push_back(RelayDisconnected{"cannot connect to " + reader->address + ": " + started.error().message});
    client.end_connection();
  }
  return client;
}

// Taking shared_ leaves the other client with none, which makes its close, and so its destructor,
// do nothing.
RelayClient::RelayClient(RelayClient&& other) noexcept
    : id_(std::exchange(other.id_, std::nullopt)),
      events_(std::move(other.events_)),
      lines_(std::move(other.lines_)),
      peers_(std::move(other.peers_)),
      pending_(std::move(other.pending_)),
      ping_ms_(other.ping_ms_),
      shared_(std::move(other.shared_)),
      state_(other.state_) {}

RelayClient& RelayClient::operator=(RelayClient&& other) noexcept {
  if (this != &other) {
    // The old connection must end first, or its shared part would be replaced while its socket is
    // still open.
    close();
    id_ = std::exchange(other.id_, std::nullopt);
    events_ = std::move(other.events_);
    lines_ = std::move(other.lines_);
    peers_ = std::move(other.peers_);
    pending_ = std::move(other.pending_);
    ping_ms_ = other.ping_ms_;
    shared_ = std::move(other.shared_);
    state_ = other.state_;
  }
  return *this;
}

// Every send passes through here. The size is checked without the LF that the writer adds, so a
// text of exactly kRelayLineLimit bytes is accepted.
void RelayClient::queue_text(std::string text) {
  if (state_ == ClientState::Disconnected) return;
  if (text.size() > kRelayLineLimit) {
    pending_.push_back(RelayError{"message is " + std::to_string(text.size()) + " bytes, the limit is " +
                                  std::to_string(kRelayLineLimit)});
    return;
  }
  if (lines_.released()) return;
  if (lines_.push(std::move(text)) == Push::Full)
    pending_.push_back(RelayError{"send queue is full (" + std::to_string(kClientLineRoom) + " lines), message dropped"});
}

void RelayClient::send_line(const json::Value& message) { queue_text(json::to_text(message)); }

void RelayClient::send_all(const json::Value& data) { queue_text(net::send_line(data)); }

void RelayClient::send_to(const json::Value& to, const json::Value& data) { queue_text(net::send_line(data, &to)); }

// Keeps shared_, events_ and pending_, unlike close, so a poll can still hand over what arrived
// before the end. A second call finds the socket already taken.
void RelayClient::end_connection() {
  lines_.release();
  if (shared_)
    if (std::shared_ptr<Socket> socket = take_socket(*shared_)) shut_down_both(*socket);
  state_ = ClientState::Disconnected;
  id_.reset();
  peers_.clear();
}

// Returns pending_ first, then the drained queue, then the note on dropped events, and last a
// disconnection that had found the queue full. With 4096 events waiting and 3 more lost, that
// gives the 4096 events, an error naming 3, then the disconnection.
std::vector<RelayEvent> RelayClient::poll() {
  std::vector<RelayEvent> out = std::move(pending_);
  pending_.clear();
  // Taken before the queue is drained: every event the reader queued before
  // it is then drained below, and so comes first.
  std::optional<RelayDisconnected> end;
  if (shared_) {
    std::lock_guard lock(shared_->mutex);
    end = std::exchange(shared_->end, std::nullopt);
  }
  ClientItem item;
  while (events_.try_take(item) == Take::Value) {
    if (const PingTime* ping = std::get_if<PingTime>(&item)) {
      ping_ms_ = ping->ms;
      continue;
    }
    RelayEvent& event = std::get<RelayEvent>(item);
    if (const RelayWelcome* w = std::get_if<RelayWelcome>(&event)) {
      state_ = ClientState::Connected;
      id_ = w->id;
      peers_ = w->peers;
    } else if (const RelayJoin* j = std::get_if<RelayJoin>(&event)) {
      // A repeated join adds no second entry, yet the event is still handed on.
      if (std::find(peers_.begin(), peers_.end(), j->id) == peers_.end()) peers_.push_back(j->id);
    } else if (const RelayLeave* l = std::get_if<RelayLeave>(&event)) {
      std::erase(peers_, l->id);
    } else if (std::holds_alternative<RelayDisconnected>(event)) {
      end_connection();
    }
    out.push_back(std::move(event));
  }
  if (shared_)
    if (const uint64_t dropped = shared_->dropped.exchange(0); dropped != 0)
      out.push_back(RelayError{std::to_string(dropped) + " events were dropped because poll was not called often enough"});
  if (end) {
    end_connection();
    out.push_back(std::move(*end));
  }
  return out;
}

// A second call returns at the first line. pending_ is emptied and the event queue released, so
// events not yet polled are discarded too.
void RelayClient::close() {
  if (!shared_) return;
  shared_->stop.store(true);
  lines_.release();
  if (std::shared_ptr<Socket> socket = take_socket(*shared_)) shut_down_both(*socket);
  events_.release();
  shared_.reset();
  peers_.clear();
  pending_.clear();
  id_.reset();
  state_ = ClientState::Disconnected;
}

}  // namespace hv::net
