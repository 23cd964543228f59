/*
 * Draws the sign-in screen in immediate mode, laying everything out again each frame. sign_in_gate
 * paints the background, updates the age message, asks gate_layout for the geometry and hands over
 * to wide_gate or narrow_gate, which both draw the form through sign_in_card. The card's height
 * depends on content that is known only after drawing, so sign_in_card stores the measured height
 * under the "gate card content" key and the next frame's layout starts from it. The caller learns
 * from the return value whether that height has settled.
 */
#include "player/pages/sign_in_gate.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "player/hearth/hearth_images.h"
#include "player/hearth/launcher_palette.h"
#include "player/pages/me/account_form.h"
#include "player/pages/me/account_rules.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

struct GateInk {
  Rgba background, card, border, heading, feature, muted;
};

// The values fill GateInk by position, so a field added or moved there needs the same change in
// both rows. The border colours have a low alpha (20 and 26) and let the surface under them show
// through.
GateInk gate_ink(bool dark) {
  if (dark)
    return {{9, 16, 25, 255}, {17, 27, 41, 255}, {15, 18, 20, 20}, {238, 245, 252, 255}, {186, 202, 219, 255}, {138, 155, 176, 255}};
  return {{244, 247, 250, 255}, {255, 255, 255, 255}, {1, 4, 8, 26}, {15, 28, 43, 255}, {61, 76, 94, 255}, {86, 102, 122, 255}};
}

ui::KitFont semibold(float size) { return ui::kit_font(ui::FontFamily::FiraSemibold, size); }
ui::KitFont plain(float size) { return ui::kit_font(ui::FontFamily::Proportional, size); }

// One line of text as an item of the layout, its left edge at the cursor.
void line(std::string_view text, ui::KitFont font, Rgba colour) {
  const ImVec2 size = ui::text_size(text, font);
  const ui::Response r = ui::interact(ui::position_id("gate-line"), size, {});
  ui::aligned_text(ImGui::GetWindowDrawList(), r.rect.min.x, r.rect.centre().y, ui::Align::Left, text, font,
                   paint_colour(colour));
}

// The same, centred in a column `width` wide from x.
void centred_line(std::string_view text, ui::KitFont font, Rgba colour, float x, float width) {
  // The x is set for each line because ImGui returns the cursor to the window's left edge after
  // every item. Text wider than the column starts at x instead of hanging out to the left.
  ImGui::SetCursorScreenPos({x + std::max((width - ui::text_size(text, font).x) / 2, 0.0f), ImGui::GetCursorScreenPos().y});
  line(text, font, colour);
}

// Callers set the vertical ItemSpacing to 0 first; otherwise ImGui would add its own spacing to
// the gap asked for.
void space(float points) { ImGui::Dummy({0, points}); }

const char* heading(const AccountFlow& flow) { return flow.sign_up_mode ? "Join Halvern Rire" : "Sign in to play"; }

// Reserves the logo's box as a layout item first, then draws into the rectangle that item was
// given, so later items start below it.
void lockup_area(bool dark, float width, float height) {
  const ui::Response r = ui::interact(ui::position_id("gate-lockup"), {width, height}, {});
  logo_lockup(dark, r.rect.min.x, r.rect.centre().y, height);
}

void footer_line(bool dark) { line("Help \u00b7 Terms \u00b7 Privacy Policy", plain(12), gate_ink(dark).muted); }

