#pragma once
// The borderless window's resize regions along its edges: invisible, they
// set the cursor and start a resize by the pointer's travel. None while the
// window is maximised.

#include <optional>

#include "player/hearth/window_chrome.h"
#include "ui/kit/kit.h"
#include "ui/kit/response.h"

namespace hv::player {

// The regions over `window`, above every panel; after everything else.
void resize_grips(const ui::Rect& window);

}  // namespace hv::player
