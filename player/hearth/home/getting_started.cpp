/*
 * Lays out the first-step tiles from left to right, with the player's own tile third. The fixed
 * words of each tile are joined with the row's sizes, and tile_pieces then draws faint art, a
 * badge and a panel holding the texts and the button. A tile answers with one response, and the
 * row acts on that of the first tile alone. The pieces are placed by screen position, so each tile
 * is wrapped in a group for SameLine to work between them.
 */
#include "player/hearth/home/getting_started.h"

#include <imgui.h>

#include "player/hearth/hearth_images.h"
#include "player/hearth/home/home_area.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/person_tile.h"
#include "player/hearth/themed_button.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

// About a tenth (26 of 255) in every channel, which leaves the avatar as a faint shape behind the
// badge.
constexpr Rgba kGhost{26, 26, 26, 26};

// The part of a tile that does not depend on the layout; tile_of adds the sizes.
struct TileText {
  const char* avatar;
  const char* title;
  const char* body;
  const char* button;
  char32_t icon;
  bool primary;
};
constexpr TileText kFindFriends{"juno", "Find friends", "Search by name or share your friend code", "Find friends",
                                0xEF7A, true};
constexpr TileText kInvite{"kestrel", "Send an invite link", "They land right here in your hangout", "Copy link", 0xE250,
                           false};
constexpr TileText kMeet{"mara", "Meet players", "The Plaza is a public, moderated hangout", "Go to the Plaza", 0xEFFD,
                         false};
constexpr TileText kMine{"tamsin", "Make it yours", "Pick a look, outfit and colours", "Customize avatar", 0xF19E, false};

// A compact row leaves out the body line, so show_body is the opposite of compact.
GettingStartedTile tile_of(const TileText& t, const GettingStartedRow& row) {
  return {t.avatar, t.title, t.body, t.button, t.icon, row.tile_width, row.art_height, t.primary, !row.compact};
}

}  // namespace

// The 156 under the art is a gap of 8 and a panel of 148. The badge is 52 square with its centre
// 38% down the art: a width of 200 and art of 150 give a height of 306 and a badge from (74, 31)
// to (126, 83).
TileGeometry getting_started_geometry(float width, float art_height) {
  const float cx = width / 2, cy = 0.38f * art_height;
  return {art_height + 156, {{cx - 26, cy - 26}, {cx + 26, cy + 26}}};
}

namespace {

// The tile's pieces, laid out from the cursor.
ui::Response tile_pieces(bool dark, const GettingStartedTile& tile) {
  const LauncherPalette& p = launcher_palette(dark);
  const TileGeometry g = getting_started_geometry(tile.width, tile.art_height);
  // Claims the whole tile in the layout; only its rectangle is used afterwards. The ID comes from
  // the title, so tiles in one row need different titles.
  const ui::Response whole = ui::interact(ui::position_id(tile.title), {tile.width, g.height}, {});
  const ui::Rect& r = whole.rect;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  fit_image_bottom(painter, "av/" + tile.avatar, {r.min, {r.max.x, r.min.y + tile.art_height}}, kGhost);
  const ui::Rect badge{{r.min.x + g.badge.min.x, r.min.y + g.badge.min.y},
                       {r.min.x + g.badge.max.x, r.min.y + g.badge.max.y}};
  painter->AddRectFilled(badge.min, badge.max, paint_colour(p.glass_fill), 6);
  painter->AddRect(badge.min, badge.max, paint_colour(p.hairline), 6, 0, 1);
  ui::aligned_text(painter, badge.centre().x, badge.centre().y, ui::Align::Centre, ui::icon_glyph(tile.icon),
                   ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 22), paint_colour(p.ink));
  const ui::Rect panel{{r.min.x, r.min.y + tile.art_height + 8}, r.max};
  painter->AddRect(panel.min, panel.max, paint_colour(p.hairline), 8, 0, 1.5f);
  // The prefix gives the panel an ID string of its own, as the title alone already names the tile
  // and the inner area.
  const ui::Response hover = ui::interact_at(ImGui::GetID(("panel-" + tile.title).c_str()), panel, {});
  // Declared outside the block so that the response outlives the area, which closes at the brace.
  ui::Response button;
  {
    const ui::Rect inner{{panel.min.x + 12, panel.min.y + 12}, {panel.max.x - 12, panel.max.y - 12}};
    HomeArea area(tile.title, inner);
    text_line(tile.title, 14, 2, p.ink);
    if (tile.show_body && !tile.body.empty()) text_line(tile.body, 12, 1, p.ink_dim);
    add_space(6);
    button = themed_button(dark, {.width = inner.width(),
                                  .icon = ui::icon_glyph(tile.icon),
                                  .label = tile.button,
                                  .height = 32,
                                  .variant = tile.primary ? ButtonVariant::Primary : ButtonVariant::Secondary});
  }
  // A click on the button wins; otherwise the caller learns about the panel, not the button.
  return button.clicked ? button : hover;
}

}  // namespace

ui::Response getting_started_tile(bool dark, const GettingStartedTile& tile) {
  // One item of the row, whatever its pieces do to the cursor.
  ImGui::BeginGroup();
  const ui::Response answer = tile_pieces(dark, tile);
  ImGui::EndGroup();
  return answer;
}

void getting_started_tiles(const GettingStartedRow& row) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {row.gap, ImGui::GetStyle().ItemSpacing.y});
  // The tile has to stay on the left of the &&: with the operands swapped it would not be drawn at
  // all when `requests` is null. As it stands, a null list only drops the click.
  if (getting_started_tile(row.dark, tile_of(kFindFriends, row)).clicked && row.requests)
    row.requests->push_back(home_request::Notify{"Find friends is not connected yet."});
  ImGui::SameLine();
  getting_started_tile(row.dark, tile_of(kInvite, row));
  ImGui::SameLine();
  const HomePerson me{.avatar = "me", .name = "You", .status = "Online", .presence = PresenceKind::Online, .is_me = true};
  // Grouped like the other tiles, so the next SameLine continues beside the whole person tile.
  ImGui::BeginGroup();
  person_tile(row.dark, me, {.width = row.own_width, .figure_height = row.own_image_height, .tall = true});
  ImGui::EndGroup();
  // A compact row ends here with three tiles; the full one has five.
  if (!row.compact) {
    ImGui::SameLine();
    getting_started_tile(row.dark, tile_of(kMeet, row));
    ImGui::SameLine();
    getting_started_tile(row.dark, tile_of(kMine, row));
  }
  ImGui::PopStyleVar();
}

}  // namespace hv::player
