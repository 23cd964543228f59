#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "code/workspace/workspace.h"
#include "editor/bars/bar_texts.h"
#include "editor/bars/bars.h"
#include "editor/collab_view/collab_pieces.h"
#include "editor/collab_view/collab_popups.h"
#include "editor/inspector/rows.h"
#include "shell/app/editor_link.h"
#include "ui/kit/kit.h"
#include "ui/mark/mark_bitmaps.h"
#include "ui/widgets/buttons.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/text_field.h"
#include "ui/widgets/text_layout.h"
#include "ui/widgets/value_fields.h"

namespace hv::editor {

namespace {

// The play pill, 56 points wide, with 8 to what stands each side of it.
constexpr float kPillRoom = 56 + 16;
// The dot that stands for the Unsaved label in a narrow window.
constexpr float kUnsavedDotRoom = 10;

ScreenRect to_screen(const ui::Rect& r) { return {r.min.x, r.min.y, r.max.x, r.max.y}; }

using shell::WindowAction;

void queue_window(ActionQueue& actions, WindowAction a) { actions.push_back(action::Window{uint8_t(a)}); }

float button_width(std::string_view label, bool glyph) {
  return ui::text_size(label, ui::kit_font(ui::FontFamily::FiraMedium, 12)).x + 16 + (glyph ? 22 : 0);
}

// The three window cells at the strip's right end.
void window_buttons(EditorState& s, const ScreenRect& strip, ActionQueue& actions) {
  const ui::Theme t = ui::ui_theme();
  struct Cell {
    const char* label;
    char32_t glyph;
    float size;
    WindowAction action;
  };
  const Cell cells[] = {
      {"Minimize", 0xE15B, 18, WindowAction::Minimize},
      {s.window_maximized ? "Restore" : "Maximize", char32_t(s.window_maximized ? 0xE3E0 : 0xE3C6), 15,
       WindowAction::ToggleMaximize},
      {"Close", 0xE5CD, 15, WindowAction::Close},
  };
  float x = strip.x1 - 138;
  bool queued = false;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  for (const Cell& c : cells) {
    const ui::Rect rect{{x, strip.y0}, {x + 46, strip.y1}};
    const ui::Response r = ui::interact_at(ImGui::GetID((std::string("halvern-winbtn") + c.label).c_str()), rect,
                                           {.click = true, .drag = false});
    const bool close = c.action == WindowAction::Close;
    if (r.hovered) painter->AddRectFilled(rect.min, rect.max, close ? IM_COL32(196, 43, 28, 255) : ui::col32(t.hover));
    const ImU32 glyph = r.hovered ? (close ? IM_COL32_WHITE : ui::col32(t.text)) : ui::col32(t.muted);
    ui::aligned_text(painter, rect.centre().x, rect.centre().y, ui::Align::Centre, ui::icon_glyph(c.glyph),
                     ui::kit_font(ui::FontFamily::MaterialIconsOutlined, c.size), glyph);
    ui::show_tooltip(r, c.label);
    note_spot(c.label, {rect.min.x, rect.min.y, rect.max.x, rect.max.y});
    if (r.clicked && !queued) {
      queue_window(actions, c.action);
      queued = true;
    }
    x += 46;
  }
}

// The mark's bitmap for the window's pixels a point, a texture of the UI
// context made the first time that bitmap is drawn.
void brand_mark(ImDrawList* painter, const ui::Rect& area) {
  const ui::MarkBitmap bitmap = ui::mark_bitmap(ui::mark_bitmap_level(ImGui::GetIO().DisplayFramebufferScale.x));
  const ImTextureID texture = ui::kit_texture(bitmap.texture_name(), bitmap.width, bitmap.height, bitmap.rgba);
  if (texture) painter->AddImage(texture, area.min, area.max, {0, 0}, {1, 1}, IM_COL32_WHITE);
}

// The play pill's centre: the strip's, or left of the right-hand group where
// that reaches into it (a narrow window), but never over the row's left part.
float pill_centre(const ScreenRect& strip, float row_end, float group_start) {
  const float centre = std::round((strip.x0 + strip.x1) / 2);
  return std::max(std::min(centre, std::floor(group_start) - kPillRoom / 2), std::ceil(row_end) + kPillRoom / 2);
}

void play_pill(EditorState& s, float cx, float cy, ActionQueue& actions) {
  const ui::Theme t = ui::ui_theme();
  const ImVec2 p0{cx - 28, cy - 15}, p1{cx + 28, cy + 15};
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(p0, p1, ui::col32(t.field_bg), 3);
  painter->AddRect(p0, p1, ui::col32(t.field_border), 3);
  ImGui::SetCursorScreenPos({p0.x + 2, p0.y + 2});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  if (ui::text_icon_button({.color = t.success, .glyph = ui::icon_glyph(0xE037), .tooltip = "Play", .size = 26,
                            .highlighted = s.playing})
          .clicked &&
      !s.playing)
    actions.push_back(action::TogglePlaying{});
  note_spot("Play");
  ImGui::SameLine();
  if (ui::text_icon_button({.glyph = ui::icon_glyph(0xE034), .tooltip = "Pause", .size = 26, .highlighted = !s.playing})
          .clicked &&
      s.playing)
    actions.push_back(action::TogglePlaying{});
  note_spot("Pause");
  ImGui::PopStyleVar();
}

void search_box(EditorState& s, float x, float cy, float width) {
  const ui::Theme t = ui::ui_theme();
  const ui::Rect rect{{x, cy - 13}, {x + width, cy + 13}};
  const ui::Response r = ui::interact_at(ImGui::GetID("search"), rect, {.click = true, .drag = false});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(rect.min, rect.max, ui::col32(t.field_bg), 3);
  painter->AddRect(rect.min, rect.max, ui::col32(r.hovered ? t.border_strong : t.field_border), 3);
  ui::aligned_text(painter, rect.min.x + 8, cy, ui::Align::Left, ui::icon_glyph(0xEF7A),
                   ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 16), ui::col32(t.faint));
  const ui::Rect caption = ui::caption_text(painter, rect.max.x - 6, cy, "Ctrl K", t.border, t.faint);
  painter->PushClipRect(rect.min, {caption.min.x - 6, rect.max.y}, true);
  ui::aligned_text(painter, rect.min.x + 30, cy, ui::Align::Left, "Search", ui::kit_font(ui::FontFamily::Proportional, 12),
                   ui::col32(t.faint));
  painter->PopClipRect();
  if (r.hovered) ui::request_cursor(ui::CursorKind::Pointer);
  if (r.clicked) s.scene_search = SceneSearch{};
}

// The right-hand group, placed from the right edge leftwards; where it
// begins. The layout's choice is left out where it would reach `left_limit`;
// the Unsaved label and the error button, which say more, are shortened
// where they would reach `least_limit` (the row's tabs and the play pill),
// and left out only where even their short forms would.
float right_group(EditorState& s, const ScreenRect& strip, float left_limit, float least_limit,
                  ActionQueue& actions) {
  const ui::Theme t = ui::ui_theme();
  const float cy = (strip.y0 + strip.y1) / 2;
  window_buttons(s, strip, actions);
  float x = strip.x1 - 138;
  // Whole points, so that buttons and what anchors to them sit on pixels.
  const auto place = [&](float width, float height, float gap) {
    x = std::floor(x - gap - width);
    ImGui::SetCursorScreenPos({x, cy - height / 2});
  };
  if (s.view == EditorView::Docs) return x;
  if (s.view == EditorView::Workshop) {
    const code::CodeDocument* d = s.code->current_document();
    const bool dirty = d && d->dirty;
    place(std::max(button_width("Save", false), 64.0f), 22, 8);
    ImGui::PushID("workshop-save");
    if (panel_button("Save", int(ui::ButtonKind::Secondary), dirty, "Save (Ctrl+S)"))
      s.code->requests.push_back(code::request::RunCommand{code::WorkshopCommand::Save});
    ImGui::PopID();
    place(26, 26, 8);
    if (ui::text_icon_button({.glyph = ui::icon_glyph(0xF7E4), .tooltip = "Plan", .size = 26,
                              .highlighted = s.plan_panel_shown})
            .clicked)
      s.plan_panel_shown = !s.plan_panel_shown;
    return x;
  }
  const bool full = s.prefs.layout == EditorLayout::Full;
  if (full) {
    struct Dock {
      const char* name;
      char32_t glyph;
      bool* flag;
    };
    bool bottom = s.bottom_dock_open == 1;
    const Dock docks[] = {{"Outliner Dock", 0xF7E5, &s.left_dock_open},
                          {"Inspector Dock", 0xF7E4, &s.right_dock_open},
                          {"Bottom Dock", 0xF7E6, &bottom}};
    for (const Dock& d : docks) {
      place(26, 26, 4);
      if (ui::text_icon_button({.glyph = ui::icon_glyph(d.glyph), .tooltip = d.name, .size = 26, .highlighted = *d.flag})
              .clicked)
        *d.flag = !*d.flag;
    }
    s.bottom_dock_open = bottom ? 1 : 0;
    x -= 4;
  }
  place(button_width("Save", false), 22, 4);
  if (panel_button("Save", int(ui::ButtonKind::Secondary), true, "Save (Ctrl+S)")) actions.push_back(action::SaveScene{});
  x = draw_invite_button(s, strip, std::floor(x - 4));
  const ui::KitFont font = ui::kit_font(ui::FontFamily::Proportional, 12);
  if (s.scene_unsaved()) {
    const float word = ui::text_size("Unsaved", font).x;
    if (x - 4 - word >= least_limit) {
      x -= 4 + word;
      note_spot("Unsaved", to_screen(ui::aligned_text(ImGui::GetWindowDrawList(), x, cy, ui::Align::Left, "Unsaved",
                                                      font, ui::col32(t.muted))));
    } else if (x - 4 - kUnsavedDotRoom >= least_limit) {
      // Too narrow for the word: a dot in its colour, the word on hover.
      x -= 4 + kUnsavedDotRoom;
      const ScreenRect spot{x, cy - kUnsavedDotRoom / 2, x + kUnsavedDotRoom, cy + kUnsavedDotRoom / 2};
      ImGui::GetWindowDrawList()->AddCircleFilled({x + kUnsavedDotRoom / 2, cy}, 3.5f, ui::col32(t.muted));
      if (ImGui::IsMouseHoveringRect({spot.x0, spot.y0}, {spot.x1, spot.y1}))
        ui::tooltip_beside({{spot.x0, spot.y0}, {spot.x1, spot.y1}}, "Unsaved");
      note_spot("Unsaved", spot);
    }
  }
  if (const size_t e = s.error_lines.size(); e > 0) {
    // Short of room, the count alone beside the glyph.
    std::string text = e == 1 ? "1 error" : std::to_string(e) + " errors";
    if (std::floor(x - 4 - button_width(text, true)) < least_limit) text = std::to_string(e);
    if (std::floor(x - 4 - button_width(text, true)) < least_limit) return x;
    place(button_width(text, true), 22, 4);
    if (panel_button(text, int(ui::ButtonKind::Danger), true, "Open Output", 0xF8B6)) {
      s.bottom_dock_open = 1;
      s.bottom_dock_tab = 1;
      s.bottom_dock_requested = true;
      s.errors_seen = e;
    }
  }
  // The layout's two choices.
  const ui::KitFont seg_font = ui::kit_font(ui::FontFamily::FiraMedium, 12);
  const float seg_w = ui::text_size("Simple", seg_font).x + ui::text_size("Full", seg_font).x + 44;
  const float before = x;
  place(seg_w, 26, 4);
  if (x < left_limit) return before;
  int layout = full ? 1 : 0;
  const bool picked = ui::segmented_text(layout, "Simple", "Full");
  note_spot("Simple Full", ScreenRect{x, cy - 13, x + seg_w, cy + 13});
  if (picked) {
    s.prefs.layout = layout == 1 ? EditorLayout::Full : EditorLayout::Simple;
    s.bottom_dock_requested = false;
    s.save_editor_layout();
  }
  return x;
}

// The empty strip is the window's handle. It is tested last, so that a
// widget drawn over it keeps its own press: a strip tested first, letting
// later widgets overlap it, takes a press only where the last frame's
// pointer hovered no other widget, and so misses a press that came with
// the pointer's move to it in one frame.
void title_strip(const ScreenRect& strip, ActionQueue& actions) {
  ImGui::PushID("halvern-titlebar");
  const ImGuiID strip_id = ImGui::GetID("editor");
  ImGui::PopID();
  const ImRect box({strip.x0, strip.y0}, {strip.x1, strip.y1});
  if (!ImGui::ItemAdd(box, strip_id)) return;
  bool hovered = false, held = false;
  const bool pressed = ImGui::ButtonBehavior(box, strip_id, &hovered, &held,
                                             ImGuiButtonFlags_PressedOnClick | ImGuiButtonFlags_MouseButtonLeft);
  if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left))
    queue_window(actions, WindowAction::ToggleMaximize);
  else if (pressed)
    queue_window(actions, WindowAction::Move);
}

