/*
 * Draws the Scene view's toolbar as two groups that share one strip. The history group is placed
 * first from the right edge, and where it begins sets the limit for the tools, their settings and
 * the Frame button on the left. RowRoom carries that limit through the left row, so that items
 * which do not fit are dropped from its end. Tool and setting clicks change the editor state at
 * once, while undo, redo and framing are queued as actions.
 */
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "editor/bars/bar_texts.h"
#include "editor/bars/bars.h"
#include "editor/inspector/rows.h"
#include "editor/state/focus_action.h"
#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/value_fields.h"

namespace hv::editor {

namespace {

// Takes 9 points, 4 on each side of the 1 point line, and leaves the SameLine after it to the
// caller. With the spacing of 2 in tool_buttons that makes the 11 which gizmo_row_width counts.
void toolbar_separator(ui::Rgba colour) {
  ImGui::Dummy({4, 18});
  ImGui::SameLine(0, 0);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(at, {at.x + 1, at.y + 18}, ui::col32(colour));
  ImGui::Dummy({1, 18});
  ImGui::SameLine(0, 0);
  ImGui::Dummy({4, 18});
}

// Items of the row sit on the strip's centre line.
void centred(float height, float mid) { ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, mid - height / 2}); }

// What the row on the left has before the group on the right. An item is
// drawn only whole: once one does not fit, it and all after it are left
// out. In a row too narrow for everything the captions go first.
struct RowRoom {
  float limit = 0;
  bool captions = true;
  bool full = false;
  // The test starts from the present cursor, so it must come after the SameLine that follows the
  // item before. With a limit of 400 and the cursor at 380, an item of 26 sets full, and a later
  // one of 10 is refused too.
  bool fits(float width) {
    full = full || ImGui::GetCursorScreenPos().x + width > limit;
    return !full;
  }
};

float caption_width(std::string_view text) {
  return ui::text_size(text, ui::kit_font(ui::FontFamily::Proportional, 12)).x;
}

// The width the row on the left takes with the gizmo's settings, from the
// strip's left edge to the end of the Frame button.
float gizmo_row_width(bool terrain, bool captions) {
  // These numbers repeat the sizes and gaps of tool_buttons, gizmo_settings and the Frame button,
  // and must change with them, since the captions are kept or dropped by this sum before anything
  // is drawn. Without captions it is 453, or 524 with terrain.
  float w = 8 + 3 * 30 + 11 + (terrain ? 2 * 30 + 11 : 0);
  if (captions) w += caption_width("Space") + 8 + caption_width("Snap") + 4;
  return w + 84 + 4 + 4 + 4 + 26 + 4 + 3 * (56 + 4) + 4 + 8 + 26;
}

// The width of the group on the right, from its left end to the strip's
// right edge.
float history_group_width(bool caption) {
  // Must match the steps history_group takes leftwards: 8 and 112 for the combo box, 17 around the
  // separator, then 26, 2 and 26 for the buttons, 191 without the caption.
  return 8 + 112 + (caption ? 8 + caption_width("View") : 0) + 4 + 1 + 4 + 8 + 26 + 2 + 26;
}

// The two flags cross over: active sets the button's selected field and selected sets its
// highlighted one. The gizmo modes and brushes use the first, the snapping switch the second.
bool tool_icon(char32_t glyph, std::string tooltip, float size, bool active, bool selected = false) {
  return ui::text_icon_button({.glyph = ui::icon_glyph(glyph), .tooltip = std::move(tooltip), .size = size,
                               .highlighted = selected, .selected = active})
      .clicked;
}