// The card at the cursor: min(available, 424) wide, the form inside it.
void sign_in_card(bool dark, AccountFlow& flow, std::vector<AccountRequest>& requests, bool busy, bool header,
                  float height, float available) {
  const GateInk ink = gate_ink(dark);
  const float width = std::min(available, 424.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(at, {at.x + width, at.y + height}, paint_colour(ink.card), 8);
  painter->AddRect(at, {at.x + width, at.y + height}, paint_colour(ink.border), 8, 0, 1);
  // The form is inset by 32 on each side: a 424 wide card leaves 360 for it. The floor of 240
  // takes over on cards narrower than 304.
  const float content_w = std::max(width - 64, 240.0f);
  const float content_h = std::max(height - 64, 80.0f);
  ImGui::SetCursorScreenPos({at.x + 32, at.y + 32});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  // Pushed before the child begins and popped after it ends, so that the form and the measurement
  // below use the same spacing.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, flow.sign_up_mode ? 12.0f : 16.0f});
  // The child neither scrolls nor shows a scrollbar, so a form taller than the card is cut off
  // until the next frame's layout has grown the card.
  ImGui::BeginChild("gate-card", {content_w, content_h}, false,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  account_form(dark, flow, requests, {.busy = busy, .header = header, .width = content_w});
  // The content is measured with room for the one error line a step shows,
  // whether it shows now or not: the card keeps its height and place when
  // an error comes or goes.
  const float error_room = form_shows_error_line(flow) ? 0 : ImGui::GetFrameHeight() + ImGui::GetStyle().ItemSpacing.y;
  // The cursor stands one ItemSpacing below the last item, and that gap is taken off to get the
  // content's own height. This must be read before EndChild, while the cursor is still the
  // child's.
  const float used = ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + error_room;
  ImGui::EndChild();
  ui::set_kit_memory<float>(ui::ui_flag_id("gate card content"), used);
  ImGui::PopStyleVar(2);
  // Goes back to the corner and claims the whole card as one item, so that what follows in
  // narrow_gate starts below the card's frame and not below the form.
  ImGui::SetCursorScreenPos(at);
  ImGui::Dummy({width, height});
}

void wide_gate(bool dark, AccountFlow& flow, std::vector<AccountRequest>& requests, bool busy, const ui::Rect& gate,
               const GateLayout& g) {
  const GateInk ink = gate_ink(dark);
  const float left = gate.min.x + g.margin;
  ImGui::SetCursorScreenPos({left, g.card_y});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  // NoInputs keeps the welcome column out of mouse handling; it holds text and icons only.
  ImGui::BeginChild("gate-welcome", {g.welcome_width, g.card_height}, false,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                        ImGuiWindowFlags_NoInputs);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, 0});
  lockup_area(dark, 220, 36);
  space(28);
  line(heading(flow), semibold(48), ink.heading);
  space(12);
  line("Ages 13 and up.", plain(15), ink.muted);
  space(32);
  struct Feature {
    char32_t glyph;
    const char* text;
  };
  for (const Feature& f : {Feature{0xEA21, "Play with friends"}, Feature{0xE80B, "Worlds made by players"},
                           Feature{0xEA3C, "Make your own games"}}) {
    const ui::KitFont icons = ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 18);
    const ImVec2 text = ui::text_size(f.text, plain(15));
    const float h = std::max(text.y, 18.0f);
    // The item spans an 18 wide icon box, a gap of 12 and the text. That is why the icon is
    // centred at 9 and the text starts at 30.
    const ui::Response r = ui::interact(ui::position_id("gate-feature"), {18 + 12 + text.x, h}, {});
    const float cy = r.rect.centre().y;
    ImDrawList* painter = ImGui::GetWindowDrawList();
    ui::aligned_text(painter, r.rect.min.x + 9, cy, ui::Align::Centre, ui::icon_glyph(f.glyph), icons, paint_colour(ink.muted));
    ui::aligned_text(painter, r.rect.min.x + 30, cy, ui::Align::Left, f.text, plain(15), paint_colour(ink.feature));
    space(12);
  }
  ImGui::PopStyleVar();
  ImGui::EndChild();
  ImGui::PopStyleVar();

  ImGui::SetCursorScreenPos({g.card_x, g.card_y});
  // No header here, since the welcome column beside the card already shows the heading.
  sign_in_card(dark, flow, requests, busy, false, g.card_height, 424);

  ImGui::SetCursorScreenPos({left, gate.max.y - 36});
  footer_line(dark);
}

