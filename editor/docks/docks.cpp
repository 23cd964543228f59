/*
 * Draws the bottom dock (Assets, Output, Profiler) and the side dock (Inspector, World, Project,
 * Agent) in one common frame of tab row, divider and inset content. The tabs run before the
 * content and write the chosen index into the editor state, so a click shows its tab in the same
 * frame. Adding entities, setting materials, sending edits and clearing errors are pushed onto the
 * action queue, not carried out here. The side dock also tracks which inspector widget is held
 * from frame to frame, which decides when an undo step starts and when a field must let go.
 */
#include "editor/docks/docks.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "editor/bars/bar_texts.h"
#include "editor/agent_panel/panel_view.h"
#include "editor/docks/output_lines.h"
#include "editor/inspector/inspector.h"
#include "editor/inspector/rows.h"
#include "editor/profiler/profiler_panel.h"
#include "editor/values/add_items.h"
#include "shell/app/editor_link.h"
#include "ui/kit/kit.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

constexpr float kHeaderHeight = 30;

void paint_divider(ui::Rgba colour) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::GetWindowDrawList()->AddRectFilled(at, {at.x + width, at.y + 1}, ui::col32(colour));
  ImGui::Dummy({width, 1});
}

// The header row, the divider, then `content` in the inset area below.
template <class Tabs, class Content>
void dock_frame(const char* id, float spacing_x, Tabs&& tabs, Content&& content) {
  const ui::Theme t = ui::ui_theme();
  // No spacing while the header is built, so the divider touches the tab row. This is popped
  // before the content gets its own spacing.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::BeginChild((std::string(id) + "-tabs").c_str(), {width, kHeaderHeight}, false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  tabs();
  ImGui::EndChild();
  // Set from the saved top, so the divider lies exactly 30 below it wherever the child left the
  // cursor.
  ImGui::SetCursorScreenPos({top.x, top.y + kHeaderHeight});
  paint_divider(t.border);
  ImGui::PopStyleVar();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {spacing_x, 6});
  const ImVec2 below = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({below.x + 8, below.y + 8});
  // Measured after the inset of 8 on the left and top, so only the right side is still to be taken
  // off: a dock 400 wide has 392 here and a child of 384. The floor of 1 matters because the
  // toolkit reads a child size of zero or less as "fill the rest", not as nothing.
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::BeginChild((std::string(id) + "-content").c_str(), {std::max(avail.x - 8, 1.0f), std::max(avail.y, 1.0f)},
                    false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
  content();
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

bool tab(std::string_view label, bool selected, const ui::TabBadge& badge = {}) {
  // Joins the tab to the item before it without a gap, so a row must already hold an item; both
  // docks submit a narrow Dummy first.
  ImGui::SameLine(0, 0);
  const bool clicked = ui::view_tab(label, selected, badge).clicked;
  note_spot(label);
  return clicked;
}

void bottom_tabs(EditorState& s) {
  const ui::Theme t = ui::ui_theme();
  const bool full = s.prefs.layout == EditorLayout::Full;
  ImGui::Dummy({4, kHeaderHeight});
  if (tab("Assets", s.bottom_dock_tab == 0)) s.bottom_dock_tab = 0;
  ui::TabBadge errors;
  if (!s.error_lines.empty())
    errors = {ui::TabBadge::Kind::Alert, error_count_text(s.error_lines.size()), ui::icon_glyph(0xF8B6), t.danger};
  if (tab("Output", s.bottom_dock_tab == 1, errors)) s.bottom_dock_tab = 1;
  if (tab("Profiler", s.bottom_dock_tab == 2)) s.bottom_dock_tab = 2;
  // The full layout has no Close button, so only the Profiler tab puts anything at the right end.
  if (full && s.bottom_dock_tab != 2) return;
  // The right end, laid out from the right.
  float right = ImGui::GetWindowPos().x + ImGui::GetWindowWidth() - 4;
  if (!full) {
    // `right` is the edge the next control must end at. In a window ending at 1000 it starts at
    // 996, Close takes 972 to 996, and after the gap the next one ends at 968.
    right -= 24;
    ImGui::SetCursorScreenPos({right, ImGui::GetWindowPos().y + 3});
    if (ui::text_icon_button({.glyph = ui::icon_glyph(0xE5CD), .tooltip = "Close", .size = 24}).clicked)
      s.bottom_dock_requested = false;
    right -= 4;
  }
  if (s.bottom_dock_tab == 2) {
    // A kept profile is itself the sign of being frozen; the label and icon follow it.
    const bool frozen = s.frozen_profile != nullptr;
    ui::TextButton b{.label = frozen ? "Resume" : "Freeze", .lead_icon = ui::icon_glyph(frozen ? 0xE037 : 0xE034),
                     .lead_style = ui::IconStyle::Outlined, .height = 22, .kind = ui::ButtonKind::Quiet};
    // Measured off screen first, so that the button ends at `right`.
    const float width = ui::text_size(b.label, ui::kit_font(ui::FontFamily::FiraMedium, 12)).x + 16 + 22;
    // The width counted above has to agree with what the button really takes, the padding of 16
    // and the 22 for its icon included, or its right end misses the edge.
    ImGui::SetCursorScreenPos({right - width, ImGui::GetWindowPos().y + 4});
    ui::Response r = ui::text_button(b);
    note_spot(b.label);
    ui::show_tooltip(r, "Hold the Current Bars");
    if (r.clicked) toggle_profiler_freeze(s);
  }
}

void output_line(const std::string& text, OutputKind kind) {
  const ui::Theme t = ui::ui_theme();
  const float width = ImGui::GetContentRegionAvail().x;
  const ui::KitFont mono = ui::kit_font(ui::FontFamily::Monospace, 12);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Takes off the left margin 4, the glyph's 16, a gap of 6 and the right margin 4: a row 400 wide
  // wraps its text at 370. The floor of 10 keeps the wrap width above zero, which the toolkit
  // would take as no wrapping.
  const float text_w = std::max(width - 4 - 16 - 6 - 4, 10.0f);
  const ImVec2 size = mono.font->CalcTextSizeA(mono.size, FLT_MAX, text_w, text.c_str(), text.c_str() + text.size());
  // At least 16 for the glyph, with 2 above and 2 below: a one-line row is 20 high when its text
  // is no taller than 16.
  const float height = std::max(size.y, 16.0f) + 4;
  // Reserves the row before painting. The draw list paints in call order, so the tint has to come
  // before the glyph and the text.
  ImGui::Dummy({width, height});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  if (kind != OutputKind::Plain)
    painter->AddRectFilled(at, {at.x + width, at.y + height},
                           ui::col32(kind == OutputKind::Error ? t.danger_soft : t.warning_soft));
  if (kind != OutputKind::Plain)
    ui::aligned_text(painter, at.x + 4 + 8, at.y + 2 + 8, ui::Align::Centre,
                     ui::icon_glyph(kind == OutputKind::Error ? 0xF8B6 : 0xF083),
                     ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 14),
                     ui::col32(kind == OutputKind::Error ? t.danger : t.warning));
  painter->AddText(mono.font, mono.size, {at.x + 4 + 16 + 6, at.y + 2},
                   ui::col32(kind == OutputKind::Plain ? t.muted : t.text), text.c_str(), text.c_str() + text.size(),
                   text_w);
}