bool toolbar_number(std::string_view name, float& value, float speed, float lo, float hi, float width) {
  // The child window below has the same name for every field, so the pushed name is what keeps
  // their ids apart.
  ImGui::PushID(name.data(), name.data() + name.size());
  ImGui::BeginChild("field", {width, 26}, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  const float before = value;
  ui::drag_field(name, value, speed, std::pair{lo, hi});
  if (ImGui::IsItemHovered()) ui::tooltip_beside_item(name);
  // The clamp runs whenever the field is drawn, not just after a drag, so a brush radius of 600
  // comes back to 500. A NaN is left as it is and, being equal to nothing, is reported as a
  // change.
  if (!std::isnan(value)) value = std::clamp(value, lo, hi);
  ImGui::EndChild();
  ImGui::PopID();
  return !(value == before);
}

bool terrain_engaged(const EditorState& s) {
  // The tool's flag can stay set while another view is open or editing is off, so the flag alone
  // does not mean that a brush is in use.
  return s.editing && s.view == EditorView::Scene && s.terrain_tool_active && s.project_has_terrain;
}

void clear_stroke(EditorState& s) {
  // These four fields describe one stroke and are reset together, so that a change of tool leaves
  // no half of the old stroke behind.
  s.stroke_id.reset();
  s.last_stroke_point.reset();
  s.stroke_path.clear();
  s.stroke_pointer.reset();
}

// The gizmo's three modes and, with terrain, its two brushes.
void tool_buttons(EditorState& s, float mid, const ui::Theme& t) {
  // Read once before the buttons, so a click in this row changes which of them look active from
  // the next frame on.
  const bool engaged = terrain_engaged(s);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2, 0});
  struct Tool {
    GizmoMode mode;
    char32_t glyph;
    const char* tip;
  };
  const Tool tools[] = {{GizmoMode::Move, 0xE89F, "Move (W)"},
                        {GizmoMode::Rotate, 0xE41A, "Rotate (E)"},
                        {GizmoMode::Scale, 0xF1CE, "Scale (R)"}};
  for (const Tool& tool : tools) {
    centred(28, mid);
    // While a brush is engaged no gizmo mode looks active, though gizmo_mode keeps its value. A
    // click on any mode, even the one kept, ends the brush.
    if (tool_icon(tool.glyph, tool.tip, 28, s.gizmo_mode == tool.mode && !engaged)) {
      s.gizmo_mode = tool.mode;
      if (engaged) {
        s.terrain_tool_active = false;
        clear_stroke(s);
      }
    }
    ImGui::SameLine();
  }
  centred(18, mid);
  toolbar_separator(t.border);
  ImGui::SameLine();
  if (s.project_has_terrain) {
    const bool sculpting = engaged && !s.terrain_tool_paint, painting = engaged && s.terrain_tool_paint;
    centred(28, mid);
    if (tool_icon(0xE564, sculpting ? "Sculpt Terrain: on (Esc ends)" : "Sculpt Terrain", 28, sculpting)) {
      // Three cases: from off it turns on, from painting it stays on and switches to sculpting,
      // from sculpting it turns off. The old terrain_tool_paint is needed here, so it is
      // overwritten only afterwards.
      s.terrain_tool_active = !s.terrain_tool_active || s.terrain_tool_paint;
      s.terrain_tool_paint = false;
      clear_stroke(s);
    }
    ImGui::SameLine();
    centred(28, mid);
    if (tool_icon(0xE3AE, painting ? "Paint Terrain: on (Esc ends)" : "Paint Terrain", 28, painting)) {
      // The mirror of the sculpt button: a click while painting turns the tool off, a click while
      // sculpting switches to painting.
      s.terrain_tool_active = !s.terrain_tool_active || !s.terrain_tool_paint;
      s.terrain_tool_paint = true;
      clear_stroke(s);
    }
    ImGui::SameLine();
    centred(18, mid);
    toolbar_separator(t.border);
    ImGui::SameLine();
  }
  ImGui::PopStyleVar();
}

