#pragma once
// The update window's picture: the kit Theme's window fill and border, the
// brand mark, the title and release, the progress track with its fill, and
// the status line wrapped under it.

#include <imgui.h>

#include "player/update_window/update_window_app.h"

namespace hv::player {

// Paints a frame of `size` points into the current UI context's background.
void paint_update_window(const UpdateWindowView& view, ImVec2 size);

}  // namespace hv::player