void output_tab(EditorState& s, ActionQueue& actions) {
  const ui::Theme t = ui::ui_theme();
  // Runs in each frame the tab is drawn, so errors arriving while it is open count as seen at
  // once.
  s.errors_seen = s.error_lines.size();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 6});
  if (s.error_lines.empty()) {
    // Lowers the caption by 4 to stand level with the middle of the 22-point button. SameLine
    // returns to the caption's height, so the 4 is taken back before the button is drawn.
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4);
    caption("No Errors", 12, t.faint);
    ImGui::SameLine();
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 4);
  }
  const bool any = !s.error_lines.empty();
  if (ui::text_button({.label = "Clear Errors", .lead_icon = ui::icon_glyph(0xE16C),
                       .lead_style = ui::IconStyle::Outlined, .height = 22, .kind = ui::ButtonKind::Quiet,
                       .enabled = any})
          .clicked &&
      any)
    actions.push_back(action::ClearErrors{});
  ImGui::PopStyleVar();
  ImGui::BeginChild("output-list", {0, 0}, false, ImGuiWindowFlags_NoBackground);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  // Asked before this frame's lines are added. The list follows new output only if it already
  // stood at its end; someone who has scrolled up to read is not moved.
  const bool at_end = ui::scrolled_to_end();
  // Errors are listed ahead of the whole log, not mixed in by time. They are known to be errors,
  // while each log line is classified from its text.
  for (const std::string& e : s.error_lines) output_line(e, OutputKind::Error);
  for (const std::string& l : s.log_lines) output_line(l, classify_output_line(l));
  if (s.error_lines.empty() && s.log_lines.empty()) caption("No Output", 12, t.faint);
  if (at_end) ui::scroll_to_end();
  ImGui::PopStyleVar();
  ImGui::EndChild();
}

