#pragma once
// Two or three live sessions wired as the room wires them: what one queues
// reaches its target (or every other peer) as the text the wire carries,
// grouped into batches as the per-frame send groups it, with the server's
// "from" and owner flag. Peer 1 is the host.

#include <functional>
#include <vector>

#include "editor/collab/live_session.h"
#include "json/text/reader.h"
#include "json/text/writer.h"

namespace hv::editor::testing {

// A JSON value from its text, which the test writes.
inline json::Value J(std::string_view text) {
  auto v = json::parse(text);
  return v ? *v : json::Value();
}
inline std::string text_of(const json::Value& v) { return json::to_text(v); }

struct LiveRoom {
  std::vector<LiveSession> peers;  // peers[i] has peer id i + 1
  LiveInstant now{};
  // Runs a peer's queued commands as its editor would; none: they stay queued.
  std::function<void(LiveSession&)> run_commands;

  explicit LiveRoom(int members, std::filesystem::path folder = {}) {
    peers.push_back(LiveSession::start(true, 1, std::nullopt, folder, now));
    for (int i = 0; i < members; ++i) peers.push_back(LiveSession::start(false, 2 + i, 1, folder, now));
  }
  LiveSession& host() { return peers[0]; }
  LiveSession& member(int i) { return peers[static_cast<std::size_t>(i) + 1]; }

  // Delivers until nothing is queued; returns the number of messages carried.
  int deliver(int rounds = 100) {
    int carried = 0;
    for (int r = 0; r < rounds; ++r) {
      bool any = false;
      for (std::size_t i = 0; i < peers.size(); ++i) {
        std::vector<LiveOutgoing> queue = std::move(peers[i].outgoing);
        peers[i].outgoing.clear();
        for (LiveOutgoing& item : group_live_messages(std::move(queue))) {
          any = true;
          ++carried;
          const json::Value wire = *json::parse(json::to_text(item.message));
          for (std::size_t j = 0; j < peers.size(); ++j) {
            if (j == i || (item.to && *item.to != j + 1)) continue;
            route_live_message(peers[j], i + 1, i == 0, wire, now);
          }
        }
        if (run_commands) run_commands(peers[i]);
        any = any || !peers[i].outgoing.empty();
      }
      if (!any) break;
    }
    return carried;
  }
};

}  // namespace hv::editor::testing
