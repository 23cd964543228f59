/*
 * Draws the card that greets a player who has no friends yet. welcome_card reserves the card,
 * paints a header band from text whose heights it measures, and then hands the rest of the area to
 * getting_started_tiles. The sizes of those tiles come from welcome_tiles, which is plain
 * arithmetic on the area's width. What the tiles request is collected in the caller's vector,
 * which is passed on by address and must outlive the call.
 */
#include "player/hearth/home/welcome_card.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "player/hearth/glow.h"
#include "player/hearth/home/getting_started.h"
#include "player/hearth/home/home_area.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/sample_content.h"
#include "player/hearth/thumbnail.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

constexpr std::string_view kFriendCode = "7F2A-9KQM";

// The icon and label are placed from the left edge and the code from the right, with no check that
// they stay apart. The rectangle has to be wide enough for all three; the caller passes 196.
void friend_code_pill(bool dark, ImDrawList* painter, const ui::Rect& pill) {
  const LauncherPalette& p = launcher_palette(dark);
  painter->AddRectFilled(pill.min, pill.max, paint_colour(p.card_fill), 6);
  painter->AddRect(pill.min, pill.max, paint_colour(p.outline), 6, 0, 1);
  const float cy = pill.centre().y;
  ui::aligned_text(painter, pill.min.x + 16, cy, ui::Align::Centre, ui::icon_glyph(0xEF6B),
                   ui::kit_font(ui::FontFamily::MaterialIconsOutlined, 15), paint_colour(p.ink_muted));
  ui::aligned_text(painter, pill.min.x + 32, cy, ui::Align::Left, "Friend code",
                   ui::kit_font(ui::FontFamily::FiraMedium, 13), paint_colour(p.ink_muted));
  ui::aligned_text(painter, pill.max.x - 12, cy, ui::Align::Right, kFriendCode,
                   ui::kit_font(ui::FontFamily::Monospace, 13), paint_colour(p.ink));
  accessible_label(kFriendCode, pill);
}

}  // namespace

WelcomeTiles welcome_tiles(float area_width, bool compact) {
  WelcomeTiles t;
  t.count = compact ? 3 : 5;
  const float gaps = static_cast<float>(t.count - 1) * 12;
  // Shares what the gaps leave: an area of 900 gives (900 - 48) / 5 = 170.4 per tile. An area of
  // 500 would give 90.4 and is held at 128, and from 988 upwards the tiles stay at 188.
  t.width = std::clamp((area_width - gaps) / static_cast<float>(t.count), 128.0f, 188.0f);
  t.height = compact ? 130.0f : 168.0f;
  // The tiles overflow once the lower limit holds: at 500 they need 48 + 640 = 688. The extra 1
  // keeps rounding from turning on scrolling for a row that fits exactly. The 5 matches the count,
  // since the compact form never reaches this test.
  t.scrolls = compact || gaps + 5 * t.width > area_width + 1;
  t.inner_height = t.height + (compact ? 8.0f : 20.0f);
  return t;
}

void welcome_card(bool dark, std::vector<HomeRequest>& requests, float card_height, bool compact) {
  const LauncherPalette& p = launcher_palette(dark);
  const ui::Response card =
      ui::interact(ui::position_id("welcome-card"), {ImGui::GetContentRegionAvail().x, card_height}, {});
  const ui::Rect& r = card.rect;
  hearth_backdrop(r, dark, false);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  {
    const ui::Rect header{{r.min.x + 20, r.min.y + 14}, {r.max.x - 16, r.min.y + 88}};
    painter->PushClipRect(header.min, header.max, true);
    const std::string title =
        (compact ? "Welcome, " : "Welcome to Halvern Rire, ") + std::string(sample_first_name());
    const ui::KitFont title_font = ui::kit_font(ui::FontFamily::FiraSemibold, compact ? 22.0f : 28.0f);
    const float th = ui::text_size(title, title_font).y;
    ui::aligned_text(painter, header.min.x, header.min.y + th / 2, ui::Align::Left, title, title_font,
                     paint_colour(p.ink));
    const ui::KitFont line_font = ui::kit_font(ui::FontFamily::FiraMedium, 14);
    const float lh = ui::text_size("A", line_font).y;
    // aligned_text is given the vertical middle, hence the half heights. A title of 34 and a line
    // of 17 put the line's middle at 34 + 4 + 8.5 = 46.5 below the band's top.
    const float line_y = header.min.y + th + 4 + lh / 2;
    ui::aligned_text(painter, header.min.x, line_y, ui::Align::Left,
                     "This is your hangout. Friends you add show up here, live.", line_font, paint_colour(p.ink_muted));
    painter->PopClipRect();
    // The pill under the line, whole even where it passes the band.
    if (!compact) {
      const float top = line_y + lh / 2 + 4;
      friend_code_pill(dark, painter, {{header.max.x - 196, top}, {header.max.x, top + 32}});
    }
  }
  const ui::Rect area{{r.min.x + 8, r.min.y + 96}, {r.max.x - 8, r.max.y - 8}};
  const WelcomeTiles t = welcome_tiles(area.width(), compact);
  HomeArea tiles("welcome-tiles", area, t.scrolls, t.height + 156);
  ImGui::BeginGroup();
  getting_started_tiles({.gap = 12,
                         .dark = dark,
                         .tile_width = t.width,
                         .art_height = t.height,
                         .compact = compact,
                         .requests = &requests,
                         .own_width = t.width,
                         .own_image_height = t.height});
  ImGui::EndGroup();
  // Fills the content up to inner_height: a group 120 high in the compact form, where 138 is
  // wanted, gets 18 more. It must directly follow EndGroup, because GetItemRectSize reports the
  // last item. A taller group adds nothing.
  ImGui::Dummy({0, std::max(0.0f, t.inner_height - ImGui::GetItemRectSize().y)});
}

}  // namespace hv::player