// Tells which place sends pending entity edits: the Assets tab does it only when this is false, so
// the same change is not sent twice.
bool inspector_visible(const EditorState& s) { return s.right_dock_open && s.right_dock_tab == 0; }

void assets_tab(EditorState& s, ActionQueue& actions) {
  const ui::Theme t = ui::ui_theme();
  ui::text_field(s.assets_filter, {.width = 280, .glyph = ui::icon_glyph(0xEF7A), .style = ui::IconStyle::Outlined,
                                   .hint = "Filter", .id_text = "halvern-editor-assets-search"});
  ImGui::BeginChild("asset-lists", {0, 0}, false, ImGuiWindowFlags_NoBackground);
  const float right = ImGui::GetWindowPos().x + ImGui::GetContentRegionMax().x;
  // Buttons in a row that wraps.
  const auto wrapping = [&](bool first, const std::string& label) {
    // The first button stays on the line under its caption; SameLine would put it beside the
    // caption.
    if (first) return;
    ImGui::SameLine();
    const float want = ui::text_size(label, ui::kit_font(ui::FontFamily::FiraMedium, 12)).x + 16 + 22;
    // After SameLine the cursor stands where the button would start. With the edge at 400, a start
    // at 300 and a 70-point label, the button wants 108 and would reach 408, so it goes to a new
    // line.
    if (ImGui::GetCursorScreenPos().x + want > right) ImGui::NewLine();
  };
  caption("Meshes", 12, t.faint);
  bool first = true;
  for (const std::string& name : mesh_name_choices(s.mesh_names)) {
    if (!asset_name_matches(name, s.assets_filter)) continue;
    const std::string label = mesh_kind_label(name);
    wrapping(first, label);
    // Cleared only once a name has passed the filter, so the first button shown starts the row
    // even when earlier names were skipped.
    first = false;
    // Widget ids come from the label, so the name is pushed to keep apart two meshes whose labels
    // read the same.
    ImGui::PushID(name.c_str());
    // A new entity is described from the view camera, so until there is one a click adds nothing.
    if (ui::text_button({.label = label, .lead_icon = primitive_icon(name), .lead_style = ui::IconStyle::Outlined,
                         .height = 22})
            .clicked &&
        s.view_camera)
      actions.push_back(
          action::AddEntity{new_entity_description(MeshItem{name}, *s.view_camera), "Add " + name});
    ImGui::PopID();
  }
  ImGui::Dummy({0, 6});
  caption("Materials", 12, t.faint);
  // "mesh" is offered first whether or not the list has it, and is skipped below so that it does
  // not appear twice: "lava", "mesh" becomes "mesh", "lava".
  std::vector<std::string> materials{"mesh"};
  for (const std::string& m : s.material_names)
    if (m != "mesh") materials.push_back(m);
  // Enabled by the selection itself: a click made before its values came
  // back from the game (a while at slow frames) waits for them.
  const bool selected = s.has_selection;
  first = true;
  for (const std::string& name : materials) {
    if (!asset_name_matches(name, s.assets_filter)) continue;
    const std::string label = mesh_kind_label(name);
    wrapping(first, label);
    first = false;
    // The prefix keeps a material's id different from that of a mesh with the same name in the
    // same child window.
    ImGui::PushID(("material:" + name).c_str());
    if (ui::text_button({.label = label, .lead_icon = ui::icon_glyph(0xE40A), .lead_style = ui::IconStyle::Outlined,
                         .height = 22, .enabled = selected})
            .clicked &&
        selected)
      actions.push_back(action::SetMaterial{s.selected_id, name});
    note_spot("Material " + label);
    ImGui::PopID();
  }
  ImGui::EndChild();
  // Without the inspector on screen the material buttons' edit goes out here.
  if (!inspector_visible(s) && s.selection_snapshot && s.selection_base)
    if (std::optional<json::Value> changes = entity_changes_json(*s.selection_base, *s.selection_snapshot))
      actions.push_back(action::EditEntity{std::move(*changes)});
}

}  // namespace

