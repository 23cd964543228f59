#pragma once
// Where the editor's bands and docks lie in the window, and how a dock's
// stored size follows its splitter. Bands first take the whole width at the
// top (title bar, then the toolbar in the full layout) and the bottom (the
// status bar); then the right dock runs between them, the bottom dock lies
// from the left edge to the right dock, the left dock above the bottom dock,
// and the world shows in what is left.

#include <optional>
#include <string_view>

#include "editor/prefs/prefs.h"
#include "editor/values/view_ray.h"

namespace hv::editor {

inline constexpr float kTitleBarHeight = 34;
inline constexpr float kToolbarHeight = 36;
inline constexpr float kStatusBarHeight = 24;

enum class DockSide : uint8_t { Left, Right, Bottom };

struct DockSpec {
  std::string_view splitter;  // the seam's name
  DockSide side;
  float full_default, simple_default, min, max;
};

// The dock's size in the layout when none is stored.
inline float default_size(const DockSpec& dock, bool full_layout) {
  return full_layout ? dock.full_default : dock.simple_default;
}

inline constexpr DockSpec kLeftDock{"dock-left", DockSide::Left, 264, 256, 200, 520};
inline constexpr DockSpec kRightDock{"dock-right", DockSide::Right, 320, 304, 280, 640};
inline constexpr DockSpec kAgentDock{"dock-agent", DockSide::Right, 400, 400, 280, 720};
inline constexpr DockSpec kBottomDock{"dock-bottom", DockSide::Bottom, 206, 206, 120, 600};

// The stored size (or the layout's default) held to the dock's bounds. In a
// window too small for the docks at their defaults, `scale` (below 1) shrinks
// the default and the minimum alike.
float dock_size(const DockSpec& dock, const std::optional<float>& stored, bool full_layout, float scale = 1);

// What one frame of a dock's splitter did to its stored size: a double
// click forgets it, a drag moves it within the bounds. True when the
// preferences are to be written: the click, or the end of a drag.
struct SplitterStep {
  float grow = 0;
  bool double_clicked = false;
  bool drag_stopped = false;
};
bool follow_splitter(const DockSpec& dock, std::optional<float>& stored, bool full_layout, const SplitterStep& step);

// A dock as one frame drew it: the size it had, the size it asked for (more
// than it had where a small window squeezed it), and the least a drag may
// take it to. A drag that narrows the dock starts from what was drawn, so
// that its edge follows the pointer; one that widens it asks for more than
// it asked before.
struct DrawnDock {
  float size = 0, asked = 0, least = 0;
};
bool follow_splitter(const DockSpec& dock, std::optional<float>& stored, const DrawnDock& drawn,
                     const SplitterStep& step);

// The world keeps at least this much of the room between the window's edges
// (and between the bands above and below it), or in a smaller window its
// share of that room; the docks give way first. Across, the docks keep the
// larger share, for rows of fields need their width.
inline constexpr float kWorldLeastWidth = 320, kWorldShareAcross = 0.4f;
inline constexpr float kWorldLeastHeight = 240, kWorldShareDown = 0.5f;

// What shows this frame and at which size.
struct PanelChoice {
  bool full_layout = false;
  // The band of an autosave on offer, under the title bar and above the
  // toolbar, as high as `autosave_band`; 0: none.
  float autosave_band = 0;
  bool toolbar = false;
  std::optional<float> left, right, bottom;  // absent: not shown
  // The least each shown dock gives way to where the window is too small
  // for them all beside the world.
  float left_least = 0, right_least = 0, bottom_least = 0;
};

// What the docks may take of the window beside the world: across (the left
// and right docks together) and down (the bottom dock).
struct DockRoom {
  float across = 0, down = 0;
};
DockRoom dock_room(const ScreenRect& window, const PanelChoice& choice);

struct PanelRects {
  ScreenRect title, status, scene;
  std::optional<ScreenRect> autosave, toolbar, left, right, bottom;
};

// The docks take their sizes where the room allows; where it does not, each
// gives way in proportion to what it has above its least, and below those
// only where even the leasts do not fit.
PanelRects place_panels(const ScreenRect& window, const PanelChoice& choice);

}  // namespace hv::editor
