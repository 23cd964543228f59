/*
 * Draws a world's card: its art, chips, heads, texts and one button. world_card measures the
 * button's label, asks world_card_layout for the positions, and paints from back to front on the
 * window's draw list, making small corrections to the chip row where space is short. The layout
 * and chip functions touch no ImGui state, so they can be called without drawing. The response
 * returned is that of the button, not of the whole card.
 */
#include "player/hearth/home/world_card.h"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "player/hearth/hearth_images.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/thumbnail.h"
#include "player/hearth/world_catalogue.h"
#include "ui/widgets/frame_pieces.h"
#include "ui/widgets/rich_text.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

using F = ui::FontFamily;

ui::KitFont world_font(F family, float size) { return ui::kit_font(family, size); }
unsigned int world_col(Rgba c) { return paint_colour(c); }

constexpr Rgba kLineInk{219, 219, 219, 219};
constexpr Rgba kSoftInk{224, 224, 224, 224};
constexpr Rgba kChipFill{13, 9, 8, 168};

// The live counts the sample cards show instead of the catalogue's.
std::optional<std::string_view> live_count(std::string_view world) {
  if (world == "river") return "48";
  if (world == "glass") return "26";
  if (world == "skyreach") return "312";
  // A world outside this list has no live count, and players_chip then shows no chip for it unless
  // it is new this week.
  return std::nullopt;
}

bool new_this_week(std::string_view world) { return world == "meadow" || world == "hollow"; }

}  // namespace

std::optional<PlayersChip> players_chip(const WorldCardSpec& spec) {
  // The order of these tests decides the chip. A dimmed card has none; without live counts the
  // catalogue's number is used, even for a new world; only then does the new label win over a live
  // count.
  if (spec.dimmed) return std::nullopt;
  if (!spec.live_counts) return PlayersChip{std::string(world_info(spec.world).players) + " playing"};
  if (new_this_week(spec.world)) return PlayersChip{"New this week", true};
  if (const auto n = live_count(spec.world)) return PlayersChip{std::string(*n) + " playing"};
  return std::nullopt;
}

// An estimate from the number of bytes, not a measurement: "48 playing" has 10, so 64 + 28 = 92.
// The layout and the painting both use it, so the chips stay in step with each other.
float players_chip_width(std::string_view text) { return 6.4f * static_cast<float>(text.size()) + 28; }

// Heads are 36 wide but only 28 apart, so each overlaps the one before it by 8: they start at 16,
// 44 and 72 from the card's edge.
float head_left(float card_left, int i) { return card_left + 16 + 28.0f * static_cast<float>(i); }

