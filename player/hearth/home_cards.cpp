/*
 * Draws the Home cards and their rows afresh in each frame, painting into the window's draw list
 * over rects claimed with ui::interact. The discover and activity cards open a HomeCardFrame,
 * stack their rows in it and close it last; the promo paints its own background and places its
 * content by hand. Sizes that depend on wrapped text or a button's width are worked out before the
 * rect is claimed. Clicks go back to the caller as a Response, a bool or the `opened` reference.
 */
#include "player/hearth/home_cards.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "player/hearth/glow.h"
#include "player/hearth/hearth_images.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/shelf_header.h"
#include "player/hearth/themed_button.h"
#include "player/hearth/thumbnail.h"
#include "ui/widgets/rich_text.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

using F = ui::FontFamily;

ui::KitFont card_text_font(F family, float size) { return ui::kit_font(family, size); }

// A rounded tile with one outlined glyph centred in it.
void icon_tile(ImDrawList* painter, const ImVec2& min, float side, float radius, Rgba fill, char32_t glyph,
               float glyph_size, Rgba ink) {
  painter->AddRectFilled(min, {min.x + side, min.y + side}, paint_colour(fill), radius);
  ui::aligned_text(painter, min.x + side / 2, min.y + side / 2, ui::Align::Centre, ui::icon_glyph(glyph),
                   card_text_font(F::MaterialIconsOutlined, glyph_size), paint_colour(ink));
}

// Shared by the discover heading, which claims exactly 48 by 48 for it, and the promo, whose text
// offsets of 56 and 60 count on that side.
void glyph_tile_pair(ImDrawList* painter, const LauncherPalette& p, const ImVec2& min) {
  icon_tile(painter, min, 48, 16, p.control_fill, 0xEA3C, 22, p.accent_soft);
}

}  // namespace

FrameLook home_card_look(bool dark) {
  FrameLook look = card_look(dark);
  look.shadow = dark ? Rgba{0, 0, 0, 70} : Rgba{9, 5, 2, 26};
  return look;
}

HomeCardFrame::HomeCardFrame(bool dark) : frame_({16, 16, 16, 16}, home_card_look(dark)) {}

ui::Response feature_row(bool dark, char32_t glyph, std::string_view title, std::string_view subtitle) {
  const LauncherPalette& p = launcher_palette(dark);
  // The title and the subtitle wrap where the row is narrow, and the row
  // grows for them: both stay whole.
  const float width = ImGui::GetContentRegionAvail().x, room = std::max(width - 60 - 6, 1.0f);
  const ui::RichLayout head =
      ui::layout_plain_text(title, {.family = F::FiraSemibold, .size = 14, .colour = p.ink}, room);
  const ui::RichLayout note =
      ui::layout_plain_text(subtitle, {.family = F::FiraMedium, .size = 12, .colour = p.ink_dim}, room);
  // Text heights of 17 and 15 give 34, or 54 with the padding, so the row stays at 58. A title
  // wrapped to 34 gives 51, and the row becomes 71.
  const float texts = head.size.y + 2 + note.size.y;
  const ui::Response r =
      ui::interact(ui::position_id("hearth-feature"), {width, std::max(58.0f, texts + 20)}, {.click = true});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const float left = r.rect.min.x, cy = r.rect.centre().y;
  painter->AddRectFilled(r.rect.min, r.rect.max, paint_colour(p.well_fill), 8);
  painter->AddRect(r.rect.min, r.rect.max, paint_colour(p.outline), 8, 0, 1);
  icon_tile(painter, {left + 12, cy - 20}, 40, 14, p.control_fill, glyph, 18, p.ink);
  const float top = cy - texts / 2;
  ui::paint_rich_text(painter, head, {left + 60, top});
  ui::paint_rich_text(painter, note, {left + 60, top + head.size.y + 2});
  accessible_label(title, r.rect);
  return r;
}

void empty_discover_heading(bool dark) {
  const LauncherPalette& p = launcher_palette(dark);
  const ui::Response tile = ui::interact(ui::position_id("hearth-discover-tile"), {48, 48}, {});
  glyph_tile_pair(ImGui::GetWindowDrawList(), p, tile.rect.min);
  ImGui::SameLine();
  ImGui::BeginGroup();
  text_line("Built with Halvern Engine", 11.5f, 2, p.ink_dim);
  text_line("Make your own", 18, 2, p.ink);
  ImGui::EndGroup();
}

