/*
 * Draws the people of the launcher and the buttons beside them, straight into the window's ImGui
 * draw list. Small pure functions first turn a HomePerson into text, a button, a pill or a dimming
 * flag, and the painting functions then only place those results. person_tile reserves its whole
 * area as one item, paints over it with absolute coordinates and puts the layout cursor back at
 * the end. Widths are worked out by separate functions before anything is painted, so the
 * measuring and painting halves of a pair must use the same fonts and offsets.
 */
#include "player/hearth/person_tile.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "player/hearth/glow.h"
#include "player/hearth/hearth_images.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/thumbnail.h"
#include "player/hearth/themed_button.h"
#include "ui/widgets/rich_text.h"
#include "player/hearth/world_catalogue.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

using F = ui::FontFamily;

ui::KitFont tile_font(F family, float size) { return ui::kit_font(family, size); }

// Joins an image folder prefix and a person's key, such as "av/" and "juno" into "av/juno". Tiles
// use "av/", while party slots and chat lines use "hd/".
std::string key_of(std::string_view prefix, std::string_view id) {
  std::string key;
  key.reserve(prefix.size() + id.size());
  key.append(prefix).append(id);
  return key;
}

// The dot and text of the presence at x, centred on cy; returns the width.
float paint_presence(ImDrawList* painter, bool dark, const HomePerson& person, float x, float cy) {
  const LauncherPalette& p = launcher_palette(dark);
  // Playing is tested first, then away or offline, so the soft accent is left for the remaining
  // states, such as online and in party.
  const Rgba dot = person.presence == PresenceKind::Playing ? p.green
                   : is_not_online(person.presence)        ? p.ink_dim
                                                           : p.accent_soft;
  painter->AddCircleFilled({x + 4, cy}, 3.5f, paint_colour(dot), 16);
  const ui::Rect text = ui::aligned_text(painter, x + 14, cy, ui::Align::Left, presence_text(person),
                                         tile_font(F::FiraMedium, 12), paint_colour(p.ink_dim));
  return 14 + text.width();
}

// Must agree with what paint_presence draws, the 14 points before the text and the same font,
// because callers reserve or centre by this width before the painting happens.
float presence_width(const HomePerson& person) {
  return 14 + ui::text_size(presence_text(person), tile_font(F::FiraMedium, 12)).x;
}

// Reserves exactly the line's width first, then paints inside the rectangle that came back. The
// height only moves the line's middle; the font stays at 12.
void presence_item(bool dark, const HomePerson& person, float height) {
  const ui::Response r = ui::interact(ui::position_id("hearth-presence"), {presence_width(person), height}, {});
  paint_presence(ImGui::GetWindowDrawList(), dark, person, r.rect.min.x, r.rect.centre().y);
}

// A text on one line, cut at `right`.
void cut_text(ImDrawList* painter, float x, float cy, float right, std::string_view text, ui::KitFont f,
              unsigned int colour) {
  // Only the right edge is meant to cut. The 40 points above and below the middle leave room for
  // the small fonts used here, and the last argument intersects this band with the clip already in
  // force.
  painter->PushClipRect({x, cy - 40}, {right, cy + 40}, true);
  ui::aligned_text(painter, x, cy, ui::Align::Left, text, f, colour);
  painter->PopClipRect();
}

// The pill is 32 high, from 8 above `top` to 24 below it, so its middle is at top + 8. The steps
// of x here (8, then 28, 18 and 28 for the parts present) have to match pill_text_offset;
// otherwise the text no longer ends 8 points before the right edge that pill_width set.
void paint_pill(ImDrawList* painter, bool dark, const ActivityPill& pill, float cx, float top) {
  const LauncherPalette& p = launcher_palette(dark);
  const float w = pill_width(pill, layout_semibold(pill.text, 12.5f));
  const ImVec2 a{cx - w / 2, top - 8}, b{cx + w / 2, top + 24};
  painter->AddRectFilled(a, b, paint_colour(p.glass_fill), 6);
  painter->AddRect(a, b, paint_colour(p.hairline), 6, 0, 1);
  float x = a.x + 8;
  const float cy = top + 8;
  if (pill.thumbnail) {
    thumbnail_image(painter, *pill.thumbnail, {{x, cy - 12}, {x + 24, cy + 12}}, 6, {255, 255, 255, 255});
    x += 28;
  }
  if (pill.talking) {
    ui::aligned_text(painter, x + 6, cy, ui::Align::Centre, ui::icon_glyph(0xE1B8),
                     tile_font(F::MaterialIconsOutlined, 14), paint_colour(p.accent_soft));
    x += 18;
  }
  if (pill.age_label) {
    ui::aligned_text(painter, x, cy, ui::Align::Left, *pill.age_label, tile_font(F::FiraSemibold, 11),
                     paint_colour(p.alert));
    x += 28;
  }
  ui::aligned_text(painter, x, cy, ui::Align::Left, pill.text, tile_font(F::FiraSemibold, 12.5f), paint_colour(p.ink));
}

}  // namespace

