#include "editor/layout/editor_panels.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "editor/agent_panel/panel_view.h"
#include "editor/bars/bars.h"
#include "editor/docks/docks.h"
#include "editor/collab_view/collab_pieces.h"
#include "editor/collab_view/collab_popups.h"
#include "editor/docs_view/docs_panels.h"
#include "editor/inspector/rows.h"
#include "editor/layout/leave_dialog.h"
#include "editor/layout/plan_panel.h"
#include "editor/outliner/outliner_panel.h"
#include "editor/palette/search_palette.h"
#include "editor/presence/autosave_band.h"
#include "editor/presence/cursor_overlay.h"
#include "editor/values/ui_keys.h"
#include "editor/viewport/scene_overlay.h"
#include "engine/input_names/input_names.h"
#include "ui/kit/kit.h"
#include "ui/theme/theme.h"
#include "code/view/workshop_view.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_layout.h"

namespace hv::editor {

namespace {

namespace keys = engine::keys;
constexpr engine::KeyCode kDelete = 76;

// Colours by their place in the kit's list.
enum Place : int { kSurface = 0, kSurfaceDeep = 1, kSurfaceRaised = 2, kBorder = 5, kStrokeSoft = 6,
                   kTextBright = 7, kDanger = 16, kPanelRaised = 24 };

ui::Rgba place(const ui::Theme& theme, Place p) { return ui::theme_colours(theme)[p]; }

// A text field takes typing or a widget is held.
bool widget_has_keyboard() { return ImGui::GetIO().WantTextInput || ImGui::GetActiveID() != 0; }

// A click in a panel does not give it the keyboard's navigation, which would
// hold W, E, R and the other keys of the view from the window's handler. A
// dock that opens (by a key, by the agent) takes no focus either: focusing
// it would end the drag or the typing held elsewhere at that moment.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
                                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                                         ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoFocusOnAppearing;

struct Margins {
  float left = 0, right = 0, top = 0, bottom = 0;
};

// One fixed panel: a toolkit window of exactly the rectangle, filled, with
// its margins; `inside` draws in it.
void panel(const char* id, const ScreenRect& r, ui::Rgba fill, Margins m, const std::function<void()>& inside) {
  ImGui::SetNextWindowPos({r.x0, r.y0});
  ImGui::SetNextWindowSize({std::max(r.width(), 1.0f), std::max(r.height(), 1.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ui::col32(fill));
  if (ImGui::Begin(id, nullptr, kPanelFlags)) {
    ImGui::SetCursorScreenPos({r.x0 + m.left, r.y0 + m.top});
    if (inside) inside();
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
}

// A dock with its splitter on the edge that faces the world; `asked` and
// `least` are what the layout asked of it.
void dock(EditorState& s, const char* id, const ScreenRect& r, const DockSpec& spec, std::optional<float>& stored,
          float asked, float least, const std::function<void()>& content = {}) {
  const ui::Theme theme = ui::ui_theme();
  panel(id, r, place(theme, kSurface), {}, [&] {
    if (content) {
      content();
      ImGui::SetCursorScreenPos({r.x0, r.y0});
    }
    const ui::SplitEdge edge = spec.side == DockSide::Left    ? ui::SplitEdge::Right
                               : spec.side == DockSide::Right ? ui::SplitEdge::Left
                                                              : ui::SplitEdge::Top;
    const ui::SplitterResponse seam = ui::splitter(spec.splitter, ui::Rect{{r.x0, r.y0}, {r.x1, r.y1}}, edge);
    s.splitter_active = s.splitter_active || seam.engaged;
    const DrawnDock drawn{spec.side == DockSide::Bottom ? r.height() : r.width(), asked, least};
    if (follow_splitter(spec, stored, drawn, {seam.delta, seam.double_clicked, seam.drag_stopped}))
      s.save_editor_layout();
  });
}

bool agent_tab(const EditorState& s) { return s.right_dock_tab == 3 && s.chat != nullptr; }

// Nothing of the frame holds Escape: no popup or menu, no field, no drag,
// no Agent tab holding the keyboard.
bool nothing_open(const EditorState& s) {
  return !widget_has_keyboard() && !s.agent_holds_keys && !s.gizmo_drag && !s.scene_search && !s.popup_was_open &&
         !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel);
}

// Undo and redo go in `late`, after what the rest of the frame queues: a
// shortcut ends its frame, so what else the frame did came before it (the
// last dabs of a stroke let go of just before Ctrl+Z among them).
void scene_shortcuts(EditorState& s, ActionQueue& actions, ActionQueue& late) {
  // Escape closes what is open (each takes it first), else clears the selection.
  if (s.has_selection && nothing_open(s) && take_key(keys::kEscape, {})) s.select_entity(false, 0);
  // Ctrl+S saves whatever holds the keyboard: a field with the caret lets
  // go first, so that the value typed into it is in the file.
  if (take_key(letter('S'), {.ctrl = true})) {
    if (ImGui::GetActiveID() != 0) {
      ImGui::ClearActiveID();
      s.save_after_frame = ImGui::GetFrameCount();
    } else {
      actions.push_back(action::SaveScene{});
    }
  }
  if (widget_has_keyboard() || s.agent_holds_keys) return;
  if (take_key(letter('Z'), {.ctrl = true, .shift = true}) || take_key(letter('Y'), {.ctrl = true}))
    late.push_back(action::Redo{});
  else if (take_key(letter('Z'), {.ctrl = true}))
    late.push_back(action::Undo{});
  if (s.has_selection && take_key(kDelete, {})) actions.push_back(action::Delete{});
  if (!s.has_selection || s.playing) return;
  // These wait for the selection's values when a click came a moment before.
  if (take_key(letter('D'), {.ctrl = true})) actions.push_back(action::Duplicate{});
  if (take_key(letter('F'), {}) && s.view_camera) {
    s.frame_request = true;
    s.frame_request_entity = s.selected_id;
  }
  if (take_key(letter('H'), {})) actions.push_back(action::ToggleVisibility{});
}

// The keyboard Ctrl+L gave the Agent tab is the tab's until the person
// puts it elsewhere: a click, Escape (which goes on to what else reads
// it), the palette, another tab, a closed dock or another view.
void end_agent_keys_hold(EditorState& s) {
  if (!s.agent_holds_keys) return;
  const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right) ||
                       ImGui::IsMouseClicked(ImGuiMouseButton_Middle);
  if (clicked || ImGui::IsKeyPressed(keys::kEscape, false) || s.scene_search || !agent_tab(s) || !s.right_dock_open ||
      s.drawn_view != EditorView::Scene)
    s.agent_holds_keys = false;
}

void scene_view(EditorState& s, ActionQueue& actions, const PanelRects& rects, const PanelChoice& choice) {
  end_agent_keys_hold(s);
  if (take_key(letter('K'), {.ctrl = true})) {
    if (s.scene_search)
      s.scene_search.reset();
    else
      s.scene_search = SceneSearch{};
  }
  if (take_key(letter('L'), {.ctrl = true}) && s.chat) {
    s.right_dock_open = true;
    s.right_dock_tab = 3;
    // What is typed next is for the agent: its field takes it when the
    // tab's view has one (the message, or the key of the key form); a view
    // with none still keeps it from the Scene view's shortcuts.
    s.agent_holds_keys = true;
    ui::hold_typing_for_field();
    focus_agent_field(*s.chat);
  }
  draw_search_palette(s, actions);
  ActionQueue late;
  scene_shortcuts(s, actions, late);
  const ui::Theme theme = ui::ui_theme();
  const float yaw = s.view_camera ? s.view_camera->yaw : 0, pitch = s.view_camera ? s.view_camera->pitch : 0;
  if (rects.toolbar)
    panel("##editor-toolbar", *rects.toolbar, place(theme, kSurface), {8, 8, 0, 0},
          [&] { draw_toolbar(s, *rects.toolbar, yaw, pitch, actions); });
  panel("##editor-status", rects.status, place(theme, kSurfaceDeep), {8, 8, 0, 0},
        [&] { draw_status_bar(s, rects.status); });
  if (rects.right) {
    const auto side = [&] { draw_side_dock(s, !choice.full_layout, actions); };
    const float asked = choice.right.value_or(0), least = choice.right_least;
    if (agent_tab(s))
      dock(s, "##editor-agent-dock", *rects.right, kAgentDock, s.prefs.docks.agent, asked, least, side);
    else
      dock(s, "##editor-right-dock", *rects.right, kRightDock, s.prefs.docks.right, asked, least, side);
  }
  if (rects.bottom)
    dock(s, "##editor-bottom-dock", *rects.bottom, kBottomDock, s.prefs.docks.bottom, choice.bottom.value_or(0),
         choice.bottom_least, [&] { draw_bottom_dock(s, actions); });
  if (rects.left)
    dock(s, "##editor-left-dock", *rects.left, kLeftDock, s.prefs.docks.left, choice.left.value_or(0),
         choice.left_least, [&] { draw_outliner(s, actions, !choice.full_layout); });
  if (s.frame_request && s.selection_snapshot && s.selection_snapshot->id == s.frame_request_entity &&
      s.view_camera) {
    s.frame_request = false;
    if (auto move = focus_selection_action(s, s.view_camera->yaw, s.view_camera->pitch)) actions.push_back(*move);
  }
  // The autosave band spans the window under the title bar while the offer stands.
  const ScreenRect view = rects.scene;
  if (s.autosave_offer && rects.autosave) {
    // A copy: a click clears the offer only through the action, next frame.
    const std::string offer = *s.autosave_offer;
    panel("##editor-autosave", *rects.autosave, place(theme, kSurface), {8, 0, 7, 0},
          [&] { draw_autosave_offer(offer, actions); });
  }
  // After the inspector's last change of the field Ctrl+S let go.
  if (s.save_after_frame && ImGui::GetFrameCount() > *s.save_after_frame) {
    s.save_after_frame.reset();
    actions.push_back(action::SaveScene{});
  }
  draw_scene_overlay(s, actions, view, overlay_input_from_ui(s.pointer_path));
  // The world's picture spans the window; the cursors point into it.
  draw_remote_cursors(s, s.window_rect);
  std::move(late.begin(), late.end(), std::back_inserter(actions));
}

void docs_view(EditorState& s, const ui::Rect& below) {
  DocsViewFrame frame;
  frame.open_address = [&s](const std::string& url) {
    if (Status opened = s.open_address(url); !opened) s.show_notice(opened.error().message, NoticeKind::Error);
  };
  draw_docs_view(s.docs_view(), below, frame);
  s.splitter_active = s.splitter_active || frame.splitter_engaged;
}

}  // namespace

PanelChoice panel_choice(const EditorState& s) {
  PanelChoice c;
  c.full_layout = s.prefs.layout == EditorLayout::Full;
  if (s.view != EditorView::Scene) return c;
  if (s.autosave_offer) c.autosave_band = kAutosaveBandHeight;
  c.toolbar = c.full_layout;
  const bool agent = agent_tab(s);
  const DockSpec* right = s.right_dock_open ? (agent ? &kAgentDock : &kRightDock) : nullptr;
  const DockSpec* left = s.left_dock_open ? &kLeftDock : nullptr;
  const bool bottom = s.bottom_dock_open == 1 && (c.full_layout || s.bottom_dock_requested);
  // A window too small for the docks at their defaults beside the world
  // shrinks their defaults and minimums alike, by how much too small it is.
  const DockRoom room = dock_room(s.window_rect, c);
  const auto defaults = [&](const DockSpec* d) { return d ? default_size(*d, c.full_layout) : 0.0f; };
  const auto scale = [](float room, float wanted) { return wanted > room ? room / wanted : 1.0f; };
  const float across = scale(room.across, defaults(left) + defaults(right));
  const float down = scale(room.down, bottom ? defaults(&kBottomDock) : 0);
  if (right) {
    c.right = dock_size(*right, agent ? s.prefs.docks.agent : s.prefs.docks.right, c.full_layout, across);
    c.right_least = std::floor(right->min * across);
  }
  if (bottom) {
    c.bottom = dock_size(kBottomDock, s.prefs.docks.bottom, c.full_layout, down);
    c.bottom_least = std::floor(kBottomDock.min * down);
  }
  if (left) {
    c.left = dock_size(kLeftDock, s.prefs.docks.left, c.full_layout, across);
    c.left_least = std::floor(kLeftDock.min * across);
  }
  return c;
}

void draw_editor_panels(EditorState& s, ActionQueue& actions) {
  s.control_spots.clear();
  // A field's let-go is its frame's alone (the inspector's dock sets it).
  s.inspector_let_go = false;
  set_spot_map(&s.control_spots);
  ui::set_roomy_rows(s.view == EditorView::Scene && s.prefs.layout != EditorLayout::Full);
  // The leave dialog's keys before any view's: under it, nothing takes a key.
  const LeaveKeys leave_keys = take_leave_dialog_keys(s);
  // Ctrl+Q ends the editor as the title bar's Close does, from any view.
  if (take_key(letter('Q'), {.ctrl = true})) actions.push_back(action::Window{uint8_t(shell::WindowAction::Close)});
  // Ctrl+Shift+E: the Workshop from any other view, the Scene from the Workshop.
  if (take_key(letter('E'), {.ctrl = true, .shift = true}))
    s.view = s.view == EditorView::Workshop ? EditorView::Scene : EditorView::Workshop;
  const PanelChoice choice = panel_choice(s);
  const PanelRects rects = place_panels(s.window_rect, choice);
  panel("##editor-title", rects.title, place(ui::ui_theme(), kSurfaceDeep), {8, 0, 0, 0},
        [&] { draw_title_bar(s, rects.title, actions); });
  draw_collab_popups(s);
  if (s.view == EditorView::Scene) scene_view(s, actions, rects, choice);
  const ui::Rect below{{s.window_rect.x0, rects.title.y1}, {s.window_rect.x1, s.window_rect.y1}};
  if (s.view == EditorView::Workshop) {
    // Back in the Workshop, the open document has the keyboard again: what
    // is typed next lands in it, as it did before the other view.
    if (s.drawn_view != EditorView::Workshop) s.code->focus_editor = true;
    s.workshop->popup_was_open = s.popup_was_open;
    code::draw_workshop(*s.code, *s.workshop, below, [&s](ui::Rect& rest) {
      plan_panel_slot(s.plan, s.plan_panel_shown, s.plan_panel_width, rest);
    });
    if (std::exchange(s.code->switch_to_scene, false)) s.view = EditorView::Scene;
  }
  if (s.view == EditorView::Docs) docs_view(s, below);
  draw_notice(s);
  // Over every view, last, so that nothing else takes its clicks.
  draw_leave_dialog(s, actions, leave_keys);
  s.shown_dialogs = {leave_dialog_shown(), collab_join_shown(), collab_invite_shown(), code::workshop_dialog_shown()};
  set_spot_map(nullptr);
  s.ui_busy = ImGui::GetActiveID() != 0 || ImGui::GetIO().WantTextInput || s.gizmo_drag.has_value();
  s.drawn_view = s.view;
}

void draw_notice(EditorState& s) {
  if (!s.notice) return;
  if (s.notice->expiry <= s.now()) {
    s.notice.reset();
    return;
  }
  const ui::Theme theme = ui::ui_theme();
  const bool error = s.notice->kind == NoticeKind::Error;
  const ui::KitFont text_font = ui::text_style_font(ui::TextStyle::Body);
  const ui::KitFont icon_font = ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 16);
  const std::string icon = ui::icon_glyph(0xF8B6);
  const ImVec2 text = ui::text_size(s.notice->text, text_font);
  const float icon_w = error ? ui::text_size(icon, icon_font).x + 8 : 0;
  const float width = 12 + icon_w + text.x + 12, height = 8 + std::max(text.y, error ? 16.0f : 0.0f) + 8;
  const ScreenRect& w = s.window_rect;
  const float x0 = std::round((w.x0 + w.x1 - width) / 2), y1 = w.y1 - 16, y0 = y1 - height;
  ImDrawList* painter = ImGui::GetForegroundDrawList();
  painter->AddRectFilled({x0, y0}, {x0 + width, y1}, ui::col32(place(theme, kPanelRaised)), 4);
  painter->AddRect({x0, y0}, {x0 + width, y1}, ui::col32(place(theme, kStrokeSoft)), 4, 0, 1);
  const float mid = (y0 + y1) / 2;
  float x = x0 + 12;
  if (error) {
    ui::aligned_text(painter, x, mid, ui::Align::Left, icon, icon_font, ui::col32(place(theme, kDanger)));
    x += icon_w;
  }
  ui::aligned_text(painter, x, mid, ui::Align::Left, s.notice->text, text_font, ui::col32(place(theme, kTextBright)));
}

}  // namespace hv::editor
