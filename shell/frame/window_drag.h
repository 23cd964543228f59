#pragma once
// The window moved or resized by following the pointer, and its resize
// zones: the kit's, shared with the launcher's window.

#include "ui/kit/window_drag.h"

namespace hv::shell {

using ui::kSmallestWindowSide;
using ui::resize_zones;
using ui::ResizeZone;
using ui::WindowBox;
using ui::WindowDrag;
using ui::WindowDragKind;

}  // namespace hv::shell