WorldCardLayout world_card_layout(const WorldCardSpec& spec, const ui::Rect& rect, float button_width) {
  const WorldInfo& world = world_info(spec.world);
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y, h = rect.height();
  WorldCardLayout l;
  l.radius = spec.compact ? 6 : 8;
  l.chips_top = y0 + (spec.compact ? 56 : 14);
  l.staff_pick_left = x0 + 132;
  if (spec.featured) {
    // On a featured card the pick follows the players chip instead of
    // covering it.
    l.staff_pick_left = x0 + 14;
    // With "48 playing" the pick starts at 14 + 92 + 8 = 114 from the card's left edge, and after
    // a new-this-week chip at 118. With no chip it takes the chip's own place at 14.
    if (const auto chip = players_chip(spec))
      l.staff_pick_left = x0 + 14 + (chip->new_this_week ? 96 : players_chip_width(chip->text)) + 8;
  }
  l.has_lines = !spec.subtitle.empty() || spec.show_creator;
  l.has_paragraph = spec.featured && !spec.description.empty();
  // This is the title's vertical middle, measured up from the bottom edge. The line of text under
  // the title and the description each raise it, and the heads and description are then placed
  // from it.
  l.title_y = l.has_paragraph ? (l.has_lines ? y1 - 96 : y1 - 78) : (l.has_lines ? y1 - 62 : y1 - 48);
  // The heads stand just above the title on every card: at y1 − 78 they
  // would cover the title of a card without a paragraph.
  l.heads_top = l.title_y - 44;
  if (l.has_paragraph) {
    // The paragraph starts 52 above the title but never above 45% of the card's height, and is
    // dropped unless more than 20 remains. For a featured card 300 high with a subtitle, the title
    // is at 204 and the paragraph runs from 152 to 190. At a height of 200 the title is at 104,
    // top and bottom meet at 90, and there is no paragraph.
    const float top = std::max(l.title_y - 52, y0 + 0.45f * h);
    if ((l.title_y - 14) - top > 20) l.description = ui::Rect{{x0 + 16, top}, {x1 - 16, l.title_y - 14}};
  }
  l.button = {{x1 - 16 - button_width, y1 - 48}, {x1 - 16, y1 - 16}};
  // The button's state hangs on its label: these two exact texts disable it, so rewording them at
  // a caller would enable it again.
  l.button_enabled = !spec.dimmed && spec.button != "Offline" && spec.button != "Needs connection";
  const bool play_icon = spec.featured && !spec.dimmed;
  // A mature world keeps the glass button even when featured, and has an icon in both cases. Other
  // worlds have an icon only on a featured card that is not dimmed.
  if (world.mature) {
    l.button_variant = ButtonVariant::Glass;
    l.button_icon = play_icon ? 0xE037 : 0xE8F4;
  } else {
    l.button_variant = play_icon ? ButtonVariant::Bright : ButtonVariant::Glass;
    l.button_icon = play_icon ? 0xE037 : 0;
  }
  return l;
}

