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

inline constexpr DockSpec kLeftDock{"dock-left", DockSide::Left, 264, 256, 200, 520};
inline constexpr DockSpec kRightDock{"dock-right", DockSide::Right, 320, 304, 280, 640};
inline constexpr DockSpec kAgentDock{"dock-agent", DockSide::Right, 400, 400, 280, 720};
inline constexpr DockSpec kBottomDock{"dock-bottom", DockSide::Bottom, 206, 206, 120, 600};

// The stored size (or the layout's default) held to the dock's bounds.
float dock_size(const DockSpec& dock, const std::optional<float>& stored, bool full_layout);

// What one frame of a dock's splitter did to its stored size: a double
// click forgets it, a drag moves it within the bounds. True when the
// preferences are to be written: the click, or the end of a drag.
struct SplitterStep {
  float grow = 0;
  bool double_clicked = false;
  bool drag_stopped = false;
};
bool follow_splitter(const DockSpec& dock, std::optional<float>& stored, bool full_layout, const SplitterStep& step);

// What shows this frame and at which size.
struct PanelChoice {
  bool full_layout = false;
  // The band of an autosave on offer, under the title bar and above the
  // toolbar, as high as `autosave_band`; 0: none.
  float autosave_band = 0;
  bool toolbar = false;
  std::optional<float> left, right, bottom;  // absent: not shown
};

struct PanelRects {
  ScreenRect title, status, scene;
  std::optional<ScreenRect> autosave, toolbar, left, right, bottom;
};

PanelRects place_panels(const ScreenRect& window, const PanelChoice& choice);

}  // namespace hv::editor
