#include "shell/ui_root/resize_zones.h"

namespace hv::shell {

std::optional<WindowDragKind> run_resize_zones(const ui::Rect& content) {
  // The edges lie under the corners, which they overlap: a corner takes
  // its whole square.
  return ui::resize_zone_areas(content, {7, 6, 5, 4, 3, 2, 1, 0}, "halvern-resize");
}

}  // namespace hv::shell
