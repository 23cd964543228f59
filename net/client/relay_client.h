#pragma once
// The engine's end of a relay connection. Two threads of its own connect,
// ping once a second, write the queued lines and turn the server's lines
// into events; the owning thread only pushes lines into one bounded queue
// and drains events from another, never waiting on the network.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "json/value/value.h"
#include "net/wire/address_class.h"
#include "platform/threads/bounded_channel.h"

namespace hv::net {

struct RelayWelcome {
  uint64_t id = 0;
  std::vector<uint64_t> peers;
  bool operator==(const RelayWelcome&) const = default;
};
struct RelayJoin {
  uint64_t id = 0;
  bool operator==(const RelayJoin&) const = default;
};
struct RelayLeave {
  uint64_t id = 0;
  bool operator==(const RelayLeave&) const = default;
};
struct RelayMessage {
  uint64_t from = 0;
  json::Value data;
  bool operator==(const RelayMessage&) const = default;
};
struct RelayError {
  std::string message;
  bool operator==(const RelayError&) const = default;
};
struct RelayDisconnected {
  std::string message;
  bool operator==(const RelayDisconnected&) const = default;
};

using RelayEvent = std::variant<RelayWelcome, RelayJoin, RelayLeave, RelayMessage, RelayError, RelayDisconnected>;

enum class ClientState { Connecting, Connected, Disconnected };

// "connecting", "connected", "disconnected".
std::string_view client_state_text(ClientState state);

inline constexpr std::size_t kClientEventRoom = 4096;
inline constexpr std::size_t kClientLineRoom = 1024;

struct ClientTimes {
  std::chrono::milliseconds connect_timeout{5000};  // per resolved address
  std::chrono::milliseconds ping_every{1000};
};

// A ping time, in milliseconds, travelling with the events.
struct PingTime {
  float ms = 0;
};
using ClientItem = std::variant<RelayEvent, PingTime>;

struct RelayClientShared;

class RelayClient {
 public:
  // Starts connecting to `address` ("host:port" or "[v6]:port"); every
  // address it resolves to must satisfy `rule`. A ticket line (LF included)
  // is written before anything else. Returns at once, connecting.
  static RelayClient start(std::string address, AddressRule rule, std::optional<std::string> ticket_line = std::nullopt,
                           ClientTimes times = {});

  RelayClient(RelayClient&& other) noexcept;
  RelayClient& operator=(RelayClient&& other) noexcept;
  RelayClient(const RelayClient&) = delete;
  RelayClient& operator=(const RelayClient&) = delete;
  ~RelayClient() { close(); }

  // Queues one message, written as compact JSON. Never waits: a message
  // over the line limit or one that finds the queue full becomes an Error
  // event of the next poll; after a disconnection it is dropped silently.
  void send_line(const json::Value& message);
  // {"data":<data>,"type":"send"}, and with "to" for one peer.
  void send_all(const json::Value& data);
  void send_to(const json::Value& to, const json::Value& data);

  // Everything that arrived since the last poll, in order, refusals of
  // sends first; follows welcomes, joins, leaves and the disconnection in
  // the state, id and peers. Ping times are kept, not listed.
  std::vector<RelayEvent> poll();

  // Ends the connection without waiting for its threads; no event follows.
  void close();

  ClientState state() const { return state_; }
  std::optional<uint64_t> id() const { return id_; }
  const std::vector<uint64_t>& peers() const { return peers_; }
  std::optional<float> ping_ms() const { return ping_ms_; }

 private:
  RelayClient() = default;
  void queue_text(std::string text);
  void end_connection();

  std::optional<uint64_t> id_;
  BoundedReceiver<ClientItem> events_;
  BoundedSender<std::string> lines_;
  std::vector<uint64_t> peers_;
  std::vector<RelayEvent> pending_;
  std::optional<float> ping_ms_;
  std::shared_ptr<RelayClientShared> shared_;
  ClientState state_ = ClientState::Connecting;
};

}  // namespace hv::net
