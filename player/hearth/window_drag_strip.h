#pragma once
// The part of the top bar the user grabs: a drag with the primary button
// moves the window, a double click maximises or restores it. It draws
// nothing; widgets laid over it keep the pointer where they lie.

#include "ui/kit/response.h"

namespace hv::player {

// Call after the widgets that lie over `rect`, so that they keep the pointer.
void window_drag_strip(const ui::Rect& rect);

}  // namespace hv::player
