#pragma once
// The resize zones of the frameless editor window: its four corners (12
// points square) and four edges (5 points deep), each with its cursor; a
// press in one begins a resize in its direction.

#include <array>
#include <optional>

#include "shell/frame/window_drag.h"
#include "ui/kit/kit.h"
#include "ui/kit/response.h"

namespace hv::shell {

// Draws them over everything; the direction of the first zone whose drag
// began this pass.
std::optional<WindowDragKind> run_resize_zones(const ui::Rect& content);

}  // namespace hv::shell
