/*
 * Draws the greeting card in layers: backdrop, title and chips, header buttons, then the row of
 * people. hangout_geometry settles the sizes first, from the card's rectangle alone, so it needs
 * no drawing state. The header step also measures its texts, and the button step uses those
 * measures to choose between the title's row and the space below the chips, so the two cannot
 * change places. The one thing that leaves the card is a request pushed when the invite-to-play
 * button is clicked.
 */
#include "player/hearth/home/hangout_card.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "player/hearth/glow.h"
#include "player/hearth/home/home_area.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/person_tile.h"
#include "player/hearth/themed_button.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

// Rounds to the nearest 1/32 of a pixel: 10.02 becomes 321 / 32 = 10.03125.
float to_32nds(float x) { return std::round(x * 32) / 32; }

// Kind 0 is green, 1 and 2 share the soft accent, and any other kind falls back to dim ink.
Rgba chip_dot(const LauncherPalette& p, std::uint8_t kind) {
  if (kind == 0) return p.green;
  if (kind == 1 || kind == 2) return p.accent_soft;
  return p.ink_dim;
}

// These specs serve both for measuring and for drawing, so the space reserved for a button matches
// the button drawn.
const ButtonSpec kInviteLink{.icon = ui::icon_glyph(0xE250), .label = "Invite link", .height = 32};
const ButtonSpec kAddFriends{.icon = ui::icon_glyph(0xEA4D), .label = "Add friends", .height = 32};
// Shows an icon only, so the accessible label carries its name.
const ButtonSpec kAddSquare{.width = 34, .icon = ui::icon_glyph(0xEA4D), .label = "", .accessible_label = "Add friends",
                            .height = 34};
const ButtonSpec kInviteToPlay{.icon = ui::icon_glyph(0xE7F5), .label = "Invite friends to play", .height = 32,
                               .variant = ButtonVariant::Primary};

// How wide the header's buttons of a kind are together.
float header_buttons_width(std::uint8_t kind) {
  switch (kind) {
    case 0: return button_width(kInviteLink) + ImGui::GetStyle().ItemSpacing.x + button_width(kAddFriends);
    // Has to equal the width in kAddSquare, as does the 34 in header_buttons.
    case 1: return 34;
    case 2: return button_width(kInviteToPlay);
    default: return 0;
  }
}

// The header buttons from the right edge `right`, at `y`; true when the
// invite-to-play button was clicked.
bool header_buttons(bool dark, std::uint8_t kind, float right, float y) {
  // `from_right`: how far the button's left edge is from the right edge.
  auto at_right = [&](const ButtonSpec& spec, float from_right) {
    ImGui::SetCursorScreenPos({right - from_right, y});
    return themed_button(dark, spec);
  };
  switch (kind) {
    case 0: {
      const float lw = button_width(kInviteLink);
      at_right(kInviteLink, lw);
      // Stepping back by the joint width leaves one item spacing between the two. With buttons of
      // 100 and 110 and a spacing of 8, "Add friends" runs from 218 to 108 left of the edge and
      // "Invite link" fills the last 100.
      at_right(kAddFriends, header_buttons_width(0));
      return false;
    }
    case 1: at_right(kAddSquare, 34); return false;
    case 2: return at_right(kInviteToPlay, button_width(kInviteToPlay)).clicked;
    default: return false;
  }
}

}  // namespace

// Pure arithmetic on the card's rectangle. A tile width of exactly 130 is not narrow, and a card
// exactly 360 high already has the large title.
HangoutGeometry hangout_geometry(const ui::Rect& card, float image_height, float tile_width, std::size_t count) {
  HangoutGeometry g;
  g.title_size = card.height() >= 360 ? 28.0f : 22.0f;
  g.narrow = tile_width < 130;
  g.text_height = g.narrow ? 88.0f : 54.0f;
  // Anchored to the card's bottom: an image of 200 with 54 of text gives an area 268 high, 14 more
  // than the two together.
  g.tiles = {{card.min.x + 8, card.max.y - image_height - g.text_height - 24}, {card.max.x - 8, card.max.y - 10}};
  // Each tile counts with its gap of 6, the last one too. Three tiles of 150 in a width of 600
  // leave (600 - 468) / 2 = 66. A row too wide for the area gets 0 and starts at the left; a
  // narrow row keeps the default 0.
  if (!g.narrow)
    g.lead = to_32nds(std::max((g.tiles.width() - (tile_width + 6) * static_cast<float>(count)) / 2, 0.0f));
  return g;
}

