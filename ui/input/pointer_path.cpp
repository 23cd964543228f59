/*
 * Reduces a frame's events to the pointer's successive positions, rounded down.
 */
#include "ui/input/pointer_path.h"

#include <cmath>

namespace hv::ui {

std::vector<std::array<float, 2>> pointer_path(const std::vector<InputEvent>& events) {
  std::vector<std::array<float, 2>> path;
  for (const InputEvent& e : events) {
    // A button outside the toolkit's five (-1) adds no point.
    const bool button = e.kind == InputKind::Button && e.button >= 0 && e.button < kPointerButtons;
    if (e.kind != InputKind::PointerMoved && !button) continue;
    // As the queue hands the position to the toolkit.
    const std::array<float, 2> p{std::floor(e.x), std::floor(e.y)};
    // Only neighbours are compared: x of 3.2, 3.9, 4.1, 3.5 at one y gives 3, 4, 3.
    if (path.empty() || path.back() != p) path.push_back(p);
  }
  return path;
}

}  // namespace hv::ui
