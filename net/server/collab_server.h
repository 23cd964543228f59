#pragma once
// The collaboration server a host runs: one TLS port for sessions (a host
// makes or takes back its project, a friend joins with an invite, a member
// shows its secret again, the owner makes invites, anyone asks who is in),
// and one TLS port for the live room, which admits only the project's
// members holding their secret and relays their payloads to one member or
// all the others, with the sender's peer id and role written by the server.
// One thread serves both listeners and every connection; a member whose
// lines pile up past the queue's bound is removed instead of slowing the
// room, and one from whom nothing came for the live room's time-out is
// taken for gone (a network cut says nothing), so that the others see it
// leave. Strangers wait at a door of their own (stranger_gate.h), so that
// no number of them keeps a member out.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "net/server/stranger_gate.h"
#include "platform/core/result.h"
#include "platform/net/tcp.h"

namespace hv::net {

struct CollabServerOptions {
  std::string http = "0.0.0.0:7780";
  std::string live = "0.0.0.0:7781";
  std::filesystem::path data_folder;  // the certificate, its key and projects.json
  bool self_signed = false;           // make a certificate when there is none
  // A connection has this long to finish its handshake and show who it is
  // (a session request that succeeds, or the live room's hello with a
  // member's secret); a session connection is let go when idle this long.
  std::chrono::milliseconds hello_timeout{2'000};
  std::chrono::milliseconds idle_timeout{300'000};
  // A member of the live room from whom nothing came for this long is gone:
  // a network cut that says nothing leaves the connection looking open.
  // Members hear a blank line from the host a third of this apart and send
  // their own; one that never sent one (an older client) is left to the
  // system's keep-alive. 0: no blank lines and no limit.
  std::chrono::milliseconds live_timeout{30'000};
  // Connections of those who showed who they are, and how many of them
  // one member, or one address, may hold: well under the whole, so that
  // whoever holds one member's secret cannot fill the host.
  std::size_t max_connections = 256;
  std::size_t max_per_member = 8;
  std::size_t max_per_address = 64;
  // Until then: how many may wait, from one address and in all, and what
  // one may send.
  StrangerLimits strangers;
  std::size_t stranger_bytes = 32 * 1024;
  std::uint64_t queue_bytes = std::uint64_t{64} << 20;  // waiting for one connection
};

struct CollabServerState;

class CollabServer {
 public:
  // Reads or makes the certificate, opens the store and binds both ports;
  // the error says which step failed.
  static Result<CollabServer> start(CollabServerOptions options);

  CollabServer(CollabServer&& other) noexcept;
  CollabServer& operator=(CollabServer&& other) noexcept;
  ~CollabServer() { stop(); }

  const std::string& pin() const { return pin_; }
  const SocketAddress& http() const { return http_; }
  const SocketAddress& live() const { return live_; }

  // Tells everyone in the live room "bye" with the reason, gives the lines
  // a moment to leave and ends every connection; returns once the
  // server's thread has.
  void stop(std::string_view reason = "the host stopped hosting");

 private:
  CollabServer() = default;
  std::string pin_;
  SocketAddress http_;
  SocketAddress live_;
  std::shared_ptr<CollabServerState> state_;
  std::thread loop_;
};

}  // namespace hv::net
