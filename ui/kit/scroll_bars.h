#pragma once
// Scroll bars a press takes anywhere across their width, and where the
// scroll bars of a pass lie, for what is drawn in front of the panels and
// must keep clear of them (the window's resize zones along its edges).

#include <imgui.h>

#include <cstdint>
#include <vector>

#include "ui/kit/response.h"

namespace hv::ui {

// The toolkit's scroll bar over `frame`, whose own press area is the bar
// less 3 points on each side, widened to the whole bar: a press anywhere on
// it takes the bar as a press in the middle would. The bar is noted for
// the pass (below). `vertical`: it scrolls rows, else columns. True while
// the bar is held.
bool scroll_bar(const Rect& frame, ImGuiID id, bool vertical, int64_t* scroll, int64_t view, int64_t content);

// The scroll bars of this pass so far: those of `scroll_bar` and those the
// toolkit's windows drew, each as it shows within its window.
std::vector<Rect> scroll_bars_drawn();

}  // namespace hv::ui
