// The collaboration client's live session: made once the room is live.

#include "editor/collab/collab_client.h"

namespace hv::editor {

LiveSession* CollabClient::ensure_live_session() {
  if (!live) {
    if (phase != CollabPhase::Live || !self_id || !project_folder || role == SelfRole::Unknown) return nullptr;
    live = LiveSession::start(role == SelfRole::Owner, *self_id, owner_peer(), *project_folder, LiveClock::now());
  }
  live->code_edits_allowed = role == SelfRole::Owner ? allow_code_edits : owner_allows_code_edits;
  if (!live->is_host && !live->host_member) live->host_member = owner_peer();
  live->peer_names.clear();
  for (const auto& [id, peer] : peers) live->peer_names[id] = peer.name;
  return &*live;
}

void send_live_messages(CollabClient& client, LiveInstant now) {
  if (!client.live) return;
  LiveSession& live = *client.live;
  if (live.last_send && now - *live.last_send < kLiveSendInterval) return;
  live.flush_outgoing();
  if (live.outgoing.empty()) return;
  live.last_send = now;
  std::vector<LiveOutgoing> taken = std::move(live.outgoing);
  live.outgoing.clear();
  // With no one else in the room the messages have no one to wait for.
  if (client.peers.empty()) return;
  for (LiveOutgoing& group : group_live_messages(std::move(taken))) client.send_data(group.to, std::move(group.message));
}

}  // namespace hv::editor
