/*
 * Draws the launcher's top bar and the two popups that hang from it. top_bar draws the logo and
 * the window buttons first, since the buttons' left edge is what top_bar_places measures back from
 * to place the rest. Signed out, it stops after these and the drag strip. Signed in, it adds the
 * name, the buttons, the count and the search field, then the drag strip, and finally the popups
 * as separate windows. The open state of the notifications and the query live in TopBarState and
 * carry over between frames.
 */
#include "player/pages/top_bar.h"

#include <SDL2/SDL_scancode.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "platform/text/white_space.h"
#include "player/hearth/glyph_badge.h"
#include "player/hearth/hearth_images.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/themed_button.h"
#include "player/hearth/window_chrome.h"
#include "player/hearth/window_drag_strip.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

struct BarInk {
  Rgba fill, line, primary, accent, secondary, hover, field, field_border, field_focus, glyph, popup;
};

// Filled by position in the order of BarInk's fields; the two themes must list all eleven in the
// same order.
BarInk bar_ink(bool dark) {
  if (dark)
    return {{13, 21, 33, 255},   {15, 18, 20, 20},    {238, 245, 252, 255}, {98, 213, 255, 255},
            {186, 202, 219, 255}, {37, 54, 79, 255},   {9, 16, 25, 255},     {80, 94, 107, 107},
            {34, 194, 255, 255},  {138, 155, 176, 255}, {17, 27, 41, 255}};
  return {{244, 247, 250, 255}, {1, 4, 8, 26},       {15, 28, 43, 255},    {10, 111, 158, 255},
          {61, 76, 94, 255},    {214, 224, 235, 255}, {255, 255, 255, 255}, {5, 20, 40, 128},
          {8, 120, 173, 255},   {86, 102, 122, 255},  {255, 255, 255, 255}};
}


// A floating area in front of the pages, framed as the bar's popups are.
template <class Body>
void popup_area(const char* id, ImVec2 at, float width, const BarInk& ink, Body&& body) {
  // Position, size, colours and style variables must be set before Begin, which reads them for the
  // new window. They are popped right after it, so the body is drawn with the caller's style. A
  // height of 0 lets ImGui fit the window to its content.
  ImGui::SetNextWindowPos(at);
  ImGui::SetNextWindowSize({width, 0});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, paint_colour(ink.popup));
  ImGui::PushStyleColor(ImGuiCol_Border, paint_colour(ink.line));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {12, 12});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  // NoFocusOnAppearing matters for the results popup: it appears while the user types, and taking
  // the focus would interrupt the search field.
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  // Repeated every frame, so a page window that was clicked or opened since cannot cover the
  // popup.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  body();
  ImGui::End();
}

// The text is registered as a layout item before it is drawn, which makes the popup's automatic
// height count it.
void popup_line(std::string_view text, ui::KitFont f, Rgba colour) {
  const ui::Response r = ui::interact(ui::position_id("bar-popup-line"), ui::text_size(text, f), {});
  ui::aligned_text(ImGui::GetWindowDrawList(), r.rect.min.x, r.rect.centre().y, ui::Align::Left, text, f,
                   paint_colour(colour));
}

