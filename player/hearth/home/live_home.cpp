/*
 * Draws the normal Home from top to bottom inside a frame with the given margins. live_home_page
 * sets the content width, then calls the friends row, the three cards and the worlds row in turn.
 * Each clickable piece appends its request to the caller's vector in the frame of the click and
 * changes nothing itself. Positions are worked out by hand from fixed sizes, so several numbers
 * have to change together.
 */
#include "player/hearth/home/live_home.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/themed_button.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace hr = home_request;

namespace {

ui::KitFont icons(float size) { return ui::kit_font(ui::FontFamily::MaterialIconsOutlined, size); }

// Matches the whole title exactly, so a reworded card silently falls through to the last glyph,
// the one "Find a world" uses.
char32_t card_glyph(std::string_view title) {
  if (title == "Customize your avatar") return 0xF0D3;
  if (title == "Add a friend") return 0xEA4D;
  return 0xE2DB;
}

// Lays out two groups side by side: the round button with its label, then the text with the invite
// link. The second group is aligned to the 56 high button, so its offsets follow from that size.
void friends_row(bool dark, std::vector<HomeRequest>& requests) {
  const LauncherPalette& p = launcher_palette(dark);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {16, ImGui::GetStyle().ItemSpacing.y});
  ImGui::BeginGroup();
  {
    const float column = 72;
    const float left = ImGui::GetCursorPosX();
    // Centres the 56 wide button in the 72 wide column, 8 from its left edge.
    ImGui::SetCursorPosX(left + (column - 56) / 2);
    const ui::Response add = ui::interact(ImGui::GetID("home-add-friend"), {56, 56}, {.click = true});
    if (add.hovered) ui::request_cursor(ui::CursorKind::Pointer);
    ImDrawList* painter = ImGui::GetWindowDrawList();
    const ImVec2 c = add.rect.centre();
    painter->AddCircle(c, 28, paint_colour(dark ? Rgba{80, 94, 107, 107} : Rgba{5, 20, 40, 128}), 48, 1.5f);
    ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, ui::icon_glyph(0xE145), icons(20),
                     paint_colour(p.ink_muted));
    if (add.clicked) requests.push_back(hr::ShowFriends{});
    // The style's vertical spacing is taken off the wanted gap of 8, so that it isn't counted on
    // top: a spacing of 4 leaves 4 to add.
    add_space(8 - ImGui::GetStyle().ItemSpacing.y);
    const float tw = ui::text_size("Add friend", ui::kit_font(ui::FontFamily::Proportional, 12)).x;
    // A label 60 wide starts 6 into the column. One wider than 72 would give a negative offset, so
    // it starts at the column's left edge instead.
    ImGui::SetCursorPosX(left + std::max((column - tw) / 2, 0.0f));
    plain_label("Add friend", p.ink_muted);
    ImGui::SetCursorPosX(left);
    // An item of no height that keeps the group at least 72 wide even when the label is shorter,
    // so the text beside it doesn't move closer.
    ImGui::Dummy({column, 0});
  }
  ImGui::EndGroup();
  ImGui::SameLine();
  ImGui::BeginGroup();
  const float top = ImGui::GetCursorPosY();
  const ui::KitFont plain14 = ui::kit_font(ui::FontFamily::Proportional, 14);
  const float text_h = ui::text_size("No friends yet", plain14).y;
  // Centres the text on the button's height: text 18 high starts (56 - 18) / 2 = 19 below the top.
  ImGui::SetCursorPosY(top + (56 - text_h) / 2);
  ImGui::BeginGroup();
  text_line("No friends yet", 14, 0, p.ink_muted);
  ImGui::EndGroup();
  ImGui::SameLine(0, 16);
  const ui::KitFont medium13 = ui::kit_font(ui::FontFamily::FiraMedium, 13);
  // The extra 20 is the space before the link's text. The 16 size icon is centred 8 from the left,
  // which leaves about 4 between it and the text.
  const float link_w = ui::text_size("Copy invite link", medium13).x + 20;
  // Centres the 32 high link on the 56 high button: (56 - 32) / 2 = 12.
  ImGui::SetCursorPosY(top + 12);
  const ui::Response link = ui::interact(ImGui::GetID("home-copy-invite"), {link_w, 32}, {.click = true});
  if (link.hovered) ui::request_cursor(ui::CursorKind::Pointer);
  const ImU32 ink = paint_colour(link.hovered ? p.ink : p.accent);
  const float cy = (link.rect.min.y + link.rect.max.y) / 2;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  ui::aligned_text(painter, link.rect.min.x + 8, cy, ui::Align::Centre, ui::icon_glyph(0xE250), icons(16), ink);
  ui::aligned_text(painter, link.rect.min.x + 20, cy, ui::Align::Left, "Copy invite link", medium13, ink);
  if (link.clicked) requests.push_back(hr::CopyFriendCode{});
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