// The one test for away or offline, shared by the dot's colour and the dimming of tiles, so both
// change together.
bool is_not_online(PresenceKind presence) {
  return presence == PresenceKind::Away || presence == PresenceKind::Offline;
}

// The own tile is settled before presence is looked at, so the player gets "Edit" in every state.
// The default branch takes away and offline.
TileAction tile_action(PresenceKind presence, bool own) {
  if (own) return {"Edit", ButtonVariant::Secondary, 0xF19E};
  switch (presence) {
    case PresenceKind::Playing:
      return {"Join", ButtonVariant::Positive, 0};
    case PresenceKind::InParty:
      return {"Chat", ButtonVariant::Secondary, 0xE0C9};
    case PresenceKind::Online:
      return {"Invite", ButtonVariant::Secondary, 0xEA4D};
    default:
      return {"Ping", ButtonVariant::Secondary, 0xE7F5};
  }
}

// The glyph is set only for a nonzero icon, because a set icon adds 20 points to the button's
// natural width. At 28 high, "Join" is its text plus 22 wide, and "Chat" its text plus 42.
ui::Response tile_action_button(bool dark, PresenceKind presence, bool own, float width) {
  const TileAction a = tile_action(presence, own);
  ButtonSpec spec{.label = std::string(a.label), .height = 28, .variant = a.variant};
  if (a.icon) spec.icon = ui::icon_glyph(a.icon);
  if (width > 0) spec.width = width;
  return themed_button(dark, spec);
}

// The own record has no "Playing" text: a player who is playing or away reads "Online". In the
// last case the result views the person's own status text, so that text must outlive the use of
// the result.
std::string_view presence_text(const HomePerson& person) {
  if (person.is_me) {
    if (person.presence == PresenceKind::InParty) return "Host";
    return person.presence == PresenceKind::Offline ? "Offline" : "Online";
  }
  switch (person.presence) {
    case PresenceKind::Playing:
      return "Playing";
    case PresenceKind::InParty:
      return "In party";
    case PresenceKind::Online:
      return "Online";
    default:
      return person.status;
  }
}

// At least 8 high, which leaves room for the dot, 7 points across. "Ag" stands for a full line, so
// the height doesn't depend on the letters of the actual text.
void presence_line(bool dark, const HomePerson& person) {
  presence_item(dark, person, std::max(8.0f, ui::text_size("Ag", tile_font(F::FiraMedium, 12)).y));
}

void presence_row(bool dark, const HomePerson& person) { presence_item(dark, person, ImGui::GetFrameHeight()); }

// The layout's flag is tested first and so dims even the own tile; without it the own tile stays
// bright when offline.
bool tile_dimmed(const HomePerson& person, const PersonTileLayout& layout) {
  if (layout.dimmed) return true;
  if (person.is_me) return false;
  return is_not_online(person.presence);
}

// A known world wins over talking: someone who plays a world and talks gets the world's pill
// without the talking glyph. Playing with no world falls through to the talking test, and with
// neither there is no pill.
std::optional<ActivityPill> activity_pill(const HomePerson& person) {
  if (person.presence != PresenceKind::Playing || !person.world) {
    if (!person.talking) return std::nullopt;
    return ActivityPill{.text = "Talking", .talking = true};
  }
  // The pill holds views, not copies, so the title and the thumbnail key have to outlive it. A
  // mature world sets the age label and leaves the thumbnail empty.
  const WorldInfo& w = world_info(*person.world);
  ActivityPill pill{.text = w.title};
  if (w.mature)
    pill.age_label = rating_label(w.rating);
  else
    pill.thumbnail = w.thumb;
  return pill;
}

