#pragma once
// What the editor's views keep between frames: which view shows and what
// is open, the refresh requests, what the UI root recorded, the gizmo's and
// the terrain brush's settings, the outliner's filter, the search palette,
// the plan panel, the remote cursors and the agent's picks. Part of the
// editor state.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/plan/plan.h"
#include "editor/state/view_records.h"
#include "editor/values/view_ray.h"
#include "engine/camera/camera.h"

namespace hv::editor {

enum class EditorView : uint8_t { Scene = 0, Workshop = 1, Docs = 2 };

// The person asked to end the editor while work is unsaved: the dialog that
// names it, and its Save All on the way (the editor ends once every save is
// in; saves that failed keep it open, saying why).
struct LeavePrompt {
  bool saving = false;
  std::vector<std::string> failures;
};
enum class GizmoMode : uint8_t { Move = 0, Rotate = 1, Scale = 2 };

// The dialogs a pass showed, drawn and not kept hidden while the toolkit
// measured them: a press waits for one asked for and not yet shown.
struct ShownDialogs {
  bool leave = false, join = false, invite = false, workshop = false;
};

struct ViewState {
  bool editing = false;  // the editor is shown
  bool playing = false;  // the game plays inside the shown editor
  EditorView view = EditorView::Scene;
  // The view as the last pass of the shown editor left it; none while the
  // editor is hidden.
  std::optional<EditorView> drawn_view;
  bool project_has_terrain = false;
  bool terrain_tool_active = false;
  bool left_dock_open = true, right_dock_open = true;
  uint8_t bottom_dock_open = 1, bottom_dock_tab = 0, right_dock_tab = 0;
  bool bottom_dock_requested = false;
  bool refresh_list_now = false, refresh_selection_now = false, refresh_files_now = false,
       refresh_lighting_now = false;
  bool frame_request = false;
  uint64_t frame_request_entity = 0;
  bool project_asked = false, autosave_asked = false;
  // The world's generation as the last entity list gave it: a new one (the
  // project loaded again, another first scene) asks for the project again.
  std::optional<uint64_t> world_generation;
  // The number of the last debugger stop the editor followed.
  uint64_t last_pause = 0;

  // What the UI root records each frame.
  bool splitter_active = false;
  // A popup or menu was open as the frame began: an Escape of this frame
  // closed it (the toolkit does that before the panels are drawn) and
  // does nothing else.
  bool popup_was_open = false;
  // Ctrl+S came while a field held the caret: the field was let go in this
  // frame, and the save follows once its last value went out.
  std::optional<int> save_after_frame;
  std::optional<ScreenRect> scene_rect;
  // The tools' area in the world's top-left corner, as last drawn; none
  // in a pass that drew none.
  std::optional<ScreenRect> tool_palette_rect;
  // The right dock's tab under its tab strip (the Inspector, World or
  // Project), as last drawn; none in a pass that drew none.
  std::optional<ScreenRect> inspector_rect;
  ShownDialogs shown_dialogs;
  ScreenRect window_rect;
  std::optional<engine::Camera> view_camera;  // none until the simulation published a frame
  bool ui_busy = false;

  // The gizmo's settings.
  GizmoMode gizmo_mode = GizmoMode::Move;
  bool gizmo_local = false;
  bool snapping = false;
  float snap_move = 0.5f, snap_rotate = 15.0f, snap_scale = 0.1f;
  std::optional<GizmoDrag> gizmo_drag;
  GizmoHandle gizmo_hover;
  std::vector<DragGroupMember> drag_group;
  uint64_t history_mark = 0;  // the history's change count at the drag's press
  ShadingMode shading = ShadingMode::Lit;

  // The terrain brush.
  bool terrain_tool_paint = false;
  float brush_radius = 8, brush_strength = 0.5f;
  uint64_t paint_layer = 0;
  uint8_t sculpt_mode = 0;  // raise, lower, smooth, flatten
  std::optional<uint64_t> stroke_id;
  // A stroke's button is held this frame: its dabs are a step being made.
  bool stroke_held = false;
  std::optional<uint64_t> last_stroke_id;  // kept over strokes, so that ids rise
  // Where the stroke's last dab went on the screen, while the button is held.
  std::optional<std::array<float, 2>> last_stroke_point;
  // Where the pointer was the last frame the button was held, while a stroke goes on.
  std::optional<std::array<float, 2>> stroke_pointer;
  // Where the pointer went since the stroke's last dab, in order, while the
  // button is held: the way the next dabs go.
  std::vector<std::array<float, 2>> stroke_path;
  std::optional<PreviewKey> preview_key;
  std::optional<Vec3f> pointer_world;

  // The outliner's filter and the groups the user opened.
  std::string outliner_filter;
  std::vector<std::string> open_groups;
  // The search palette; none while it is closed.
  std::optional<SceneSearch> scene_search;
  // The dialog before the editor ends; and the end agreed (nothing was
  // unsaved, Don't Save, or all saved), so that the close goes through.
  std::optional<LeavePrompt> leave_prompt;
  bool leave_agreed = false;

  // The agent's plan, its cursors and its picks waiting for their raycasts.
  Plan plan;
  bool plan_panel_shown = false;
  std::optional<float> plan_panel_width;  // none: the default width; kept while the panel is hidden
  std::vector<RemoteCursor> remote_cursors;
  std::vector<PendingPick> pending_picks;
};

}  // namespace hv::editor