// The brush's layer or mode, radius and strength.
void brush_settings(EditorState& s, float mid, const ui::Theme& t, RowRoom& room) {
  if (s.terrain_tool_paint) {
    if (!room.fits(caption_width("Layer"))) return;
    centred(16, mid);
    caption("Layer", 12, ui::ui_theme().muted);
    ImGui::SameLine();
    for (size_t i = 0; i < s.terrain.layer_colours.size(); ++i) {
      // Tested before PushID, so that leaving here keeps the id stack balanced. The return skips
      // the radius and strength as well, and room stays full, so the Frame button goes too.
      if (!room.fits(20)) return;
      centred(20, mid);
      ImGui::PushID(int(i));
      const ImVec2 at = ImGui::GetCursorScreenPos();
      const bool clicked = ImGui::InvisibleButton("swatch", {20, 20});
      const bool hovered = ImGui::IsItemHovered();
      if (hovered) {
        ui::tooltip_beside_item("Layer " + std::to_string(i + 1));
        ui::request_cursor(ui::CursorKind::Pointer);
      }
      const auto& c = s.terrain.layer_colours[i];
      ImDrawList* painter = ImGui::GetWindowDrawList();
      painter->AddRectFilled(at, {at.x + 20, at.y + 20}, IM_COL32(c[0], c[1], c[2], c[3]), 3);
      const bool chosen = s.paint_layer == i;
      painter->AddRect(at, {at.x + 20, at.y + 20},
                       ui::col32(chosen ? t.text : hovered ? t.border_strong : t.border), 3, 0, chosen ? 2.0f : 1.0f);
      if (clicked) s.paint_layer = i;
      ImGui::PopID();
      ImGui::SameLine();
    }
  } else {
    // The position in this list is the value stored in sculpt_mode, so a new order here would
    // change what each button selects.
    const char* words[] = {"Raise", "Lower", "Smooth", "Flatten"};
    for (int i = 0; i < 4; ++i) {
      if (!room.fits(ui::text_button_size({.label = words[i], .height = 26}).x)) return;
      centred(26, mid);
      if (ui::text_button({.label = words[i], .height = 26,
                           .kind = s.sculpt_mode == i ? ui::ButtonKind::Primary : ui::ButtonKind::Quiet})
              .clicked)
        s.sculpt_mode = uint8_t(i);
      ImGui::SameLine(0, 0);
    }
    ImGui::SameLine(0, 4);
  }
  // A field with its caption, or neither.
  if (!room.fits(caption_width("Radius") + 8 + 64)) return;
  centred(16, mid);
  caption("Radius", 12, ui::ui_theme().muted);
  ImGui::SameLine();
  centred(26, mid);
  toolbar_number("Brush Radius (m)", s.brush_radius, 0.1f, 0.5f, 500, 64);
  ImGui::SameLine();
  if (!room.fits(caption_width("Strength") + 8 + 56)) return;
  centred(16, mid);
  caption("Strength", 12, ui::ui_theme().muted);
  ImGui::SameLine();
  centred(26, mid);
  toolbar_number("Brush Strength", s.brush_strength, 0.01f, 0.01f, 1, 56);
  ImGui::SameLine();
}

// The gizmo's space and its snapping.
void gizmo_settings(EditorState& s, float mid, RowRoom& room) {
  // Not tested with fits: draw_toolbar sets captions for this row only when the whole of it has
  // been found to fit.
  if (room.captions) {
    centred(16, mid);
    caption("Space", 12, ui::ui_theme().muted);
    ImGui::SameLine();
  }
  if (!room.fits(84)) return;
  centred(26, mid);
  size_t space = s.gizmo_local ? 1 : 0;
  if (combo_box("halvern-editor-space", "Gizmo Space", space, {"World", "Local"}, 84)) s.gizmo_local = space == 1;
  if (ImGui::IsItemHovered()) ui::tooltip_beside_item("World or Local Axes");
  ImGui::SameLine(0, 4);
  ImGui::Dummy({4, 1});
  ImGui::SameLine(0, 4);
  if (!room.fits(26)) return;
  centred(26, mid);
  if (tool_icon(0xE3EC, s.snapping ? "Snap on (Ctrl: free)" : "Snap off (Ctrl: snap)", 26, false, s.snapping))
    s.snapping = !s.snapping;
  ImGui::SameLine(0, 4);
  if (room.captions) {
    centred(16, mid);
    caption("Snap", 12, ui::ui_theme().muted);
    ImGui::SameLine(0, 4);
  }
  struct Step {
    const char* name;
    float* value;
    float speed, lo, hi;
  };
  // Each step points at the state's own field, so toolbar_number edits and clamps the setting in
  // place.
  const Step steps[] = {{"Move Snap (m)", &s.snap_move, 0.05f, 0.01f, 100},
                        {"Rotate Snap (deg)", &s.snap_rotate, 1, 0.5f, 180},
                        {"Scale Snap", &s.snap_scale, 0.01f, 0.01f, 10}};
  for (const Step& step : steps) {
    if (!room.fits(56)) return;
    centred(26, mid);
    toolbar_number(step.name, *step.value, step.speed, step.lo, step.hi, 56);
    ImGui::SameLine(0, 4);
  }
  // This 4 and the item spacing of 8 that draw_toolbar pushed are the last gaps in gizmo_row_width
  // before the Frame button's 26.
  ImGui::Dummy({4, 1});
  ImGui::SameLine();
}