void draw_agent_tab(EditorState& s) {
  if (!s.chat) return;
  // The tab stands 8 points in from the dock's sides.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Measured before the cursor moves in, so both margins of 8 come off here, 16 in all.
  const ImVec2 room = ImGui::GetContentRegionAvail();
  ImGui::SetCursorScreenPos({at.x + 8, at.y});
  ImGui::BeginChild("agent-tab", {std::max(1.0f, room.x - 16), std::max(1.0f, room.y)}, false,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  draw_panel(s, *s.chat, ui::ui_theme());
  ImGui::EndChild();
}

std::optional<std::string> agent_badge_text(const ChatSession& chat) {
  // Three answers: none when no turn runs, an empty text when one runs but has made no calls yet,
  // and otherwise a count such as "2 of 5". The side dock shows its shortcut hint for the first
  // and a busy badge for the other two.
  if (!chat.turn_running) return std::nullopt;
  const size_t m = chat.turn_calls().size();
  if (m == 0) return std::string();
  return std::to_string(running_call_number(chat)) + " of " + std::to_string(m);
}

void draw_bottom_dock(EditorState& s, ActionQueue& actions) {
  dock_frame("bottom-dock", 6, [&] { bottom_tabs(s); }, [&] {
    switch (s.bottom_dock_tab) {
      case 1: output_tab(s, actions); break;
      case 2: draw_profiler_tab(s); break;
      default: assets_tab(s, actions); break;
    }
  });
}

void draw_side_dock(EditorState& s, bool simple, ActionQueue& actions) {
  // When the chat is gone its tab is not drawn, so the dock goes back to the Inspector instead of
  // staying on a tab with no content.
  if (!s.chat && s.right_dock_tab == 3) s.right_dock_tab = 0;
  dock_frame("side-dock", 8, [&] {
    ImGui::Dummy({4, kHeaderHeight});
    if (tab("Inspector", s.right_dock_tab == 0)) s.right_dock_tab = 0;
    // In the simple layout World and Project are drawn only while they are the current tab, so an
    // open one stays reachable and disappears once another is picked.
    if ((!simple || s.right_dock_tab == 1) && tab("World", s.right_dock_tab == 1)) s.right_dock_tab = 1;
    if ((!simple || s.right_dock_tab == 2) && tab("Project", s.right_dock_tab == 2)) s.right_dock_tab = 2;
    if (s.chat) {
      ui::TabBadge badge{ui::TabBadge::Kind::Hint, "Ctrl L"};
      if (std::optional<std::string> progress = agent_badge_text(*s.chat))
        badge = {ui::TabBadge::Kind::Busy, *progress};
      if (tab("Agent", s.right_dock_tab == 3, badge)) s.right_dock_tab = 3;
    }
  }, [&] {
    if (s.right_dock_tab == 3) {
      // No inspector field is held while the Agent tab shows, also when the
      // press that opened it was the last the inspector's dock saw.
      s.inspector_held = 0;
      s.inspector_editing = false;
      draw_agent_tab(s);
      return;
    }
    s.agent_takes_escape = false;
    // Each tab scrolls on its own: World does not open where the Inspector
    // was scrolled to.
    static constexpr const char* kTabScrolls[] = {"inspector-scroll", "world-scroll", "project-scroll"};
    // The index is capped at the last name, so a tab number above 2 cannot read past the array.
    ImGui::BeginChild(kTabScrolls[std::min<int>(s.right_dock_tab, 2)], {0, 0}, false, ImGuiWindowFlags_NoBackground);
    const ImVec2 at = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    s.inspector_rect = ScreenRect{at.x, at.y, at.x + size.x, at.y + size.y};
    // A field's open text is of the entity it opened on. With another in
    // the inspector now (its own deleted and the one selected beside it
    // edited in its place, or the selection changed while the field kept
    // the keyboard) it lets go before it is drawn, writing nothing: the
    // text typed for one entity never lands on another, nor on the same
    // one brought back.
    if (s.right_dock_tab == 0 && s.inspector_held != 0 && ImGui::GetActiveID() == s.inspector_held &&
        s.inspector_held_selection != s.selection_change)
      ui::release_keyboard();
    draw_inspector(s, actions);
    // While an inspector widget is held or typed in, answers leave the copies alone.
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // Compares root windows because a field may lie in a child window nested in this one.
    s.inspector_editing = g.ActiveId != 0 && g.ActiveIdWindow &&
                          g.ActiveIdWindow->RootWindow == ImGui::GetCurrentWindow()->RootWindow;
    // A new press of a widget starts a new undo step; one press merges.
    if (s.inspector_editing && g.ActiveId != s.inspector_held) {
      // With the count at 7, taking hold of one slider makes it 8, and it stays 8 for the whole
      // drag, as the held id no longer differs. Moving to another field makes it 9.
      ++s.inspector_press;
      s.inspector_held_selection = s.selection_change;
    }
    // Needs last frame's held id, so it comes before the line that replaces it. It is true for the
    // single frame in which the widget is released.
    s.inspector_let_go = !s.inspector_editing && s.inspector_held != 0;
    s.inspector_held = s.inspector_editing ? g.ActiveId : 0;
    ImGui::EndChild();
  });
}

}  // namespace hv::editor