struct Tab {
  const char* label;
  const char* hover;
  EditorView view;
};
constexpr Tab kTabs[] = {{"Scene", "Scene (Ctrl+Shift+E)", EditorView::Scene},
                         {"Workshop", "Workshop: Code and Plan (Ctrl+Shift+E)", EditorView::Workshop},
                         {"Docs", "Documentation", EditorView::Docs}};

float tabs_width() {
  float w = 0;
  for (const Tab& tab : kTabs) w += 16 + ui::text_size(tab.label, ui::kit_font(ui::FontFamily::FiraMedium, 13)).x;
  return w;
}

// The game's title and the scene's file name, each cut short with an ellipsis
// where the row has less room than they need, the scene's name first (its
// whole path is in its tooltip). One with less than a few points left goes.
struct RowTexts {
  std::string title, scene;
};

RowTexts row_texts(const EditorState& s, float room) {
  const ui::KitFont title_font = ui::kit_font(ui::FontFamily::FiraSemibold, 13);
  const ui::KitFont scene_font = ui::kit_font(ui::FontFamily::Proportional, 12);
  RowTexts out;
  if (s.project.title) out.title = *s.project.title;
  if (s.project.scene) out.scene = scene_file_label(*s.project.scene);
  const auto width = [](const std::string& text, ui::KitFont font) {
    return text.empty() ? 0.0f : ui::text_size(text, font).x + 8;
  };
  const auto fit = [](std::string& text, ui::KitFont font, float w) {
    if (text.empty()) return;
    text = w < 24 ? std::string() : ui::elide_text(text, font, w - 8);
  };
  fit(out.scene, scene_font, room - width(out.title, title_font));
  fit(out.title, title_font, room - width(out.scene, scene_font));
  return out;
}