ui::Response world_card(bool dark, const WorldCardSpec& spec) {
  const WorldInfo& world = world_info(spec.world);
  const ui::Response card =
      ui::interact(ui::position_id("hearth-world-card"), {spec.width, std::max(spec.height, 1.0f)}, {});
  const ui::Rect& rect = card.rect;
  const float button_width = layout_semibold(spec.button, 13) + (spec.dimmed ? 36.0f : 28.0f);
  const WorldCardLayout l = world_card_layout(spec, rect, button_width);
  const float x0 = rect.min.x, y0 = rect.min.y, x1 = rect.max.x, y1 = rect.max.y, h = rect.height();
  const float r = l.radius, s = l.chips_top;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  // Keeps all that follows, long titles included, within the card. The matching pop comes after
  // the button is painted.
  painter->PushClipRect(rect.min, rect.max, true);

  const Rgba tint = spec.dimmed ? Rgba{150, 140, 130, 255} : world.mature ? Rgba{70, 60, 55, 255} : kWhite;
  // The order matters: art first, then a shade from 42% of the height down to carry the texts,
  // then a veil over the whole of a mature card. Everything painted later stays at full strength.
  thumbnail_image(painter, world.art, rect, r, tint);
  painter->AddRectFilled({x0, y0 + 0.42f * h}, {x1, y1}, world_col({11, 7, 6, 184}), r);
  if (world.mature) painter->AddRectFilled(rect.min, rect.max, world_col({5, 4, 4, 115}), r);

  // The chips at the left end and the age chip at the right end of one
  // row. Where they would touch, the age chip stands under them when the
  // card has room there; else a count chip shows only its count.
  std::optional<PlayersChip> chip = players_chip(spec);
  // A card too low for its chips above the title shows none of them.
  const bool chips_shown = s + 24 + 4 <= l.title_y - spec.title_size / 2;
  // Clearing the chip here also empties it for the width checks below. The staff pick and age chip
  // test chips_shown themselves.
  if (!chips_shown) chip.reset();
  const auto chip_width = [](const PlayersChip& c) {
    // The text tells the shortened form from the full one, so "New" here has to match the text set
    // further down.
    return c.new_this_week ? (c.text == "New" ? 44.0f : 96.0f) : players_chip_width(c.text);
  };
  // Captures by reference, so calling it again after the chip's text has been cut gives the new
  // right end.
  const auto chips_right = [&] {
    float right = x0;
    if (chip) right = x0 + 14 + chip_width(*chip);
    if (spec.featured || spec.staff_pick) right = std::max(right, l.staff_pick_left + 88);
    return right;
  };
  const float below_chips = s + 30 + 22 + 6;
  // The lowest point a second chip row may reach: above the 18+ notice on a mature card, above the
  // title when there are no heads, and otherwise the heads' top.
  const float free_until = world.mature ? rect.centre().y - 48 : spec.heads.empty() ? l.title_y - 16 : l.heads_top;
  float rating_top = s;
  // The age chip starts 78 from the right edge and wants 8 free before it. On a card 180 wide, "48
  // playing" ends at 14 + 92 = 106, and 114 passes 102, so the two collide. With no room below,
  // the text is cut to "48", which ends at 54.8 and lets both share the row.
  if (chips_right() + 8 > x1 - 78) {
    if (below_chips <= free_until) {
      rating_top = s + 30;
    } else if (chip && !spec.featured && !spec.staff_pick) {
      chip->text = chip->new_this_week ? "New" : chip->text.substr(0, chip->text.find(' '));
      // If even the short text collides, the age chip goes to the second row although the space
      // there is tight.
      if (chips_right() + 8 > x1 - 78) rating_top = s + 30;
    } else {
      rating_top = s + 30;
    }
  }
  if (chip) {
    if (chip->new_this_week) {
      const float w = chip_width(*chip);
      painter->AddRectFilled({x0 + 14, s}, {x0 + 14 + w, s + 22}, world_col({185, 166, 223, 235}), 6);
      ui::aligned_text(painter, x0 + 14 + w / 2, s + 11, ui::Align::Centre, chip->text, world_font(F::FiraSemibold, 11),
                       world_col({36, 23, 63, 255}));
    } else {
      painter->AddRectFilled({x0 + 14, s}, {x0 + 14 + players_chip_width(chip->text), s + 24}, world_col(kChipFill), 6);
      painter->AddCircleFilled({x0 + 26, s + 12}, 3.5f, world_col({122, 211, 138, 255}), 16);
      ui::aligned_text(painter, x0 + 36, s + 12, ui::Align::Left, chip->text, world_font(F::FiraSemibold, 12), world_col(kWhite));
    }
  }
  if (chips_shown && (spec.featured || spec.staff_pick)) {
    const float left = l.staff_pick_left;
    const Rgba ink{90, 50, 16, 255};
    painter->AddRectFilled({left, s}, {left + 88, s + 22}, world_col({240, 232, 222, 240}), 6);
    ui::aligned_text(painter, left + 12, s + 11, ui::Align::Centre, ui::icon_glyph(0xF09A),
                     world_font(F::MaterialIconsOutlined, 12), world_col(ink));
    ui::aligned_text(painter, left + 44, s + 11, ui::Align::Centre, "Staff pick", world_font(F::FiraSemibold, 11), world_col(ink));
  }
  if (chips_shown) {
    painter->AddRectFilled({x1 - 78, rating_top}, {x1 - 14, rating_top + 22},
                           world_col(world.rating == 3 ? Rgba{179, 55, 44, 235} : kChipFill), 6);
    ui::aligned_text(painter, x1 - 46, rating_top + 11, ui::Align::Centre, rating_label(world.rating),
                     world_font(F::FiraSemibold, 11), world_col(kWhite));
  }

  if (world.mature) {
    const ImVec2 c = rect.centre();
    ui::aligned_text(painter, c.x, c.y - 40, ui::Align::Centre, "18+ · Mature", world_font(F::FiraSemibold, 13), world_col(kWhite));
    // The notes wrap in a narrow card, each row centred.
    const ui::KitFont f = world_font(F::FiraMedium, 12);
    const ui::RichLayout notes = ui::layout_plain_text(world.notes, {.family = F::FiraMedium, .size = 12, .colour = kSoftInk},
                                                       std::max(rect.width() - 24, 1.0f));
    // Each row is cut from the notes as one piece, from its first segment's start to its last
    // one's end, so it can be centred as a whole. Empty rows are skipped because front() and
    // back() need at least one segment.
    for (const ui::RichRow& row : notes.rows) {
      if (row.segments.empty()) continue;
      const std::string_view piece = std::string_view(world.notes).substr(
          row.segments.front().begin, row.segments.back().end - row.segments.front().begin);
      ui::aligned_text(painter, c.x, c.y - 18 + row.top, ui::Align::Centre, piece, f, world_col(kSoftInk));
    }
    accessible_label("18+ · Mature", {{x0 + 12, c.y - 40}, {x1 - 12, c.y + 40}});
  }

  const int n = static_cast<int>(spec.heads.size());
  for (int i = 0; i < n; ++i) {
    const float left = head_left(x0, i);
    const ui::Rect slot{{left, l.heads_top}, {left + 36, l.heads_top + 36}};
    // The disc has a radius of 20 behind a slot of 36, so it shows as a dark rim that separates
    // overlapping heads.
    painter->AddCircleFilled(slot.centre(), 20, world_col({17, 12, 10, 217}), 32);
    round_image(painter, "hd/" + spec.heads[i], slot.expanded(-2));
  }
  if (spec.more) {
    // Takes the place after the last head, or the first place when there are none.
    const float left = head_left(x0, n);
    painter->AddRectFilled({left, l.heads_top}, {left + 36, l.heads_top + 36}, world_col({46, 46, 46, 46}), 6);
    ui::aligned_text(painter, left + 18, l.heads_top + 18, ui::Align::Centre, *spec.more, world_font(F::FiraSemibold, 12),
                     world_col(kWhite));
  }

  if (l.description) {
    const ui::KitFont f = world_font(F::Proportional, 14.5f);
    // AddText wraps at the paragraph's width but knows no height limit, so this rectangle cuts off
    // the rows that do not fit above the title.
    const ImVec4 clip{l.description->min.x, l.description->min.y, l.description->max.x, l.description->max.y};
    painter->AddText(f.font, f.size, l.description->min, world_col(kSoftInk), spec.description.data(),
                     spec.description.data() + spec.description.size(), rect.width() - 32, &clip);
  }

  const float t = l.title_y;
  ui::aligned_text(painter, x0 + 16, t, ui::Align::Left, world.title, world_font(F::FiraSemibold, spec.title_size),
                   world_col(kWhite));
  accessible_label(world.title, {{x0 + 10, t - 12}, {x0 + 150, t + 12}});
  // A card asking for both lines shows its subtitle, ending short of the
  // button beside it.
  const std::string line = !spec.subtitle.empty() ? spec.subtitle
                           : spec.show_creator    ? "by " + std::string(world.studio)
                                                  : std::string();
  if (!line.empty()) {
    const ui::KitFont f = world_font(F::FiraMedium, 13);
    // On a card 300 wide with a button of 100, the button starts at 184, which leaves 184 - 8 - 16
    // = 160 for the line before it is shortened.
    ui::aligned_text(painter, x0 + 16, t + 20, ui::Align::Left, ui::elide_text(line, f, l.button.min.x - 8 - (x0 + 16)),
                     f, world_col(kLineInk));
  }

  ButtonSpec button{.width = l.button.width(),
                    .label = spec.button,
                    .height = 32,
                    .enabled = l.button_enabled,
                    .variant = l.button_variant};
  if (l.button_icon) button.icon = ui::icon_glyph(l.button_icon);
  // The left edge is part of the id so that the same world can appear in several cards of a row. A
  // change of label or of position makes it a different button to ImGui.
  const std::string id = "hearth-world-button/" + spec.world + "/" + spec.button + "/" +
                         std::to_string(static_cast<int>(x0));
  // Asked before painting, because the button's look depends on whether it is hovered. The
  // highlight also requires it to be enabled.
  const ui::Response pressed =
      ui::interact_at(ImGui::GetID(id.c_str()), l.button, {.click = l.button_enabled, .enabled = l.button_enabled});
  paint_button(painter, l.button, dark, button, pressed.hovered && pressed.enabled);
  painter->PopClipRect();
  return pressed;
}

}  // namespace hv::player