// The two buttons in a row, or one under the other where the row is too
// narrow for both.
void empty_discover_buttons(bool dark, bool& opened) {
  const ButtonSpec open{.icon = ui::icon_glyph(0xE89E), .label = "Open Halvern Engine", .height = 40};
  const ButtonSpec guide{.label = "Creator guide", .height = 40, .variant = ButtonVariant::Quiet};
  // Decided before the first button is drawn, while the free width is still the whole row's:
  // buttons of 190 and 110 with a spacing of 8 need 308.
  const bool in_row =
      button_width(open) + ImGui::GetStyle().ItemSpacing.x + button_width(guide) <= ImGui::GetContentRegionAvail().x;
  // Set but never cleared here, so the caller must start it at false.
  if (themed_button(dark, open).clicked) opened = true;
  if (in_row)
    ImGui::SameLine();
  else
    add_space(6);
  (void)themed_button(dark, guide);
}

bool empty_discover_card(bool dark) {
  const LauncherPalette& p = launcher_palette(dark);
  bool opened = false;
  // Opened before the first row and closed after the last; `opened` holds the click until the
  // frame is closed.
  HomeCardFrame frame(dark);
  empty_discover_heading(dark);
  add_space(8);
  text_line("No worlds are published on Halvern Rire yet. Build one in Halvern Engine and publish it here.", 13, 0,
            p.ink_muted);
  add_space(8);
  (void)feature_row(dark, 0xE40A, "Start from a template", "Obby, racer, hangout or arena");
  add_space(6);
  (void)feature_row(dark, 0xE037, "Publish in one click", "Straight to Halvern Rire from the editor");
  add_space(6);
  (void)feature_row(dark, 0xEA21, "Test with friends", "Invite your party into a private build");
  add_space(10);
  empty_discover_buttons(dark, opened);
  frame.close();
  return opened;
}

void activity_row(bool dark, const ActivityEntry& entry) {
  const LauncherPalette& p = launcher_palette(dark);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, ImGui::GetStyle().ItemSpacing.y});
  ImGui::BeginGroup();
  const ui::Response head = ui::interact(ui::position_id("hearth-activity-head"), {40, 40}, {});
  std::string key = "hd/";
  key.append(entry.avatar);
  round_image(ImGui::GetWindowDrawList(), key, head.rect);
  ImGui::SameLine();
  const float avail = ImGui::GetContentRegionAvail().x;
  // Kept before the column opens, since the texts move the cursor and the thumbnail is placed from
  // this edge.
  const float right = ImGui::GetCursorScreenPos().x + avail;
  {
    // 66 is the 54-point thumbnail and the 12 before it: with 300 free the text gets 234 and the
    // thumbnail starts at 246. Without a world the text takes it all.
    Column column(entry.world ? avail - 66 : avail);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 2});
    text_line(entry.text, 13.5f, 0, p.ink);
    text_line(entry.detail, 12, 1, p.ink_dim);
    ImGui::PopStyleVar();
  }
  if (entry.world) {
    // At the row's right end, whatever the text's width.
    ImGui::SameLine(0, 0);
    ImGui::SetCursorScreenPos({right - 54, ImGui::GetCursorScreenPos().y});
    const ui::Response thumb = ui::interact(ui::position_id("hearth-activity-thumb"), {54, 40}, {});
    std::string thumb_key = "thumb/";
    thumb_key.append(*entry.world);
    thumbnail_image(ImGui::GetWindowDrawList(), thumb_key, thumb.rect, 6, {255, 255, 255, 255});
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
}

void activity_panel(bool dark, std::string_view title, std::span<const ActivityEntry, 5> entries, bool show_requests,
                    bool show_notify) {
  const LauncherPalette& p = launcher_palette(dark);
  HomeCardFrame frame(dark);
  shelf_header(dark, title, "", "See all");
  add_space(6);
  for (const ActivityEntry& e : entries) activity_row(dark, e);
  if (show_notify) {
    add_space(8);
    (void)feature_row(dark, 0xE7F5, "Tell me when friends come online",
                      "Only for Brindle and Kestrel (most played with)");
  }
  if (show_requests) {
    add_space(8);
    // Review at the right end, or under the texts where it would lie over
    // them.
    constexpr std::string_view kTitle = "2 friend requests";
    const float width = ImGui::GetContentRegionAvail().x;
    const float bw = layout_semibold("Review", 12.5f) + 22;
    // A title of 110 and a button of 64 need 56 + 110 + 8 + 64 + 10 = 248. In a narrower card the
    // row is 92 high instead of 56, and the button goes into the added 36.
    const bool beside = 56 + layout_semibold(kTitle, 13) + 8 + bw + 10 <= width;
    const ui::Response row = ui::interact(ui::position_id("hearth-requests"), {width, beside ? 56.0f : 92.0f}, {});
    ImDrawList* painter = ImGui::GetWindowDrawList();
    // `cy` is the middle of the first 56 points, not of the whole rect, so the head and texts stay
    // put when the row is the taller one.
    const float left = row.rect.min.x, cy = row.rect.min.y + 28, right = row.rect.max.x;
    painter->AddRectFilled(row.rect.min, row.rect.max, paint_colour(p.accent_wash), 8);
    round_image(painter, "hd/pip", {{left + 10, cy - 18}, {left + 46, cy + 18}});
    ui::aligned_text(painter, left + 56, cy - 8, ui::Align::Left, kTitle, card_text_font(F::FiraSemibold, 13),
                     paint_colour(p.ink));
    ui::aligned_text(painter, left + 56, cy + 10, ui::Align::Left, "Pip and 1 other", card_text_font(F::FiraMedium, 12),
                     paint_colour(p.ink_dim));
    // The button is laid over the rect already claimed, so the cursor has to be put back for
    // whatever follows the row.
    const ImVec2 resume = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(beside ? ImVec2{right - bw, cy - 14} : ImVec2{left + 56, row.rect.max.y - 36});
    (void)themed_button(dark, {.label = "Review", .height = 28});
    ImGui::SetCursorScreenPos(resume);
    // After the button, so the label's region never comes before it.
    accessible_label("2 friend requests", row.rect);
  }
  frame.close();
}

