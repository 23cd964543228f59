#pragma once
// While nobody is signed in, the window below the top bar: a welcome
// column beside the account card in wide windows, one scrolled column in
// narrow ones. It keeps the under-13 message in step with the birthday and
// hands what the form queued to the account flow.

#include <vector>

#include "player/app/launcher_state.h"
#include "player/app/today_date.h"
#include "ui/kit/response.h"

namespace hv::player {

struct GateLayout {
  float margin = 0;   // at each side
  float content = 0;  // the width between the margins
  bool wide = false;
  float card_height = 0;
  // Wide layout only: the welcome column's width and the card's corner.
  float welcome_width = 0;
  float card_x = 0, card_y = 0;
};

// `content` is the height the card's content took last frame: a card whose
// messages need more room than 448 or 720 grows to hold them.
GateLayout gate_layout(const ui::Rect& gate, bool create_mode, float content = 0);

// The age rule: an under-13 birthday in the create step shows the
// message; the message goes once the birthday is no longer under 13.
void keep_age_message(AccountFlow& flow, CivilDate today);

// Draws the gate over `gate`; the form's requests are appended in order.
// False while the card was laid out from a height its form no longer has
// (the form changed in this frame): the next frame draws it as it settles.
bool sign_in_gate(bool dark, AccountFlow& flow, std::vector<AccountRequest>& requests, bool busy, const ui::Rect& gate);

}  // namespace hv::player