// With a thumbnail only, the text starts at 8 + 28 = 36; a text 60 wide then makes pill_width 36 +
// 60 + 8 = 104.
float pill_text_offset(const ActivityPill& pill) {
  return 8 + (pill.thumbnail ? 28.0f : 0.0f) + (pill.talking ? 18.0f : 0.0f) + (pill.age_label ? 28.0f : 0.0f);
}

float pill_width(const ActivityPill& pill, float text_width) { return pill_text_offset(pill) + text_width + 8; }

// The 28 is the footer's inset of 14 on both sides, and the 78 is the gap of 8 plus 70 for the
// button. A tile 180 wide gives 74; one of 140 would give 34 and is raised to 40.
float compact_column_width(float tile_width) { return std::max(tile_width - 28 - 78, 40.0f); }

// The paint order matters: glow, ring, figure, pill, then footer, each over the ones before. The
// returned response is the button's; the tile's own item serves only for its rectangle.
ui::Response person_tile(bool dark, const HomePerson& person, const PersonTileLayout& layout) {
  const LauncherPalette& p = launcher_palette(dark);
  const float fh = layout.tall ? 88.0f : 54.0f;
  const ui::Response tile =
      ui::interact(ui::position_id("hearth-tile"), {layout.width, layout.figure_height + 10 + fh}, {});
  // Where the caller's next item belongs, taken right after the tile's item and before the name,
  // presence and button move the cursor around inside it.
  const ImVec2 resume = ImGui::GetCursorScreenPos();
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const float left = tile.rect.min.x, top = tile.rect.min.y, right = tile.rect.max.x;
  const float cx = tile.rect.centre().x, fig = top + layout.figure_height;
  const bool dimmed = tile_dimmed(person, layout);

  draw_glow(painter, cx, fig - 2, 0.28f * layout.width, 7, {0, 0, 0, 80});
  // The ring is a flat ellipse at the figure's feet, 0.32 of the width to each side and 10 points
  // up and down. For a tile 150 wide, point 0 lies 48 right of the middle. The closing flag joins
  // point 31 to point 0, and the footer is painted over the part below fig + 10.
  if (!dimmed && person.presence == PresenceKind::InParty) {
    ImVec2 ring[32];
    for (int k = 0; k < 32; ++k) {
      const double t = k * 2 * std::numbers::pi / 32;
      ring[k] = {cx + static_cast<float>(std::cos(t)) * 0.32f * layout.width,
                 fig + 2 + static_cast<float>(std::sin(t)) * 10};
    }
    painter->AddPolyline(ring, 32, paint_colour(p.accent_soft), ImDrawFlags_Closed, 2);
  }
  fit_image_bottom(painter, key_of("av/", person.avatar), {{left, top}, {right, fig}},
                   dimmed ? Rgba{106, 100, 94, 150} : Rgba{255, 255, 255, 255});
  if (const auto pill = activity_pill(person)) paint_pill(painter, dark, *pill, cx, top);

  // The footer panel and what it holds.
  const ImVec2 a{left, fig + 10}, b{right, fig + 10 + fh};
  // A dimmed footer takes a fixed fill for the dark or light theme in place of the palette's
  // glass.
  const Rgba fill = !dimmed ? p.glass_fill : dark ? Rgba{4, 8, 11, 179} : Rgba{154, 154, 154, 179};
  painter->AddRectFilled(a, b, paint_colour(fill), 8);
  if (person.is_me)
    painter->AddRect(a, b, paint_colour(p.accent_outline), 8, 0, 1.5f);
  else
    painter->AddRect(a, b, paint_colour(p.hairline), 8, 0, 1);

  // Clamped at 0 for tiles under 28 wide; tile_action_button then reads 0 as "natural width".
  const float inner_left = left + 14, inner_right = right - 14, inner_w = std::max(inner_right - inner_left, 0.0f);
  const float mid = (a.y + b.y) * 0.5f;
  const float row_h = ImGui::GetFrameHeight();
  ui::Response button;
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 4});
  if (layout.tall) {
    const ui::KitFont name_font = tile_font(F::FiraSemibold, 13);
    const float name_h = ui::text_size("Ag", name_font).y;
    // The stacked height of name, presence row and button with their gaps, so y0 centres the whole
    // block in the footer. The cursor positions below repeat these terms, so a changed gap has to
    // change in both places.
    const float column_h = name_h + 4 + row_h + 4 + 2 + 28;
    const float y0 = mid - column_h / 2;
    ui::aligned_text(painter, cx, y0 + name_h / 2, ui::Align::Centre, person.name, name_font, paint_colour(p.ink));
    const float pw = presence_width(person);
    ImGui::SetCursorScreenPos({cx - pw / 2, y0 + name_h + 4});
    presence_row(dark, person);
    ImGui::SetCursorScreenPos({inner_left, y0 + name_h + 4 + row_h + 4 + 2});
    button = tile_action_button(dark, person.presence, person.is_me, inner_w);
  } else {
    const float column = compact_column_width(layout.width);
    const ui::KitFont name_font = tile_font(F::FiraSemibold, 14);
    const float name_h = ui::text_size("Ag", name_font).y;
    const float column_h = name_h + 4 + row_h;
    const float y0 = mid - column_h / 2;
    cut_text(painter, inner_left, y0 + name_h / 2, inner_left + column, person.name, name_font, paint_colour(p.ink));
    // The presence line is cut where the name is, short of the button.
    ImGui::SetCursorScreenPos({inner_left, y0 + name_h + 4});
    // ImGui's own clip, not just the painter's, because presence_row adds an item as well as
    // drawing. It ends where the name's cut does, 8 points before the button.
    ImGui::PushClipRect({inner_left, y0}, {inner_left + column, b.y}, true);
    presence_row(dark, person);
    ImGui::PopClipRect();
    // The button is 28 high, so mid - 14 centres it on the footer.
    ImGui::SetCursorScreenPos({inner_left + column + 8, mid - 14});
    button = tile_action_button(dark, person.presence, person.is_me, 0);
  }
  ImGui::PopStyleVar();
  // The tile stays one item of the caller's layout.
  ImGui::SetCursorScreenPos(resume);
  return button;
}

