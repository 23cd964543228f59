#pragma once
// The transform gizmo: the handles with which the user moves, rotates and
// scales the selected entity in the scene view. Its geometry (layout,
// projection, hit tests) is pure; the press starts a drag, and once a frame
// the drag step turns the pointer into editor actions, which carry the
// other selected entities along and leave one history entry per drag.

#include <array>
#include <optional>

#include "editor/state/editor_action.h"
#include "editor/state/view_state.h"

struct ImDrawList;

namespace hv::editor {

struct EditorState;  // editor_state.h

using ScreenPoint = std::array<float, 2>;

// What every hit test and drawing step reads.
struct GizmoView {
  ScreenRect viewport;  // the window's content area, over which the world is drawn
  Vec3f pivot{};
  std::array<Vec3f, 3> axes{};
  engine::Camera camera;
};

struct Ray {
  Vec3f origin{}, dir{};
};

inline constexpr float kGizmoPoints = 96;      // a handle's length on screen
inline constexpr float kHandlePick = 9;        // axes and rings within this many points
inline constexpr float kCentrePick = 10;       // the scale centre within this many points
inline constexpr float kPlaneNear = 0.28f, kPlaneFar = 0.56f;  // the plane squares, in handle lengths
inline constexpr float kRingRadius = 0.8f;     // in handle lengths

// World X, Y, Z, or the working copy's rotated axes in Scale and with the local flag.
std::array<Vec3f, 3> gizmo_axes(GizmoMode mode, bool local, const Vec3f& rotation_degrees);
// The layout of the working copy `selection_snapshot` under `camera`; none without one.
std::optional<GizmoView> gizmo_view(const EditorState& state, const engine::Camera& camera,
                                    const ScreenRect& viewport);

std::optional<ScreenPoint> project_to_screen(const GizmoView& view, const Vec3f& point);
Ray pointer_ray(const GizmoView& view, float px, float py);
// The pivot's distance along the camera's forward direction.
float pivot_depth(const GizmoView& view);
// The world length of 96 points at the pivot's depth.
float handle_length(const GizmoView& view);
std::array<Vec3f, 65> ring_points(const GizmoView& view, int axis, float length);
std::optional<float> ring_angle(const Vec3f& pivot, const std::array<Vec3f, 3>& axes, const Ray& ray, int axis);
GizmoHandle gizmo_hit_test(const GizmoView& view, GizmoMode mode, float px, float py);

// The gizmo as one frame laid it out and drew it, with the entity it
// belonged to: a press is made on a picture already shown, and is tested
// against that picture's handles.
struct DrawnGizmo {
  GizmoView view;
  GizmoMode mode = GizmoMode::Move;
  uint64_t entity = 0;
};
// The gizmo this frame draws, from the working copy, the view camera and
// the window; none when no gizmo shows.
std::optional<DrawnGizmo> drawn_gizmo(const EditorState& state);

// A left press in the scene view on the picture that showed `seen`: true
// when one of its handles took it (a drag of the selected entity started),
// and the caller does not pick.
bool gizmo_press(EditorState& state, const DrawnGizmo& seen, float px, float py);
// Whether a left press in the scene view fell on one of the handles of the
// picture that showed `seen`. One that started no drag (the selection
// changed since that picture: a copy just made, an entity picked) is
// dropped: the person aimed at the handle, not at what lies behind it.
bool press_on_seen_handles(const EditorState& state, const DrawnGizmo& seen, float px, float py);

// What the frame's input says to the gizmo.
struct GizmoInput {
  std::optional<ScreenPoint> pointer;
  bool primary_held = false;
  bool escape_pressed = false;
  bool ctrl = false;
  bool over_ui = false;  // a panel, dock, window or pop-up lies under the pointer
};

// The drag step, then the hover; once a frame in the scene view.
void gizmo_drag_step(EditorState& state, ActionQueue& actions, const GizmoInput& input);
void gizmo_update_hover(EditorState& state, const GizmoInput& input);

// The gizmo is drawn this frame: a working copy, a camera, the pivot in front, no terrain tool.
bool gizmo_shown(const EditorState& state);
void draw_gizmo(const EditorState& state, ImDrawList* painter);

// A rotation of `degrees` about the world direction `axis`, applied on top
// of the Euler angles `start`, as Euler angles rounded to 0.001 degree.
Vec3f rotate_about(const Vec3f& start, const Vec3f& axis, float degrees);

}  // namespace hv::editor
