#pragma once
// The member client: the program the engine runs as `halvern-collab client`
// and talks to in JSON lines, operations on its input and messages on its
// output. It holds the session with the host (made, joined or resumed),
// keeps the sessions it saved, makes invite codes for the owner, and joins
// the live room, whose lines it hands on inside "live" messages while it
// relays the engine's "send" payloads. Every connection is TLS to the
// certificate whose pin the session holds.

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace hv::net {

struct CollabMemberOptions {
  std::filesystem::path store;  // where sessions.json lives
  // A request to the host waits this long for its answer.
  std::chrono::milliseconds timeout{15'000};
  // The live room's connection counts as lost when nothing came from a host
  // that keeps time (it sent a blank line) for this long; this client sends
  // a blank line a third of this apart. 0: neither.
  std::chrono::milliseconds live_timeout{30'000};
  // Payloads waiting for the live room; reading the input pauses beyond it.
  std::uint64_t send_queue_bytes = std::uint64_t{32} << 20;
};

// Serves operations from `in` until it ends, writing messages to `out`;
// payloads still queued for the live room are sent first (for a few
// seconds at most). The program's exit code.
int run_collab_member(const CollabMemberOptions& options, int in, int out);

}  // namespace hv::net