void narrow_gate(bool dark, AccountFlow& flow, std::vector<AccountRequest>& requests, bool busy, const ui::Rect& gate,
                 const GateLayout& g) {
  const GateInk ink = gate_ink(dark);
  const float width = gate.width();
  ImGui::SetCursorScreenPos(gate.min);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::BeginChild("gate-scroll", {width, gate.height()}, false, ImGuiWindowFlags_NoBackground);
  const float column = std::min(width - 32, 424.0f);
  // Taken from the child's cursor and not from `gate`, because the cursor moves with the scroll
  // offset. A gate 400 wide gives a column of 368 that starts 16 in.
  const float x = ImGui::GetCursorScreenPos().x + (width - column) / 2;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 0});
  ImGui::SetCursorScreenPos({x + (column - 180) / 2, ImGui::GetCursorScreenPos().y});
  lockup_area(dark, 180, 28);
  space(16);
  centred_line(heading(flow), semibold(28), ink.heading, x, column);
  centred_line("Ages 13 and up.", plain(15), ink.muted, x, column);
  space(20);
  // The column is never wider than 424, so the added offset is 0 and the card starts at x.
  ImGui::SetCursorScreenPos({x + (column - std::min(column, 424.0f)) / 2, ImGui::GetCursorScreenPos().y});
  // The card's form shows its own title block under the column's heading.
  sign_in_card(dark, flow, requests, busy, true, g.card_height, column);
  space(24);
  // Must be the same text and font as in footer_line, or the footer is drawn off centre.
  const float footer = ui::text_size("Help \u00b7 Terms \u00b7 Privacy Policy", plain(12)).x;
  ImGui::SetCursorScreenPos({x + (column - footer) / 2, ImGui::GetCursorScreenPos().y});
  footer_line(dark);
  ImGui::PopStyleVar();
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

}  // namespace

// For a gate 1280 wide from x 0, the margin is 128, the content 1024, the welcome column 504 and
// the card starts at 728, its right edge on the margin. Beyond 1296 the welcome column stops at
// 520 and the card stays 96 away from it. The wide layout begins at 824, where 760 is left between
// margins of 32.
GateLayout gate_layout(const ui::Rect& gate, bool create_mode, float content) {
  GateLayout g;
  const float w = gate.width();
  g.margin = w >= 1280 ? 128.0f : w >= 1100 ? 64.0f : 32.0f;
  g.content = std::max(w - 2 * g.margin, 0.0f);
  g.wide = g.content >= 760;
  // The 64 is the card's inset above and below the form, the same amount sign_in_card takes off
  // again. With no measurement yet, `content` is 0 and the minimum height applies.
  g.card_height = std::max(create_mode ? 720.0f : 448.0f, content + 64);
  if (!g.wide) return g;
  const float top = gate.min.y + 24;
  // Centres the card, at least 24 below the gate's top and, where there is room, 36 above its
  // bottom for the footer. The inner max keeps the upper bound from falling below `top`, which
  // std::clamp requires: in a gate 500 high from y 0, a 448 card would get 16 as its upper bound,
  // so 24 is used.
  g.card_y = std::clamp(gate.centre().y - g.card_height / 2, top, std::max(gate.max.y - g.card_height - 36, top));
  g.welcome_width = std::clamp(g.content - 520, 240.0f, 520.0f);
  g.card_x = std::min(gate.max.x - g.margin - 424, gate.min.x + g.margin + g.welcome_width + 96);
  return g;
}

// The message shares auth_error with other errors. An under-age birthday in sign-up replaces
// whatever stands there, while clearing touches the field only if it holds exactly kUnderage, so
// other errors survive.
void keep_age_message(AccountFlow& flow, CivilDate today) {
  auto underage = [&] {
    const auto date = parse_birthdate(flow, today);
    return !date && date.error() == BirthdateError::Underage;
  };
  if (flow.sign_up_mode && underage()) flow.auth_error = std::string(kUnderage);
  if (flow.auth_error == kUnderage && !underage()) flow.auth_error.clear();
}

bool sign_in_gate(bool dark, AccountFlow& flow, std::vector<AccountRequest>& requests, bool busy, const ui::Rect& gate) {
  ImGui::GetWindowDrawList()->AddRectFilled(gate.min, gate.max, paint_colour(gate_ink(dark).background));
  keep_age_message(flow, today_date());
  const ImGuiID content_key = ui::ui_flag_id("gate card content");
  const float* used_last = ui::kit_memory<float>(content_key);
  // Copied before drawing, because sign_in_card overwrites the stored value and the comparison at
  // the end needs the old one. On the very first frame it is 0, so the function normally answers
  // false once.
  const float used = used_last ? *used_last : 0;
  const GateLayout g = gate_layout(gate, flow.sign_up_mode, used);
  if (g.wide)
    wide_gate(dark, flow, requests, busy, gate, g);
  else
    narrow_gate(dark, flow, requests, busy, gate, g);
  const float* measured = ui::kit_memory<float>(content_key);
  return measured && std::abs(*measured - used) < 0.5f;
}

}  // namespace hv::player