void party_slot(bool dark, const HomePerson* member, std::string_view name, std::string_view second_line,
                bool speaking, float side) {
  const LauncherPalette& p = launcher_palette(dark);
  // The group makes the box and its labels one item, so a caller can put the next slot beside the
  // whole column with SameLine.
  ImGui::BeginGroup();
  const ui::Response box = ui::interact(ui::position_id("hearth-slot"), {side, side}, {});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const ImVec2 c = box.rect.centre();
  // The radius goes 3 points beyond the box, 36 for a side of 66, so the ring lies outside the
  // area the layout reserved.
  if (speaking) painter->AddCircle(c, side / 2 + 3, paint_colour(p.accent_soft), 48, 3);
  if (!member) {
    painter->AddRect(box.rect.min, box.rect.max, paint_colour(p.hairline), 6, 0, 1.5f);
    ui::aligned_text(painter, c.x, c.y, ui::Align::Centre, ui::icon_glyph(0xE145), tile_font(F::MaterialIconsOutlined, 20),
                     paint_colour(p.ink_dim));
  } else {
    round_image(painter, key_of("hd/", member->avatar), box.rect.expanded(-2));
  }
  // Each label is an item as large as its text, so a long name can make the column wider than the
  // box.
  auto label = [&](std::string_view text, ui::KitFont f, Rgba colour) {
    const ImVec2 size = ui::text_size(text, f);
    const ui::Response r = ui::interact(ui::position_id("hearth-slot-label"), size, {});
    ui::aligned_text(painter, r.rect.min.x, r.rect.centre().y, ui::Align::Left, text, f, paint_colour(colour));
  };
  label(name, tile_font(F::FiraSemibold, 12.5f), p.ink);
  if (!second_line.empty()) label(second_line, tile_font(F::FiraMedium, 11), p.ink_dim);
  ImGui::EndGroup();
}

