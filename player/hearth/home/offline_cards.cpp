/*
 * Draws the Home's cards for a player without a connection, plus the Plaza card with its full and
 * compact forms. The pieces share one pattern: a rectangle is reserved with ui::interact at the
 * ImGui cursor, its background is painted straight to the window's draw list, and text and buttons
 * are laid over it inside a HomeArea or InsetFrame. No state is kept here between frames. A button
 * press travels back to the caller as the returned ui::Response, and the greeting card, which has
 * no button, returns nothing.
 */
#include "player/hearth/home/offline_cards.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "player/hearth/glow.h"
#include "player/hearth/hearth_images.h"
#include "player/hearth/home/home_area.h"
#include "player/hearth/home_cards.h"
#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/person_tile.h"
#include "player/hearth/sample_content.h"
#include "player/hearth/themed_button.h"
#include "player/hearth/thumbnail.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

ui::KitFont offline_font(ui::FontFamily family, float size) { return ui::kit_font(family, size); }

}  // namespace

ui::Response offline_banner(bool dark, bool compact) {
  const LauncherPalette& p = launcher_palette(dark);
  const ui::Response strip =
      ui::interact(ui::position_id("offline-banner"), {ImGui::GetContentRegionAvail().x, compact ? 48.0f : 52.0f}, {});
  const ui::Rect& r = strip.rect;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(r.min, r.max, paint_colour(dark ? Rgba{33, 14, 14, 33} : Rgba{15, 5, 5, 20}), 8);
  const ui::Rect inner{{r.min.x + 12, r.min.y + 6}, {r.max.x - 12, r.max.y - 6}};
  const float cy = inner.centre().y;
  ui::aligned_text(painter, inner.min.x + 16, cy, ui::Align::Centre, ui::icon_glyph(0xE648),
                   offline_font(ui::FontFamily::MaterialIconsOutlined, 16), paint_colour(p.alert));
  // Cuts the long sentence at the inner edge instead of letting it run out of the strip. The clip
  // is popped before the Retry button is placed, so it applies to the text alone.
  painter->PushClipRect(inner.min, inner.max, true);
  if (compact)
    ui::aligned_text(painter, inner.min.x + 36, cy, ui::Align::Left, "You're offline",
                     offline_font(ui::FontFamily::FiraSemibold, 12.5f), paint_colour(p.ink));
  else
    ui::aligned_text(painter, inner.min.x + 36, cy, ui::Align::Left,
                     "You're offline. Friends, parties and worlds need a connection. Reconnecting in 8s.",
                     offline_font(ui::FontFamily::FiraMedium, 13.5f), paint_colour(p.ink));
  painter->PopClipRect();
  const ButtonSpec retry{.icon = ui::icon_glyph(0xE5D5), .label = compact ? "Retry" : "Retry now",
                         .height = compact ? 28.0f : 32.0f};
  const ButtonMetrics m = button_metrics(retry.height);
  // The button is placed by its left edge, so its width has to be worked out before it is drawn:
  // the label at the button's own font size, a fixed 20 and the metrics' padding.
  const float w = layout_semibold(retry.label, m.font_size) + 20 + m.padding;
  HomeArea area("offline-retry", r);
  // Centres the button on the strip: the compact form puts a height of 28 at 10 to 38 of 48, the
  // full form a height of 32 at 10 to 42 of 52.
  ImGui::SetCursorScreenPos({inner.max.x - w, cy - retry.height / 2});
  return themed_button(dark, retry);
}

// The cap takes over from a card height of 440: a card of 400 gives 200, a card of 500 gives 220
// and not 250.
float offline_image_height(float card_height) { return std::min(0.5f * card_height, 220.0f); }

void offline_greeting_card(bool dark, float height) {
  const LauncherPalette& p = launcher_palette(dark);
  const ui::Response card = ui::interact(ui::position_id("offline-greeting"), {ImGui::GetContentRegionAvail().x, height}, {});
  const ui::Rect& r = card.rect;
  hearth_backdrop(r, dark, true);
  {
    // The enclosing braces end this area before the body's area opens, so the two stand one after
    // the other and not one inside the other.
    HomeArea header("offline-header", {{r.min.x + 20, r.min.y + 16}, {r.max.x - 16, r.min.y + 80}});
    text_line("Good evening, " + std::string(sample_first_name()), 26, 2, p.ink);
    text_line("Offline · showing saved info", 14, 1, p.ink_muted);
  }
  HomeArea body("offline-body", {{r.min.x + 24, r.min.y + 96}, {r.max.x - 16, r.max.y - 12}});
  const HomePerson me{.avatar = "me", .name = "You", .status = "Offline", .presence = PresenceKind::Offline,
                      .is_me = true};
  const float image = offline_image_height(height);
  // The height the tile is taken to have, used to centre the box beside it. A card of 400 gives an
  // image of 200 and a tile of 264, so a box counted as 96 high starts (264 - 96) / 2 = 84 below
  // the top.
  const float tile_h = image + 10 + 54;
  // Read before the tile moves the cursor, because the box's offset is counted from the tile's
  // top.
  const float top = ImGui::GetCursorPosY();
  ImGui::BeginGroup();
  person_tile(dark, me, {.width = 180, .figure_height = image});
  ImGui::EndGroup();
  ImGui::SameLine(0, 16);
  // The explanation box, centred on the tile's height.
  const float box_w = std::min(420.0f, ImGui::GetContentRegionAvail().x);
  ImGui::SetCursorPosY(top + std::max(0.0f, (tile_h - 96) / 2));
  // Locals are destroyed in reverse order, so the frame declared after the column ends inside it.
  // Keep this order.
  Column column(box_w);
  InsetFrame box({16, 16, 16, 16}, FrameLook{p.glass_fill, {0, 0, 0, 0}, 8});
  text_line("Can't reach your friends right now", 16, 2, p.ink);
  text_line("They'll pop back onto your stage the moment you reconnect. Nothing is lost.", 13, 0, p.ink_dim);
}

