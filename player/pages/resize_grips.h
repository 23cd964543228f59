#pragma once
// The borderless window's resize regions along its edges: invisible, they
// set the cursor and start a resize by the pointer's travel. None while the
// window is maximised.

#include <array>
#include <optional>

#include "player/hearth/window_chrome.h"
#include "ui/kit/kit.h"
#include "ui/kit/response.h"

namespace hv::player {

struct GripRegion {
  ui::Rect rect;
  WindowGrab grab;
  ui::CursorKind cursor;
};

// The four corners (12 square), then the top, bottom, left and right edges
// (5 deep), in the order they are registered.
std::array<GripRegion, 8> grip_regions(const ui::Rect& window);

// The region that takes a point: where regions overlap, the later one.
std::optional<GripRegion> grip_at(const ui::Rect& window, ImVec2 point);

// The regions over `window`, above every panel; after everything else.
void resize_grips(const ui::Rect& window);

}  // namespace hv::player
