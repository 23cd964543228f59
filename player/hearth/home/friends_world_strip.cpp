/*
 * Shows one of two fixed lists of world cards as a single row that scrolls sideways. The row first
 * claims its space in the caller's window, then opens an area over that same rectangle and puts
 * the cards in it one after another. The answers of the cards are dropped, so nothing leaves the
 * strip.
 */
#include "player/hearth/home/friends_world_strip.h"

#include <imgui.h>

#include "player/hearth/home/home_area.h"
#include "player/hearth/home_cards.h"

namespace hv::player {

std::span<const WorldCardSpec> friends_strip_cards(bool saved) {
  // Static, because the returned span only points at the cards.
  static const WorldCardSpec kFriends[] = {
      {.more = "+3", .world = "ember", .heads = {"kestrel"}, .subtitle = "Kestrel + 3 from Emberwake", .button = "Join",
       .width = 240, .height = 160, .title_size = 17},
      {.world = "river", .heads = {"juno"}, .subtitle = "Juno is racing", .button = "Join", .width = 220, .height = 160,
       .title_size = 17},
  };
  static const WorldCardSpec kSaved[] = {
      {.world = "skyreach", .button = "Play", .width = 240, .height = 160, .title_size = 18, .live_counts = true,
       .staff_pick = true, .featured = true},
  };
  return saved ? std::span<const WorldCardSpec>(kSaved) : std::span<const WorldCardSpec>(kFriends);
}

void friends_world_strip(bool dark, bool saved) {
  // The row is as high as its cards, the scroll bar under them.
  const float height = 160 + ImGui::GetStyle().ScrollbarSize + 2;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // Moves the caller's cursor past the row; the area is then placed by screen position.
  ImGui::Dummy({width, height});
  HomeArea area(saved ? "saved-strip" : "friends-strip", {at, {at.x + width, at.y + height}}, true);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, ImGui::GetStyle().ItemSpacing.y});
  bool first = true;
  for (const WorldCardSpec& spec : friends_strip_cards(saved)) {
    if (!first) ImGui::SameLine();
    first = false;
    // The world name sets each card's IDs apart, as two cards carry the same "Join" label.
    ImGui::PushID(spec.world.c_str());
    (void)world_card(dark, spec);
    ImGui::PopID();
  }
  if (saved) {
    ImGui::SameLine();
    (void)make_world_promo(dark, 140, 160, 5);
  }
  ImGui::PopStyleVar();
}

}  // namespace hv::player
