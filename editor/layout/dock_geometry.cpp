#include "editor/layout/dock_geometry.h"

#include <algorithm>

namespace hv::editor {

float dock_size(const DockSpec& dock, const std::optional<float>& stored, bool full_layout) {
  const float size = stored.value_or(full_layout ? dock.full_default : dock.simple_default);
  return std::clamp(size, dock.min, dock.max);
}

bool follow_splitter(const DockSpec& dock, std::optional<float>& stored, bool full_layout, const SplitterStep& step) {
  if (step.double_clicked) {
    stored.reset();
  } else if (step.grow != 0) {
    const float from = stored.value_or(full_layout ? dock.full_default : dock.simple_default);
    stored = std::clamp(from + step.grow, dock.min, dock.max);
  }
  return step.double_clicked || step.drag_stopped;
}

PanelRects place_panels(const ScreenRect& w, const PanelChoice& c) {
  PanelRects r;
  float top = w.y0, bottom = w.y1;
  r.title = {w.x0, top, w.x1, std::min(top + kTitleBarHeight, bottom)};
  top = r.title.y1;
  if (c.autosave_band > 0) {
    r.autosave = ScreenRect{w.x0, top, w.x1, std::min(top + c.autosave_band, bottom)};
    top = r.autosave->y1;
  }
  if (c.toolbar) {
    r.toolbar = ScreenRect{w.x0, top, w.x1, std::min(top + kToolbarHeight, bottom)};
    top = r.toolbar->y1;
  }
  r.status = {w.x0, std::max(bottom - kStatusBarHeight, top), w.x1, bottom};
  bottom = r.status.y0;
  float left = w.x0, right = w.x1;
  if (c.right) {
    r.right = ScreenRect{std::max(right - *c.right, left), top, right, bottom};
    right = r.right->x0;
  }
  if (c.bottom) {
    r.bottom = ScreenRect{left, std::max(bottom - *c.bottom, top), right, bottom};
    bottom = r.bottom->y0;
  }
  if (c.left) {
    r.left = ScreenRect{left, top, std::min(left + *c.left, right), bottom};
    left = r.left->x1;
  }
  r.scene = {left, top, right, bottom};
  return r;
}

}  // namespace hv::editor