void hangout_card(bool dark, std::vector<HomeRequest>& requests, std::string_view title,
                  std::span<const StatChip> chips, float card_height, bool muted_backdrop,
                  std::span<const SamplePerson> people, float image_height, float tile_width,
                  std::uint8_t header_kind) {
  const LauncherPalette& p = launcher_palette(dark);
  const ui::Response card =
      ui::interact(ui::position_id("hangout-card"), {ImGui::GetContentRegionAvail().x, card_height}, {});
  const ui::Rect& r = card.rect;
  hearth_backdrop(r, dark, muted_backdrop);
  const HangoutGeometry g = hangout_geometry(r, image_height, tile_width, people.size());
  ImDrawList* painter = ImGui::GetWindowDrawList();
  bool invite = false;
  // Filled in by the header block and read by the button block after it.
  float chips_bottom = r.min.y + 16, texts_right = r.min.x + 20;
  {
    const ui::Rect header{{r.min.x + 20, r.min.y + 16}, {r.max.x - 16, r.min.y + 92}};
    HomeArea area("hangout-header", header);
    const ui::KitFont title_font = ui::kit_font(ui::FontFamily::FiraSemibold, g.title_size);
    const ImVec2 ts = ui::text_size(title, title_font);
    ui::aligned_text(painter, header.min.x, header.min.y + ts.y / 2, ui::Align::Left, title, title_font,
                     paint_colour(p.ink));
    // The chip row under the title.
    const ui::KitFont chip_font = ui::kit_font(ui::FontFamily::FiraMedium, 13.5f);
    // The centre line of the chips, not their top: dots and texts are both centred on it.
    const float chips_y = header.min.y + ts.y + 4 + 10;
    float x = header.min.x;
    for (const StatChip& chip : chips) {
      // An empty chip takes no room, so the next one moves up.
      if (chip.text.empty()) continue;
      painter->AddCircleFilled({x + 4, chips_y}, 4, paint_colour(chip_dot(p, chip.kind)), 16);
      // The dot's width of 8 and a gap of 12 before its text.
      x += 8 + 12;
      const ui::Rect t =
          ui::aligned_text(painter, x, chips_y, ui::Align::Left, chip.text, chip_font, paint_colour(p.ink_muted));
      x = t.max.x + 12;
    }
    // Measured on a fixed letter, so the result is the same with no chips.
    chips_bottom = chips_y + ui::text_size("A", chip_font).y / 2;
    texts_right = std::max(header.min.x + ts.x, x);
  }
  {
    // The buttons at the right end of the title's row, clear of the
    // people's tags under the header; where the texts leave them no room,
    // the rest of the header band, right-aligned and vertically centred,
    // the buttons themselves never cut.
    const float band_top = chips_bottom + 4, band_bottom = r.min.y + 92;
    const float h = header_kind == 1 ? 34.0f : 32.0f;
    // 16 clear of the texts and 16 from the card's edge. In a card from 0 to 600 with texts ending
    // at 300, buttons of 250 fit (566 against 584) and buttons of 280 do not (596).
    const bool beside_title = texts_right + 16 + header_buttons_width(header_kind) <= r.max.x - 16;
    // The max keeps the buttons below the chips when the band is too low for them: with the card's
    // top at 0 and chips ending at 70, centring would give 67, but the buttons start at 74 and run
    // past the band.
    const float y = beside_title ? r.min.y + 16 : std::max(band_top, (band_top + band_bottom - h) / 2);
    HomeArea area("hangout-buttons", r);
    invite = header_buttons(dark, header_kind, r.max.x - 16, y);
  }
  if (invite) requests.push_back(home_request::Notify{"Invite friends to play asks before it pings anyone."});
  {
    // Only a narrow row is allowed to scroll; its content height is the image, a gap of 10 and the
    // text.
    HomeArea area("hangout-tiles", g.tiles, g.narrow, image_height + 10 + g.text_height);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, ImGui::GetStyle().ItemSpacing.y});
    if (!g.narrow && g.lead > 0) {
      ImGui::Dummy({g.lead, 0});
      // Zero spacing, so that the first tile starts exactly at the lead and not 6 further on.
      ImGui::SameLine(0, 0);
    }
    bool first = true;
    for (const SamplePerson& person : people) {
      const std::optional<HomePerson> shown = home_person(person);
      // A person without a home entry is left out before `first` changes, so the first tile shown
      // never gets a SameLine.
      if (!shown) continue;
      if (!first) ImGui::SameLine();
      first = false;
      // Both ends are passed because the key is not assumed to be null-terminated.
      ImGui::PushID(person.key.data(), person.key.data() + person.key.size());
      ImGui::BeginGroup();
      person_tile(dark, *shown, {.width = tile_width, .figure_height = image_height, .tall = g.narrow});
      ImGui::EndGroup();
      ImGui::PopID();
    }
    ImGui::PopStyleVar();
  }
}

}  // namespace hv::player