// The right-hand group, from the right: the view mode, redo and undo; where
// it begins.
float history_group(EditorState& s, const ScreenRect& strip, float mid, const ui::Theme& t, bool caption,
                    ActionQueue& actions) {
  // x is the left end of what has been placed so far; each further item first takes its width and
  // gap from it, and the final value is returned as the group's start.
  float x = strip.x1 - 8 - 112;
  ImGui::SetCursorScreenPos({x, mid - 13});
  // The combo box works on an index that is cast to and from ShadingMode, so the order of its
  // words has to follow the enum's values.
  size_t shading = size_t(s.shading);
  if (combo_box("halvern-editor-shading", "View Mode", shading, {"Lit", "Lighting", "Wireframe", "Collision"}, 112))
    s.shading = ShadingMode(shading);
  if (ImGui::IsItemHovered()) ui::tooltip_beside_item("Shading");
  if (caption) {
    const ui::KitFont font = ui::kit_font(ui::FontFamily::Proportional, 12);
    x -= 8 + caption_width("View");
    ui::aligned_text(ImGui::GetWindowDrawList(), x, mid, ui::Align::Left, "View", font, ui::col32(t.muted));
  }
  x -= 4 + 1 + 4 + 8;
  ImGui::GetWindowDrawList()->AddRectFilled({x + 4, mid - 9}, {x + 5, mid + 9}, ui::col32(t.border));
  // The newest entry is at the back of the list. Having no label also means there is nothing to
  // undo, which disables the button and keeps the action from being queued; redo works the same
  // way.
  const std::optional<std::string> undo_label =
      s.history.entries.empty() ? std::nullopt : std::optional(s.history.entries.back().label);
  const std::optional<std::string> redo_label =
      s.history.redo.empty() ? std::nullopt : std::optional(s.history.redo.back().label);
  x -= 26;
  ImGui::SetCursorScreenPos({x, mid - 13});
  ImGui::BeginDisabled(!redo_label);
  if (tool_icon(0xE15A, history_tooltip("Redo", redo_label, "Ctrl+Y"), 26, false) && redo_label)
    actions.push_back(action::Redo{});
  note_spot("Redo");
  ImGui::EndDisabled();
  x -= 2 + 26;
  ImGui::SetCursorScreenPos({x, mid - 13});
  ImGui::BeginDisabled(!undo_label);
  if (tool_icon(0xE166, history_tooltip("Undo", undo_label, "Ctrl+Z"), 26, false) && undo_label)
    actions.push_back(action::Undo{});
  note_spot("Undo");
  ImGui::EndDisabled();
  return x;
}

}  // namespace

void draw_toolbar(EditorState& s, const ScreenRect& strip, float yaw, float pitch, ActionQueue& actions) {
  const ui::Theme t = ui::ui_theme();
  const float mid = (strip.y0 + strip.y1) / 2;
  // In a narrow window the row on the left ends before the group on the
  // right: the captions go first, then whole items from the row's end; the
  // clip is a last guard, so that nothing runs under the group.
  const bool engaged = terrain_engaged(s);
  // The brush settings drop their own items one by one and do not read captions, so with a brush
  // engaged the flag just keeps the "View" caption. Otherwise both groups must fit with captions:
  // without terrain that takes 664 points plus the widths of the words "Space", "Snap" and "View".
  const bool captions =
      engaged || gizmo_row_width(s.project_has_terrain, true) + history_group_width(true) <= strip.width();
  // Has to come before the left row, whose limit and clip both derive from where this group
  // begins.
  const float group_start = history_group(s, strip, mid, t, captions, actions);
  RowRoom room{.limit = group_start - 8, .captions = captions};
  // The max keeps the clip from having its right edge left of its left one when the group takes up
  // the whole strip.
  ImGui::PushClipRect({strip.x0, strip.y0}, {std::max(strip.x0, group_start - 8), strip.y1}, true);
  ImGui::SetCursorScreenPos({strip.x0 + 8, mid - 14});
  tool_buttons(s, mid, t);
  // Pushed after tool_buttons, which sets its own spacing of 2; the settings and their width sum
  // count on 8.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 0});
  if (engaged)
    brush_settings(s, mid, t, room);
  else
    gizmo_settings(s, mid, room);
  // Frame the selection.
  if (room.fits(26)) {
    centred(26, mid);
    const bool can_frame = s.selection_snapshot.has_value();
    ImGui::BeginDisabled(!can_frame);
    if (tool_icon(0xE3B4, "Frame (F)", 26, false) && can_frame)
      if (std::optional<EditorAction> move = focus_selection_action(s, yaw, pitch)) actions.push_back(*move);
    note_spot("Frame");
    ImGui::EndDisabled();
  }
  ImGui::PopStyleVar();
  ImGui::PopClipRect();
}

}  // namespace hv::editor
