/*
 * Works out dock sizes and the rectangles of every panel from plain numbers, without drawing or
 * keeping state. A dock's stored size passes through dock_size for its bounds and follow_splitter
 * for drags; place_panels then squeezes the shown docks into what dock_room leaves beside the
 * world and cuts the window up band by band.
 */
#include "editor/layout/dock_geometry.h"

#include <algorithm>
#include <cmath>

namespace hv::editor {

namespace {

// Where the docks' sizes add up to more than `room`, each gives way in
// proportion to what it has above its least; where even the leasts add up
// to more, every dock is scaled down alike. A dock of no size stands aside.
// Sizes stay whole points, so that the panels' edges sit on pixels.
struct Give {
  float size = 0, least = 0;
};
void give_way(Give& a, Give& b, float room) {
  room = std::max(room, 0.0f);
  const float total = a.size + b.size;
  if (total <= room) return;
  // A dock already below its least counts with its own size, so giving way never makes it grow.
  const float least = std::min(a.least, a.size) + std::min(b.least, b.size);
  if (least >= room) {
    const float scale = total > 0 ? room / total : 0;
    a.size = std::floor(a.size * scale);
    b.size = std::floor(b.size * scale);
    return;
  }
  // Sizes 264 and 320 with leasts 200 and 280 in a room of 520: the share is 40 / 104, giving 224
  // and 295. Rounding down keeps the sum within the room.
  const float share = (room - least) / (total - least);
  for (Give* g : {&a, &b}) {
    const float l = std::min(g->least, g->size);
    g->size = std::floor(l + (g->size - l) * share);
  }
}

}  // namespace

float dock_size(const DockSpec& dock, const std::optional<float>& stored, bool full_layout, float scale) {
  scale = std::clamp(scale, 0.0f, 1.0f);
  // Only the default is scaled, not a stored size: a stored 150 for the left dock stays 150 at
  // scale 0.5, where the minimum is 100, but becomes 200 at scale 1.
  const float size = stored.value_or(std::floor(default_size(dock, full_layout) * scale));
  return std::clamp(size, std::floor(dock.min * scale), dock.max);
}

bool follow_splitter(const DockSpec& dock, std::optional<float>& stored, bool full_layout, const SplitterStep& step) {
  const float size = dock_size(dock, stored, full_layout);
  return follow_splitter(dock, stored, DrawnDock{size, size, dock.min}, step);
}

bool follow_splitter(const DockSpec& dock, std::optional<float>& stored, const DrawnDock& drawn,
                     const SplitterStep& step) {
  if (step.double_clicked) {
    stored.reset();
  } else if (step.grow != 0) {
    // Asked 400 but drawn at 300, a step of -10 stores 290 and a step of +10 stores 410.
    const float from = step.grow < 0 ? std::min(drawn.size, drawn.asked) : drawn.asked;
    stored = std::clamp(from + step.grow, std::min(drawn.least, dock.min), dock.max);
  }
  return step.double_clicked || step.drag_stopped;
}

DockRoom dock_room(const ScreenRect& w, const PanelChoice& c) {
  const float across = std::max(w.width(), 0.0f);
  // Must subtract the same bands that place_panels lays out.
  float down = w.height() - kTitleBarHeight - kStatusBarHeight - c.autosave_band - (c.toolbar ? kToolbarHeight : 0);
  down = std::max(down, 0.0f);
  // A width of 1280 leaves the docks 960; a width of 600 leaves 360, the world keeping 240.
  return {across - std::min(kWorldLeastWidth, across * kWorldShareAcross),
          down - std::min(kWorldLeastHeight, down * kWorldShareDown)};
}

PanelRects place_panels(const ScreenRect& w, const PanelChoice& c) {
  const DockRoom room = dock_room(w, c);
  Give left{c.left.value_or(0), c.left ? c.left_least : 0}, right{c.right.value_or(0), c.right ? c.right_least : 0};
  give_way(left, right, room.across);
  // Paired with an empty dock, the bottom dock alone shrinks to the room.
  Give bottom_dock{c.bottom.value_or(0), c.bottom_least}, none;
  give_way(bottom_dock, none, room.down);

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
  float x0 = w.x0, x1 = w.x1;
  // The order right, bottom, left decides the corners, as each dock takes its strip from what the
  // earlier ones left.
  if (c.right) {
    r.right = ScreenRect{std::max(x1 - right.size, x0), top, x1, bottom};
    x1 = r.right->x0;
  }
  if (c.bottom) {
    r.bottom = ScreenRect{x0, std::max(bottom - bottom_dock.size, top), x1, bottom};
    bottom = r.bottom->y0;
  }
  if (c.left) {
    r.left = ScreenRect{x0, top, std::min(x0 + left.size, x1), bottom};
    x0 = r.left->x1;
  }
  r.scene = {x0, top, x1, bottom};
  return r;
}

}  // namespace hv::editor
