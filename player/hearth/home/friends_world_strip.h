#pragma once
// The narrow Home's last row: world cards under a heading, sideways
// scrolling. Display only: it ignores every click on its cards.

#include <span>

#include "player/hearth/home/world_card.h"

namespace hv::player {

// The strip's cards: two worlds where friends are, or the saved Skyreach.
std::span<const WorldCardSpec> friends_strip_cards(bool saved);

void friends_world_strip(bool dark, bool saved);

}  // namespace hv::player
