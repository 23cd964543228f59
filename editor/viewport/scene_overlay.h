#pragma once
// What the editor draws over the world's picture in the Scene view and reads
// from the pointer there, once a frame after the docks: the gizmo, the
// terrain brush with its strokes, the selection markers, the world point
// under the pointer, the simple layout's tool palette, and last whether the
// user is busy in the interface.

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/gizmo/gizmo.h"

namespace hv::editor {

// What the frame's input says to the overlay.
struct OverlayInput {
  GizmoInput gizmo;
  bool widget_dragged = false;       // a toolkit widget is held
  bool keyboard_focus = false;       // a widget holds the keyboard
  bool background_under_pointer = false;  // no window or pop-up lies over the world there
  uint64_t wall_ms = 0;              // the wall clock, ms since 1970
  // The points the pointer passed through in the frame's input, in order:
  // at a few frames a second a hand goes far, and not straight, between
  // two frames.
  std::vector<ScreenPoint> pointer_path;
};

inline constexpr auto kStrokeEvery = std::chrono::nanoseconds(33'000'000);
// The most time one frame's dabs share: two frames of the slowest device
// the editor is meant for (two a second), with room for their jitter, as a
// press made just after one frame is taken by the next, and the dabs after
// it count from when it was made. A brush held still then raises as much
// there as at sixty, while a stall of seconds adds no more.
inline constexpr float kStrokeLongestStep = 1.2f;
// Dabs along the pointer's path since the stroke's last one: at most this
// far apart on the screen, and at most this many at a time.
inline constexpr float kStrokeSpacing = 12;
inline constexpr int kStrokeDabsAtOnce = 24;

// The terrain brush's step: stroke commands at most every 33 ms while the
// button is held, a preview when the pointer or the camera moved otherwise.
// However few frames come, the stroke follows the path the pointer took
// since its last dab, through every point of it the frames' input held
// (`OverlayInput::pointer_path`): the dabs go along it, inside the view,
// sharing the time that passed between the input the dabs came by
// (`EditorState::input_time`).
void terrain_brush_step(EditorState& state, ActionQueue& actions, const OverlayInput& input);

// Where the pointer ray meets the ground y = 0 ahead (within 2000 units),
// else 10 units along it; each coordinate to 0.01.
Vec3f pointer_world_point(const engine::Camera& camera, const ScreenRect& image, float px, float py);

bool overlay_ui_busy(const EditorState& state, const OverlayInput& input);

// The whole overlay; `available` is the area the bands and docks left.
void draw_scene_overlay(EditorState& state, ActionQueue& actions, const ScreenRect& available,
                        const OverlayInput& input);

// The input of this frame, read from the toolkit, with the points the
// pointer passed through in it (`EditorState::pointer_path`).
OverlayInput overlay_input_from_ui(std::vector<ScreenPoint> pointer_path);

}  // namespace hv::editor