SlotFit party_slot_fit(float available, int count) {
  // Tries the largest count first and drops one slot at a time. For 300 points and 5 slots, (300 -
  // 32) / 5 gives 53, under 56; with 4, (300 - 24) / 4 gives 69, capped at 66, so the result is 4
  // slots of 66.
  for (int n = count; n > 2; --n) {
    const float side = std::min(66.0f, std::floor((available - 8 * float(n - 1)) / float(n)));
    if (side >= 56) return {n, side};
  }
  // With two slots or fewer the side may go below 56, down to 24: 100 points give (100 - 8) / 2 =
  // 46. A single slot is sized the same way, as if there were two.
  return {std::min(count, 2), std::clamp(std::floor((available - 8) / 2), 24.0f, 66.0f)};
}

float chat_line(ImDrawList* painter, bool dark, std::string_view avatar, std::string_view name, std::string_view text,
                float x, float y, float width) {
  if (painter) round_image(painter, key_of("hd/", avatar), {{x, y}, {x + 24, y + 24}});
  std::string line;
  line.reserve(name.size() + 2 + text.size());
  line.append(name).append("  ").append(text);
  // The 32 is the head's 24 plus a gap of 8, the same offset the text is painted at. The wrap
  // width is kept at 1 or more when `width` is smaller than that.
  const ui::RichLayout text_layout = ui::layout_plain_text(
      line, {.family = F::Proportional, .size = 13, .colour = launcher_palette(dark).ink}, std::max(width - 32, 1.0f));
  // The first row on the head's middle, as a single line stands.
  const float first_row = text_layout.rows.empty() ? 0 : text_layout.rows.front().height;
  const float top = y + 12 - first_row / 2;
  if (painter) ui::paint_rich_text(painter, text_layout, {x + 32, top});
  // The height counts from y, not from the text's top. A first row 16 high starts at y + 4: one
  // row ends at 20 and gives the head's 24, three rows of 16 give 4 + 48 = 52.
  return std::max(24.0f, top - y + text_layout.size.y);
}

// The 36 + 20 repeats what button_width adds to a label with a glyph at height 40, and each 8 is
// the item spacing that play_together_buttons pushes. With "Pick" 28 wide and 400 available, the
// others take 48 + 92 = 140 and the main button gets 260.
float play_together_width(float available, bool show_pick) {
  // The microphone square and its gap, then Pick at its natural width and
  // its gap.
  float others = 40 + 8;
  if (show_pick) others += 36 + 20 + layout_semibold("Pick", 14) + 8;
  return std::max(available - others, 80.0f);
}

void play_together_buttons(bool dark, bool show_pick, bool ready, ui::Response& main) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 8});
  const float available = ImGui::GetContentRegionAvail().x;
  ButtonSpec play{.icon = ui::icon_glyph(0xE037),
                  .label = "Play together",
                  .height = 40,
                  .enabled = ready,
                  .variant = ready ? ButtonVariant::Primary : ButtonVariant::Secondary};
  // The label and its glyph with 8 points each side at the least.
  const float in_row = play_together_width(available, show_pick);
  // 20 for the glyph and 16 for the two sides. With a label 90 wide the limit is 126: at 250
  // points with Pick, 110 is left and the main button stacks; without Pick, 202 is left and it
  // stays in the row.
  const bool stacked = in_row < layout_semibold(play.label, 14) + 20 + 16;
  play.width = stacked ? available : in_row;
  main = themed_button(dark, play);
  if (show_pick) {
    if (!stacked) ImGui::SameLine();
    (void)themed_button(dark, {.icon = ui::icon_glyph(0xE043), .label = "Pick", .height = 40});
  }
  // Skipped only when the main button is stacked and there is no Pick, so the microphone then
  // starts the second row itself. With Pick shown it follows Pick in either arrangement.
  if (!stacked || show_pick) ImGui::SameLine();
  (void)themed_button(dark, {.icon = ui::icon_glyph(0xE31D), .label = "", .accessible_label = "Mic", .height = 40,
                             .enabled = ready});
  ImGui::PopStyleVar();
}

ui::Response play_together_row(bool dark, bool show_pick, bool ready) {
  (void)ui::interact(ui::position_id("hearth-play-row"), {0, 0}, {});
  // Keeps the group at the empty item's position; without it the group would start on the next
  // line.
  ImGui::SameLine(0, 0);
  ImGui::BeginGroup();
  ui::Response main;
  play_together_buttons(dark, show_pick, ready, main);
  ImGui::EndGroup();
  return main;
}

}  // namespace hv::player