// The row, left to right. The right-hand group is placed first, from the
// right edge, so that the texts on the left know the room they have.
void title_row(EditorState& s, const ScreenRect& strip, ActionQueue& actions) {
  const ui::Theme t = ui::ui_theme();
  const float cy = (strip.y0 + strip.y1) / 2;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const bool scene_view = s.view == EditorView::Scene;
  const ui::KitFont title_font = ui::kit_font(ui::FontFamily::FiraSemibold, 13);
  const ui::KitFont scene_font = ui::kit_font(ui::FontFamily::Proportional, 12);
  float x = strip.x0 + 8;
  const float texts_x = x + 28 + 8;
  const float fixed_end = texts_x + 4 + tabs_width() + 8;
  // Where the row would end with both texts whole: the layout's choice gives
  // way before them.
  float whole = fixed_end;
  if (s.project.title) whole += ui::text_size(*s.project.title, title_font).x + 8;
  if (s.project.scene) whole += ui::text_size(scene_file_label(*s.project.scene), scene_font).x + 8;
  const float pill_room = scene_view ? kPillRoom : 0;
  const float group_start = right_group(s, strip, whole + pill_room, fixed_end + pill_room, actions);
  const RowTexts texts = row_texts(s, group_start - pill_room - fixed_end);

  brand_mark(painter, {{x, cy - 6}, {x + 28, cy + 6}});
  x = texts_x;
  if (!texts.title.empty())
    x = ui::aligned_text(painter, x, cy, ui::Align::Left, texts.title, title_font, ui::col32(t.text)).max.x + 8;
  if (!texts.scene.empty()) {
    const ui::Rect r = ui::aligned_text(painter, x, cy, ui::Align::Left, texts.scene, scene_font, ui::col32(t.faint));
    if (ImGui::IsMouseHoveringRect(r.min, r.max)) ui::tooltip_beside(r, *s.project.scene);
    x = r.max.x + 8;
  }
  x += 4;
  ImGui::SetCursorScreenPos({x, cy - 15});
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  for (const Tab& tab : kTabs) {
    const ui::Response r = ui::view_tab(tab.label, s.view == tab.view, {});
    note_spot(tab.label);
    ui::show_tooltip(r, tab.hover);
    if (r.clicked) s.view = tab.view;
    ImGui::SameLine();
  }
  ImGui::PopStyleVar();
  x = ImGui::GetCursorScreenPos().x + 8;
  if (!scene_view) return;
  // The pill stands where the group leaves it, and the search box takes what
  // room is left before it.
  const float cx = pill_centre(strip, x, group_start);
  const float free = search_box_room(cx, x);
  if (free >= kSearchBoxLeast) search_box(s, x + 12, cy, std::min(free, kSearchBoxMost));
  play_pill(s, cx, cy, actions);
}

}  // namespace

void draw_title_bar(EditorState& s, const ScreenRect& strip, ActionQueue& actions) {
  s.invite_button_rect.reset();
  forget_collab_control_places();
  ImGui::ItemSize(ImRect({strip.x0, strip.y0}, {strip.x1, strip.y1}));
  title_row(s, strip, actions);
  title_strip(strip, actions);
}

}  // namespace hv::editor