void search_field(bool dark, TopBarState& state, const TopBarPlaces& at, float cy) {
  const BarInk ink = bar_ink(dark);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const float s = at.search_left, w = at.search_width;
  const ImVec2 min{s, cy - 18}, max{s + w, cy + 18};
  // The scope and label must equal those given to frameless_text_edit below, or the focus frame
  // never shows. The state is read before the field runs in this frame.
  const bool focused = ImGui::GetActiveID() == frameless_edit_id("bar-search", "##search");
  painter->AddRectFilled(min, max, paint_colour(ink.field), 6);
  if (focused)
    painter->AddRect({min.x + 0.5f, min.y + 0.5f}, {max.x - 0.5f, max.y - 0.5f}, paint_colour(ink.field_focus), 6, 0, 2);
  else
    painter->AddRect(min, max, paint_colour(ink.field_border), 6, 0, 1);
  ui::aligned_text(painter, s + 20, cy, ui::Align::Centre, ui::icon_glyph(0xEF7A),
                   ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 16), paint_colour(ink.glyph));
  ImGui::SetCursorScreenPos({s + 36, cy - 14});
  // Ctrl+K takes the keyboard to the field, from any other field too.
  if (ImGui::GetIO().KeyCtrl && ImGui::IsKeyPressed(SDL_SCANCODE_K, false)) ImGui::SetKeyboardFocusHere();
  frameless_text_edit(state.search_query, {.scope = "bar-search",
                                           .label = "##search",
                                           .hint = "Search",
                                           .ink = ink.primary,
                                           .hint_ink = ink.glyph,
                                           .width = at.text_right - (s + 36),
                                           .height = 28});
  if (at.shortcut_shown)
    ui::aligned_text(painter, s + w - 12, cy, ui::Align::Right, "Ctrl K", ui::kit_font(ui::FontFamily::Monospace, 12),
                     paint_colour(ink.glyph));
}

}  // namespace

// Works from right to left: the fixed pieces are placed back from the window buttons, and the
// search field gets what remains. With left 0, chrome_left 700 and a count 8 wide, the You button
// is at 652, the bell at 608 and the Prisms at 552 to 600. The search field then runs from 256
// with a width of 280, and its text ends at 472.
TopBarPlaces top_bar_places(float left, float chrome_left, float count_width) {
  TopBarPlaces at;
  const float c = chrome_left;
  at.you_left = c - 48;
  at.bell_left = c - 92;
  at.prisms_right = at.bell_left - 8;
  at.prisms_left = at.prisms_right - (count_width + 40);
  at.search_left = left + 256;
  // The 16 is the gap kept before the Prisms. A narrow window makes the difference negative; the
  // clamp turns that into 0, which also leaves search_shown false.
  at.search_width = std::clamp(at.prisms_left - 16 - at.search_left, 0.0f, 520.0f);
  at.search_shown = at.search_width >= 80;
  at.shortcut_shown = at.search_width > 180;
  // The 56 keeps typed text clear of the "Ctrl K" hint. At the smallest shown width, 80, there is
  // no hint and 36 remains for text after the icon.
  at.text_right = at.search_left + at.search_width - 8 - (at.shortcut_shown ? 56.0f : 0.0f);
  return at;
}

// Only the ends are trimmed: "  red car " gives Results for "red car". The trimmed view points
// into `query`, so its text is copied into the returned string.
std::optional<std::string> results_heading(std::string_view query) {
  const std::string_view trimmed = trim_white_space(query);
  if (trimmed.empty()) return std::nullopt;
  return "Results for \"" + std::string(trimmed) + "\"";
}