std::string promo_title(int count) {
  return count != 0 ? "Make world #" + std::to_string(count + 1) : std::string("Make your own");
}

bool make_world_promo(bool dark, float width, float height, int count) {
  const LauncherPalette& p = launcher_palette(dark);
  const ui::Response card = ui::interact(ui::position_id("hearth-promo"), {width, height}, {});
  // The claim above has already moved the cursor past the card. The content is placed by hand
  // inside it, so this position is restored at the end to keep the caller's layout unaffected.
  const ImVec2 resume = ImGui::GetCursorScreenPos();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ui::Rect& r = card.rect;
  painter->AddRectFilled(r.min, r.max, paint_colour(p.card_fill), 8);
  painter->AddRect(r.min, r.max, paint_colour(p.hairline), 8, 0, 1.5f);
  // The glow is anchored at the card's top right corner, so it is clipped to keep it from painting
  // outside the card.
  painter->PushClipRect(r.min, r.max, true);
  draw_glow(painter, r.max.x, r.min.y, 0.7f * width, 0.6f * height, dark ? Rgba{5, 27, 36, 36} : Rgba{2, 19, 26, 28});
  painter->PopClipRect();
  const std::string title = promo_title(count);
  bool clicked = false;

  const float x = r.min.x + 16, y = r.min.y + 16;
  glyph_tile_pair(painter, p, {x, y});
  // A low card has the texts beside the tile, where under it they would
  // pass its bottom.
  const bool beside = height < 130;
  // Under the tile the texts start 16 + 56 = 72 below the top, which in a card of 120 would leave
  // only 32 above the bottom margin; beside it they start at 20.
  ImGui::SetCursorScreenPos(beside ? ImVec2{x + 60, y + 4} : ImVec2{x, y + 56});
  {
    Column column(std::max(width - 32 - (beside ? 60.0f : 0.0f), 0.0f));
    // ImGui's own clip applies to hit testing as well as drawing, unlike the draw list's clip used
    // for the glow.
    ImGui::PushClipRect({x, y}, {r.max.x - 16, r.max.y - 16}, true);
    text_line(title, 18, 2, p.ink);
    // Room for the paragraph and a real button starts at 180. A cell of 144, which featured_layout
    // gives for a height of 300, shows a plain line instead and relies on the whole card's click.
    if (height >= 180) {
      text_line(count != 0 ? "Every world here was made by players in Halvern Engine. Start from a template and "
                             "publish in one click."
                           : "Start from a template in Halvern Engine and publish in one click.",
                13.5f, 0, p.ink_muted);
      add_space(8);
      if (themed_button(dark, {.icon = ui::icon_glyph(0xE89E), .label = "Open Halvern Engine", .height = 32}).clicked)
        clicked = true;
    } else {
      text_line("Open Halvern Engine", 12, 0, p.ink_muted);
    }
    ImGui::PopClipRect();
  }
  // The whole card senses clicks; it comes after its button so the button
  // keeps the pointer where it is.
  char id[48];
  // The size, cut to whole points, makes the id: 248.7 by 144 gives "hearth-promo-248x144". Two
  // promos of equal size therefore need different ImGui id scopes. Two ints of up to 11 characters
  // make at most 37 bytes with the terminator, so the buffer holds them.
  std::snprintf(id, sizeof id, "hearth-promo-%dx%d", static_cast<int>(width), static_cast<int>(height));
  if (ui::interact_at(ImGui::GetID(id), r, {.click = true}).clicked) clicked = true;
  accessible_label(title, r);
  ImGui::SetCursorScreenPos(resume);
  return clicked;
}

}  // namespace hv::player
