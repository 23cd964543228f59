#pragma once
// What the Home shows while it has nothing yet: a backdrop with six faint
// people and grey bars, the friends heading and four grey blocks.

namespace hv::player {

// clamp(0.48 × size, 260, 500).
float loading_card_height(float size);

void hangout_loading(bool dark, float size);

}  // namespace hv::player