void top_bar(bool signed_in, bool dark, TopBarState& state, const ui::Rect& bar) {
  const BarInk ink = bar_ink(dark);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const float left = bar.min.x, cy = bar.centre().y;
  if (!signed_in) {
    logo_mark(painter, dark, left + 20, cy);
    (void)window_chrome_buttons(dark, bar);
    // Placed after the window buttons so that they keep their clicks.
    window_drag_strip(bar);
    return;
  }
  painter->AddRectFilled(bar.min, bar.max, paint_colour(ink.fill));
  painter->AddLine({bar.min.x, bar.max.y - 1}, {bar.max.x, bar.max.y - 1}, paint_colour(ink.line), 1);
  const float mark_right = logo_mark(painter, dark, left + 20, cy);
  const float chrome_left = window_chrome_buttons(dark, bar);
  const TopBarPlaces at = top_bar_places(left, chrome_left, layout_semibold("0", 14));
  // The name where it fits before the Prisms; a narrow window shows the mark alone.
  const float halvern_w = layout_semibold("Halvern ", 22);
  if (mark_right + 8 + halvern_w + layout_semibold("Rire", 22) + 8 <= at.prisms_left) {
    const ui::KitFont name_font = ui::kit_font(ui::FontFamily::FiraSemibold, 22);
    ui::aligned_text(painter, mark_right + 8, cy, ui::Align::Left, "Halvern ", name_font, paint_colour(ink.primary));
    ui::aligned_text(painter, mark_right + 8 + halvern_w, cy, ui::Align::Left, "Rire", name_font,
                     paint_colour(ink.accent));
  }

  const ui::Rect you{{at.you_left, cy - 16}, {at.you_left + 32, cy + 16}};
  // Hit testing comes before drawing, so the hover disc can be painted under the badge. Its radius
  // of 19 shows 3 beyond the 32 wide button.
  const ui::Response you_r = ui::interact_at(ImGui::GetID("bar-you"), you, {.click = true});
  if (you_r.hovered) {
    ui::request_cursor(ui::CursorKind::Pointer);
    painter->AddCircleFilled(you.centre(), 19, paint_colour(ink.hover), 48);
  }
  round_glyph_badge(painter, dark, you, 18);
  if (you_r.clicked) ui::set_ui_flag(ui::ui_flag_id(kProfilePressedFlag), true);

  const ui::Rect bell{{at.bell_left, cy - 18}, {at.bell_left + 36, cy + 18}};
  const ui::Response bell_r = ui::interact_at(ImGui::GetID("bar-bell"), bell, {.click = true});
  if (bell_r.hovered) {
    ui::request_cursor(ui::CursorKind::Pointer);
    painter->AddRectFilled(bell.min, bell.max, paint_colour(ink.hover), 6);
  }
  ui::aligned_text(painter, bell.centre().x, cy, ui::Align::Centre, ui::icon_glyph(0xE7F5),
                   ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 18), paint_colour(ink.secondary));
  // Toggled before the popup is considered further down, so a click opens or closes it within the
  // same frame.
  if (bell_r.clicked) state.notifications_open = !state.notifications_open;

  const float p = at.prisms_left;
  // A diamond centred at p + 16, its corners listed clockwise from the top, as ImGui's
  // anti-aliased convex fill expects.
  const ImVec2 diamond[4] = {{p + 16, cy - 7}, {p + 21.04f, cy}, {p + 16, cy + 7}, {p + 10.96f, cy}};
  painter->AddConvexPolyFilled(diamond, 4, paint_colour(ink.accent));
  ui::aligned_text(painter, p + 32, cy, ui::Align::Left, "0", ui::kit_font(ui::FontFamily::FiraMedium, 14),
                   paint_colour(ink.secondary));

  if (at.search_shown) search_field(dark, state, at, cy);

  // Last, so that everything laid over the bar keeps the pointer.
  window_drag_strip(bar);

  // The popup's right edge lines up with the bell's, and it opens 8 below the button.
  if (state.notifications_open)
    popup_area("##bar-notifications", {bell.max.x - 320, bell.max.y + 8}, 320, ink, [&] {
      popup_line("Notifications", ui::kit_font(ui::FontFamily::FiraSemibold, 15), ink.primary);
      ImGui::Dummy({0, 8 - ImGui::GetStyle().ItemSpacing.y});
      popup_line("You're all caught up.", ui::kit_font(ui::FontFamily::Proportional, 13), ink.secondary);
    });
  // The results hang from the search field, so they go when it does. The query stays in `state`,
  // and its popup returns once the window is wide enough again.
  if (!at.search_shown) return;
  // At least 280 wide even under a narrower field, so the message keeps room. It starts 6 below
  // the field, whose lower edge is at cy + 18.
  if (const auto heading = results_heading(state.search_query))
    popup_area("##bar-results", {at.search_left, cy + 18 + 6}, std::max(at.search_width, 280.0f), ink, [&] {
      popup_line(*heading, ui::kit_font(ui::FontFamily::FiraSemibold, 14), ink.primary);
      ImGui::Dummy({0, 6 - ImGui::GetStyle().ItemSpacing.y});
      popup_line("No results. Check the spelling or try fewer words.", ui::kit_font(ui::FontFamily::Proportional, 13),
                 ink.secondary);
    });
}

}  // namespace hv::player