PlazaStage plaza_stage(float size) {
  // A size of 300 gives a stage of 156, tall avatars of about 112 and short ones of about 100.
  const float stage = 0.52f * size;
  return {stage, 0.72f * stage, 0.72f * stage - 12};
}

ui::Response plaza_card(bool dark, float size, bool compact) {
  const LauncherPalette& p = launcher_palette(dark);
  ImDrawList* painter = ImGui::GetWindowDrawList();
  if (compact) {
    const ui::Response strip = ui::interact(ui::position_id("plaza-strip"), {ImGui::GetContentRegionAvail().x, size}, {});
    const ui::Rect& r = strip.rect;
    hearth_backdrop(r, dark, false);
    const float lefts[] = {4, 40, 76};
    const char* keys[] = {"av/tamsin", "av/ash", "av/pip"};
    // The boxes are 48 wide and 36 apart, so each later avatar covers 12 of the one before it. The
    // last ends at 124, which leaves 26 before the text at 150.
    for (int i = 0; i < 3; ++i)
      fit_image_bottom(painter, keys[i], {{r.min.x + lefts[i], r.max.y - 100}, {r.min.x + lefts[i] + 48, r.max.y - 8}},
                       kWhite);
    HomeArea text("plaza-strip-text", {{r.min.x + 150, r.min.y + 12}, {r.max.x - 12, r.max.y - 12}});
    {
      ImGui::BeginGroup();
      text_line("The Plaza", 15, 2, p.ink);
      ImGui::SameLine();
      rating_chip(dark);
      ImGui::EndGroup();
    }
    text_line("Public hangout to meet players · 23 here now", 12, 1, p.ink_dim);
    return themed_button(dark, {.label = "Go to Plaza", .height = 32});
  }
  // The card has no inner margin: the stage runs to its edges.
  ui::Response go;
  InsetFrame frame({0, 0, 0, 0}, home_card_look(dark), 0.0f);
  const PlazaStage g = plaza_stage(size);
  const ui::Response stage = ui::interact(ui::position_id("plaza-stage"), {ImGui::GetContentRegionAvail().x, g.stage}, {});
  const ui::Rect& s = stage.rect;
  hearth_backdrop(s, dark, false);
  // The avatars stand on the stage's bottom edge b and are placed from d, in steps of 48 with a
  // width of 56, so neighbours overlap by 8.
  const float b = s.max.y, d = s.centre().x - 120;
  struct Avatar {
    const char* key;
    float left;
    bool tall;
  };
  for (const Avatar& a : {Avatar{"av/tamsin", 0, true}, Avatar{"av/ash", 48, false}, Avatar{"av/pip", 96, true},
                          Avatar{"av/juno", 144, false}, Avatar{"av/sol", 192, true}})
    fit_image_bottom(painter, a.key, {{d + a.left, b - (a.tall ? g.tall : g.short_)}, {d + a.left + 56, b}}, kWhite);
  const ui::Rect chip{{s.min.x + 14, s.min.y + 14}, {s.min.x + 124, s.min.y + 36}};
  painter->AddRectFilled(chip.min, chip.max, paint_colour(p.glass_fill), 6);
  ui::aligned_text(painter, chip.centre().x, chip.centre().y, ui::Align::Centre, "23 here now",
                   offline_font(ui::FontFamily::FiraSemibold, 12), paint_colour(p.ink));
  accessible_label("23 here now", chip);
  add_space(12);
  {
    InsetFrame text({16, 0, 16, 0});
    text_line("Meet players in the Plaza", 18, 2, p.ink);
    text_line("A public hangout for meeting new players. Moderated by Halvern Rire staff, all ages, voice off by "
              "default.",
              13, 0, p.ink_dim);
    add_space(8);
    // The age chip beside the button, or under it in a narrow card.
    const ButtonSpec go_spec{.icon = ui::icon_glyph(0xEFFD), .label = "Go to the Plaza", .height = 40};
    // Adds up the whole row: button, item spacing, and the chip as its label plus 16. With a
    // button of 150, spacing of 8 and a label of 40, the chip stays beside the button from 214
    // upwards.
    const bool beside = button_width(go_spec) + ImGui::GetStyle().ItemSpacing.x + layout_semibold("All ages", 11) + 16 <=
                        ImGui::GetContentRegionAvail().x;
    ImGui::BeginGroup();
    go = themed_button(dark, go_spec);
    if (beside) {
      ImGui::SameLine();
      // Lowers the chip from the top edge of the 40-high button towards its middle.
      ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 9);
    } else {
      add_space(2);
    }
    rating_chip(dark);
    ImGui::EndGroup();
  }
  add_space(16);
  // The button's response waits in go until here, since the bottom space and the end of the frame
  // have to come after the button.
  frame.close();
  return go;
}

}  // namespace hv::player
