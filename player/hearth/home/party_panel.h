#pragma once
// The party panel of the sample Home in its seven looks: the full party
// with or without its chat, a party to start, a party held while the
// player reconnects, and three compact summaries.

#include <cstdint>

#include "ui/kit/response.h"

namespace hv::player {

enum class PartyPanelState : std::uint8_t {
  PartyWithChat = 0,
  Party,
  StartParty,
  PartyHeld,
  PartySummary,
  NoFriendsOnline,
  PartyPaused,
};

// The compact looks' button width: max(available − 96, 40) for the
// summary, max(available − 80, 40) for no friends online; 0 for the
// others.
float party_compact_button_width(std::uint8_t state, float available);
// "Invite friends" of the start-a-party look: max(available − 120, 80).
float party_invite_width(float available);

// Draws the panel over the available width; returns its main control's
// response (a hover-only region in the paused look, never clicked).
ui::Response party_panel(bool dark, std::uint8_t state);

}  // namespace hv::player