// Aligns glyph, text and button on a common height of 32. Changing that height means changing the
// glyph's box, the text offset and the button together.
void worlds_row(bool dark, std::vector<HomeRequest>& requests) {
  const LauncherPalette& p = launcher_palette(dark);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, ImGui::GetStyle().ItemSpacing.y});
  const ui::Response glyph = ui::interact(ImGui::GetID("home-worlds-glyph"), {18, 32}, {});
  const ImVec2 c = glyph.rect.centre();
  ui::aligned_text(ImGui::GetWindowDrawList(), c.x, c.y, ui::Align::Centre, ui::icon_glyph(0xE037), icons(18),
                   paint_colour(p.ink_dim));
  ImGui::SameLine();
  const float top = ImGui::GetCursorPosY();
  // Any one-line text has the same height in this font, so a single letter is enough to measure
  // it.
  ImGui::SetCursorPosY(top + (32 - ui::text_size("N", ui::kit_font(ui::FontFamily::Proportional, 14)).y) / 2);
  ImGui::BeginGroup();
  text_line("Nothing to play yet", 14, 0, p.ink_muted);
  ImGui::EndGroup();
  ImGui::SameLine();
  // The text was pushed down to centre it, so the row's top is set again for the button.
  ImGui::SetCursorPosY(top);
  if (themed_button(dark, {.label = "Browse Discover", .height = 32}).clicked) requests.push_back(hr::ShowDiscover{});
  ImGui::PopStyleVar();
}

}  // namespace

// Three cards and two gaps of 16 fill the row: 1280 gives (1280 - 32) / 3 = 416. Below 392 the
// minimum of 120 applies and the row is wider than the space given.
float get_started_card_width(float available) { return std::max((available - 16 * 2) / 3, 120.0f); }

// The title serves as the text, as part of the widget id and as the key for the glyph. Two cards
// with the same title in one id scope would therefore share an id. The request is copied into the
// vector on a click, so the caller's object need not outlive the call.
void get_started_card(bool dark, std::vector<HomeRequest>& requests, std::string_view title,
                      std::string_view subtitle, const HomeRequest& request, float width) {
  const LauncherPalette& p = launcher_palette(dark);
  const std::string id = "get-started-" + std::string(title);
  const ui::Response r = ui::interact(ImGui::GetID(id.c_str()), {width, 72}, {.click = true});
  if (r.hovered) ui::request_cursor(ui::CursorKind::Pointer);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ui::Rect& b = r.rect;
  painter->AddRectFilled(b.min, b.max, paint_colour(r.hovered ? p.selected_fill : p.card_fill), 8);
  painter->AddRect(b.min, b.max, paint_colour(p.outline), 8, 0, 1);
  const float cy = (b.min.y + b.max.y) / 2;
  ui::aligned_text(painter, b.min.x + 24, cy, ui::Align::Centre, ui::icon_glyph(card_glyph(title)), icons(24),
                   paint_colour(p.accent));
  // Title and subtitle sit 10 above and 10 below the card's middle, both starting 76 from its left
  // edge. Neither is measured against the card's width here.
  ui::aligned_text(painter, b.min.x + 76, cy - 10, ui::Align::Left, title,
                   ui::kit_font(ui::FontFamily::FiraMedium, 14), paint_colour(p.ink));
  ui::aligned_text(painter, b.min.x + 76, cy + 10, ui::Align::Left, subtitle,
                   ui::kit_font(ui::FontFamily::Proportional, 13), paint_colour(p.ink_dim));
  ui::aligned_text(painter, b.max.x - 20, cy, ui::Align::Centre, ui::icon_glyph(0xE5CC), icons(18),
                   paint_colour(p.ink_dim));
  if (r.clicked) requests.push_back(request);
}

// The content stops growing at 1280, so a free width of 1500 still gives cards 416 wide. The
// caller decides on `compact`; the width isn't consulted for it.
void live_home_page(float margin_x, float margin_y, bool dark, std::vector<HomeRequest>& requests, bool compact) {
  const LauncherPalette& p = launcher_palette(dark);
  InsetFrame frame({margin_x, margin_y, margin_x, margin_y});
  const float width = std::min(ImGui::GetContentRegionAvail().x, 1280.0f);
  Column content(width);
  text_line("Home", 40, 2, p.ink);
  add_space(32);
  text_line("Friends", 22, 2, p.ink);
  add_space(16);
  friends_row(dark, requests);
  add_space(32);
  text_line("Get started", 22, 2, p.ink);
  add_space(16);
  struct Card {
    std::string_view title, subtitle;
    HomeRequest request;
  };
  const Card cards[] = {{"Customize your avatar", "Pick colors and a look", hr::ShowMe{}},
                        {"Add a friend", "Search by @handle", hr::ShowFriends{}},
                        {"Find a world", "Browse Discover", hr::ShowDiscover{}}};
  if (compact) {
    for (const Card& c : cards) {
      get_started_card(dark, requests, c.title, c.subtitle, c.request, ImGui::GetContentRegionAvail().x);
      add_space(16);
    }
  } else {
    const float w = get_started_card_width(ImGui::GetContentRegionAvail().x);
    // This spacing of 16 is the gap get_started_card_width subtracts twice; if one changes without
    // the other, the three cards no longer fill the row exactly.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {16, ImGui::GetStyle().ItemSpacing.y});
    bool first = true;
    for (const Card& c : cards) {
      if (!first) ImGui::SameLine();
      first = false;
      get_started_card(dark, requests, c.title, c.subtitle, c.request, w);
    }
    ImGui::PopStyleVar();
  }
  add_space(32);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::GetWindowDrawList()->AddRectFilled(at, {at.x + width, at.y + 1}, paint_colour(p.outline));
  // Painting the line on the draw list doesn't move the cursor, so this item reserves its one unit
  // of height.
  ImGui::Dummy({width, 1});
  add_space(32);
  text_line("Worlds", 22, 2, p.ink);
  add_space(16);
  worlds_row(dark, requests);
}

}  // namespace hv::player
