/*
 * Draws the party panel in one of seven looks picked by a state number. party_panel opens the card
 * frame, paints two glows behind the content, then stacks the rows of the chosen look from top to
 * bottom, with the ImGui cursor carrying the position from one helper to the next. The larger
 * looks share the header and member rows and differ in their texts and flags, while the three
 * compact ones come from a small table. The response of the look's main control is kept in a local
 * until the frame has closed, and is then returned.
 */
#include "player/hearth/home/party_panel.h"

#include <imgui.h>

#include <algorithm>
#include <string_view>

#include "player/hearth/glow.h"
#include "player/hearth/home/home_area.h"
#include "player/hearth/home_cards.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/launcher_text.h"
#include "player/hearth/person_tile.h"
#include "player/hearth/sample_content.h"
#include "player/hearth/themed_button.h"
#include "player/hearth/thumbnail.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {

namespace {

using PS = PartyPanelState;

ui::KitFont party_font(ui::FontFamily family, float size) { return ui::kit_font(family, size); }

// The same two values fill the offline banner.
Rgba paused_fill(bool dark) { return dark ? Rgba{33, 14, 14, 33} : Rgba{15, 5, 5, 20}; }

// A header row: the title, an optional note after it and, at the right
// end, an optional chip or muted text.
void header_row(bool dark, std::string_view title, std::string_view note, std::string_view right_text,
                std::string_view chip, Rgba chip_fill, Rgba chip_ink) {
  const LauncherPalette& p = launcher_palette(dark);
  const float h = 24;
  // Reserves the row first and then paints into it, so the title, note and right-hand text all
  // centre on the same middle line whatever their font sizes.
  const ui::Response row = ui::interact(ui::position_id("party-header"), {ImGui::GetContentRegionAvail().x, h}, {});
  ImDrawList* painter = ImGui::GetWindowDrawList();
  const float cy = row.rect.centre().y;
  // The returned rectangle tells where the title ends, and the note starts one item spacing after
  // it. A longer title pushes the note along.
  const ui::Rect t = ui::aligned_text(painter, row.rect.min.x, cy, ui::Align::Left, title,
                                      party_font(ui::FontFamily::FiraSemibold, 18), paint_colour(p.ink));
  if (!note.empty())
    ui::aligned_text(painter, t.max.x + ImGui::GetStyle().ItemSpacing.x, cy, ui::Align::Left, note,
                     party_font(ui::FontFamily::FiraMedium, 13), paint_colour(p.ink_dim));
  // The muted text and the chip both end at the row's right edge and would cover each other, so a
  // caller passes at most one of them.
  if (!right_text.empty())
    ui::aligned_text(painter, row.rect.max.x, cy, ui::Align::Right, right_text, party_font(ui::FontFamily::FiraMedium, 13),
                     paint_colour(p.ink_dim));
  if (!chip.empty()) {
    // The chip is laid out as a widget, not painted, so it gets an area of its own: the label's
    // width plus 22, ending at the row's right edge and 12 either side of its middle.
    const float w = layout_semibold(chip, 12) + 22;
    HomeArea area("party-chip", {{row.rect.max.x - w, cy - 12}, {row.rect.max.x, cy + 12}});
    text_chip(chip, chip_fill, chip_ink);
  }
}

// The member row: the four slots, 8 apart; a narrow panel shows the
// first ones that fit whole.
void member_row(bool dark, std::string_view host_line, std::string_view brindle_line, bool brindle_talking,
                bool brindle_shown) {
  const SamplePerson me = sample_home_state("me");
  const SamplePerson brindle = sample_home_state("brindle");
  // Not const, unlike the other person, because the presence may be overwritten below.
  std::optional<HomePerson> me_person = home_person(me);
  const std::optional<HomePerson> brindle_person = home_person(brindle);
  // Without a second member, as in the start-a-party look, the player is shown online whatever
  // presence the sample record holds.
  if (!brindle_shown && me_person) me_person->presence = PresenceKind::Online;
  const SlotFit fit = party_slot_fit(ImGui::GetContentRegionAvail().x, 4);
  // Only the horizontal spacing becomes 8; the vertical one is passed on as it was. SameLine reads
  // this value between slots, so the matching pop has to come after the last of them.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, ImGui::GetStyle().ItemSpacing.y});
  ImGui::BeginGroup();
  // Passes a pointer into the local optional, or null when there is no person. The name goes
  // separately, so the slot has it in both cases. The pointer is valid for this call since the
  // optional lives to the end of the function.
  party_slot(dark, me_person ? &*me_person : nullptr, me.name, host_line, false, fit.side);
  ImGui::EndGroup();
  // The slots that fit, less the player's own. With four fitting, three invite slots follow, or
  // two once the second member has taken one.
  int empty = fit.count - 1;
  if (brindle_shown) {
    ImGui::SameLine();
    ImGui::BeginGroup();
    party_slot(dark, brindle_person ? &*brindle_person : nullptr, brindle.name, brindle_line, brindle_talking,
               fit.side);
    ImGui::EndGroup();
    --empty;
  }
  for (int i = 0; i < empty; ++i) {
    ImGui::SameLine();
    // The invite slots are identical, so the index is pushed to give each its own ImGui ids.
    ImGui::PushID(i);
    ImGui::BeginGroup();
    party_slot(dark, nullptr, "Invite", "", false, fit.side);
    ImGui::EndGroup();
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

// The Up next card: the picture, the world and who picked it, and the
// age chip at the right end; a card too narrow for the chip beside the
// texts has the chip under the world's name and the picker's line below.
void up_next_card(bool dark) {
  const LauncherPalette& p = launcher_palette(dark);
  constexpr std::string_view kPicked = "Up next · picked by Brindle";
  const ui::KitFont picked_font = party_font(ui::FontFamily::FiraMedium, 12);
  const float width = ImGui::GetContentRegionAvail().x;
  const bool beside = 80 + ui::text_size(kPicked, picked_font).x + 8 + 78 <= width;
  const ui::Response card = ui::interact(ui::position_id("party-up-next"), {width, beside ? 62.0f : 84.0f}, {});
  const ui::Rect& r = card.rect;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(r.min, r.max, paint_colour(p.well_fill), 8);
  painter->AddRect(r.min, r.max, paint_colour(p.outline), 8, 0, 1);
  // 31 is half of the 62-high form, so the picture and name keep their distance from the top when
  // the card grows to 84. The extra height goes to the picker's line at the bottom.
  const float x = r.min.x, cy = beside ? r.centre().y : r.min.y + 31;
  thumbnail_image(painter, "thumb/river", {{x + 10, cy - 21}, {x + 68, cy + 21}}, 6, {255, 255, 255, 255});
  ui::aligned_text(painter, x + 80, cy - (beside ? 8 : 10), ui::Align::Left, "Riverrun",
                   party_font(ui::FontFamily::FiraSemibold, 14), paint_colour(p.ink));
  if (beside)
    ui::aligned_text(painter, x + 80, cy + 10, ui::Align::Left, kPicked, picked_font, paint_colour(p.ink_dim));
  else
    ui::aligned_text(painter, x + 10, r.max.y - 14, ui::Align::Left, kPicked, picked_font, paint_colour(p.ink_dim));
  accessible_label("Riverrun", r);
  // Under the name the chip covers 32 to 54 from the card's top, and the picker's line is centred
  // at 70, clear of it.
  const ui::Rect chip = beside ? ui::Rect{{r.max.x - 78, cy - 11}, {r.max.x - 14, cy + 11}}
                               : ui::Rect{{x + 80, cy + 1}, {x + 144, cy + 23}};
  painter->AddRectFilled(chip.min, chip.max, paint_colour(p.green_wash), 6);
  ui::aligned_text(painter, chip.centre().x, chip.centre().y, ui::Align::Centre, "All ages",
                   party_font(ui::FontFamily::FiraSemibold, 11), paint_colour(p.green));
}

// The chat preview: two lines, each wrapped within the card (which grows
// for them), over the message box.
void chat_preview(bool dark) {
  const LauncherPalette& p = launcher_palette(dark);
  constexpr std::string_view kLine = "river race? juno says the rapids got buffed";
  // The chat lines go through chat_line twice: first with a null painter, to learn their heights,
  // then with the real one once the card has been reserved and painted. Both passes need the same
  // texts and the same wrap width, or the measured heights would not match what is drawn.
  const float width = ImGui::GetContentRegionAvail().x;
  // The second line 4 under the first (28 under a one-line first).
  const float first = chat_line(nullptr, dark, "brindle", "Brindle", kLine, 0, 0, width - 24);
  const float second_at = 14 + std::max(first + 4, 28.0f);
  const float second = chat_line(nullptr, dark, "me", "You", "yes, 2 min", 0, 0, width - 24);
  // Below the second line come a gap of 10 and the 48 that the message box and its bottom margin
  // take. With lines of 20 each this is 42 + 20 + 58 = 120, just over the minimum of 118.
  const float height = std::max(118.0f, second_at + second + 10 + 48);
  const ui::Response area = ui::interact(ui::position_id("party-chat"), {width, height}, {});
  const ui::Rect& r = area.rect;
  ImDrawList* painter = ImGui::GetWindowDrawList();
  painter->AddRectFilled(r.min, r.max, paint_colour(p.well_fill), 8);
  chat_line(painter, dark, "brindle", "Brindle", kLine, r.min.x + 12, r.min.y + 14, width - 24);
  chat_line(painter, dark, "me", "You", "yes, 2 min", r.min.x + 12, r.min.y + second_at, width - 24);
  const ui::Rect box{{r.min.x + 12, r.max.y - 48}, {r.max.x - 12, r.max.y - 12}};
  painter->AddRectFilled(box.min, box.max, paint_colour(p.card_fill), 6);
  painter->AddRect(box.min, box.max, paint_colour(p.outline), 6, 0, 1);
  ui::aligned_text(painter, r.min.x + 26, box.centre().y, ui::Align::Left, "Message party",
                   party_font(ui::FontFamily::Proportional, 13), paint_colour(p.ink_dim));
  accessible_label("Message party", box);
}

void paragraph(bool dark, std::string_view text) { text_line(text, 13, 0, launcher_palette(dark).ink_dim); }

// "Invite friends" and "Play solo" side by side, or one under the other,
// each across the width, where Invite friends would not show its label.
void start_party_buttons(bool dark, ui::Response& main) {
  const float available = ImGui::GetContentRegionAvail().x;
  ButtonSpec invite{.icon = ui::icon_glyph(0xEA4D), .label = "Invite friends", .height = 40};
  ButtonSpec solo{.icon = ui::icon_glyph(0xE037), .label = "Play solo", .height = 40, .variant = ButtonVariant::Quiet};
  const float in_row = party_invite_width(available);
  // Stacks when the invite button is narrower than its label plus 36, or when both buttons and the
  // spacing overrun the width. With 300 available the invite button gets 180; beside a Play solo
  // of 100 and a spacing of 8 that makes 288, which fits. With 200 available it gets 80, and a
  // label of 90 would need 126, so the buttons stack.
  const bool stacked = in_row < layout_semibold(invite.label, 14) + 20 + 16 ||
                       in_row + ImGui::GetStyle().ItemSpacing.x + button_width(solo) > available;
  invite.width = stacked ? available : in_row;
  themed_button(dark, invite);
  if (stacked) {
    add_space(8);
    solo.width = available;
  } else {
    ImGui::SameLine();
  }
  // Play solo is the main control of this look, so its response is the one handed out through the
  // reference.
  main = themed_button(dark, solo);
}

ui::Response compact_look(bool dark, std::uint8_t state) {
  const LauncherPalette& p = launcher_palette(dark);
  struct Compact {
    std::string_view title, subtitle, label;
    char32_t glyph;
  };
  // The entries follow the order of the last three PartyPanelState values. Reordering either one
  // means reordering the other.
  static constexpr Compact kLooks[] = {
      {"Your party · 2/6", "Up next: Riverrun · voice on", "Play together", 0xE037},
      {"No friends online", "Ping them and they'll get a notification", "Invite friends to play", 0xE7F5},
      {"Party paused", "Held for 5 min while you reconnect", "", 0},
  };
  // States 4, 5 and 6 map to entries 0, 1 and 2. There is no range check here; the switch in
  // party_panel lets only these three through.
  const Compact& look = kLooks[state - 4];
  text_line(look.title, 15, 2, p.ink);
  text_line(look.subtitle, 12, 1, p.ink_dim);
  if (look.label.empty()) {
    // Nothing to press: a region the page may ask about, never clicked.
    return ui::interact(ui::position_id("party-paused"), {ImGui::GetContentRegionAvail().x, 1}, {});
  }
  add_space(8);
  return themed_button(dark, {.width = party_compact_button_width(state, ImGui::GetContentRegionAvail().x),
                              .icon = ui::icon_glyph(look.glyph),
                              .label = std::string(look.label),
                              .height = 40,
                              .variant = ButtonVariant::Primary});
}

}  // namespace

float party_compact_button_width(std::uint8_t state, float available) {
  // The literal 4 and 5 are PartySummary and NoFriendsOnline. With 360 available they give 264 and
  // 280, and with 100 available both stop at 40.
  if (state == 4) return std::max(available - 96, 40.0f);
  if (state == 5) return std::max(available - 80, 40.0f);
  return 0;
}

// 300 gives 180; from 200 downwards the width stays at 80, and start_party_buttons then decides
// whether that is enough.
float party_invite_width(float available) { return std::max(available - 120, 80.0f); }

ui::Response party_panel(bool dark, std::uint8_t state) {
  const LauncherPalette& p = launcher_palette(dark);
  ui::Response main;
  HomeCardFrame frame(dark);
  {
    // The two glows on the content's top edge.
    ImDrawList* painter = ImGui::GetWindowDrawList();
    // Read after the frame has opened, so the glows are placed from the content's corner and not
    // the card's.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float w = ImGui::GetContentRegionAvail().x;
    const Rgba glow = dark ? Rgba{5, 27, 36, 36} : Rgba{2, 19, 26, 28};
    // draw_glow takes straight colours: these are the premultiplied
    // values' own straight form.
    auto straight = [](Rgba c) {
      // Divides the alpha back out of a channel: 27 at alpha 36 becomes 27 * 255 / 36 = 191. The
      // max avoids dividing by zero for a fully clear colour, and the min keeps a channel larger
      // than its alpha from wrapping when cast to a byte.
      auto un = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255, v * 255 / std::max<int>(c.a, 1))); };
      return Rgba{un(c.r), un(c.g), un(c.b), c.a};
    };
    draw_glow(painter, at.x + 30, at.y, 160, 90, straight(glow));
    draw_glow(painter, at.x + w - 10, at.y, 120, 70, straight(glow));
  }
  // A state above 6 matches no case: the frame and glows are drawn alone and main is returned as
  // it was constructed.
  switch (static_cast<PS>(state)) {
    // Both party looks share this branch; the state == 0 tests below add the chat and change the
    // last row.
    case PS::PartyWithChat:
    case PS::Party: {
      header_row(dark, "Your party", "2 of 6", "", "Voice on", p.accent_wash, p.accent_soft);
      add_space(10);
      member_row(dark, "Host", "Talking", true, true);
      add_space(10);
      up_next_card(dark);
      if (state == 0) {
        add_space(10);
        chat_preview(dark);
      }
      add_space(10);
      main = play_together_row(dark, state == 0, true);
      break;
    }
    case PS::StartParty: {
      // The empty colours are never used, because header_row skips the chip when its text is
      // empty.
      header_row(dark, "Start a party", "", "Up to 6", "", {}, {});
      add_space(10);
      member_row(dark, "Ready", "", false, false);
      add_space(8);
      paragraph(dark,
                "Invite friends and they get a ping, even when they're offline. Voice and chat start when the first "
                "person joins.");
      add_space(8);
      start_party_buttons(dark, main);
      break;
    }
    case PS::PartyHeld: {
      header_row(dark, "Your party", "", "", "Paused", paused_fill(dark), p.alert);
      add_space(10);
      member_row(dark, "Host", "Reconnecting", false, true);
      add_space(8);
      paragraph(dark, "Your party is held for 5 minutes while you reconnect. Brindle can see you dropped.");
      add_space(8);
      main = play_together_row(dark, false, false);
      break;
    }
    case PS::PartySummary:
    case PS::NoFriendsOnline:
    case PS::PartyPaused: main = compact_look(dark, state); break;
  }
  // Closed before the return, once every row has been laid out inside it.
  frame.close();
  return main;
}

}  // namespace hv::player
