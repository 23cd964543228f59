#pragma once
// The offline pieces of the sample Home: the banner with its Retry button
// and the greeting card that stands where the hangout would; and the Plaza
// card that invites a new player into the public hangout.

#include "ui/kit/response.h"

namespace hv::player {

// The Retry button's response; the banner changes nothing itself.
ui::Response offline_banner(bool dark, bool compact);

// min(0.5 × height, 220): the player's figure in the greeting card.
float offline_image_height(float card_height);
void offline_greeting_card(bool dark, float height);

// The full card's stage and its avatars: the stage is 0.52 × size high,
// the tall avatars 0.72 × the stage, the others 12 less.
struct PlazaStage {
  float stage = 0, tall = 0, short_ = 0;
};
PlazaStage plaza_stage(float size);
// The compact strip's avatars stand from 100 to 8 above its bottom: 92.
inline constexpr float kPlazaCompactAvatar = 92;

// The response of the card's one button.
ui::Response plaza_card(bool dark, float size, bool compact);

}  // namespace hv::player
