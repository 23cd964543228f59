/*
 * Counts the peers plus this editor: two peers in a live room give "Invite (3)".
 */
#include "editor/collab/invite_label.h"

namespace hv::editor {

std::string invite_button_label(const CollabClient& c) {
  if (c.phase != CollabPhase::Live || c.peers.empty()) return "Invite";
  return "Invite (" + std::to_string(c.peers.size() + 1) + ")";
}

}  // namespace hv::editor
