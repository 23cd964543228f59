/*
 * Turns the free width and a height into card sizes, then draws rows of world cards from fixed
 * sample content. The layout functions only calculate; the drawing functions fill one
 * WorldCardSpec per card and pass it to world_card, which places it at the cursor. The featured
 * block calls world_pair_row twice for its right column. The cards' responses are dropped, so only
 * the promo's request reaches `actions`.
 */
#include "player/hearth/home/world_rows.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <numeric>

#include "player/hearth/home/world_card.h"
#include "player/hearth/home_cards.h"

namespace hv::player {

namespace {

constexpr std::array<FriendsWorldSample, 4> kWide{{
    {"ember", "kestrel", "Kestrel + 3 from your guild, Emberwake", "Join Kestrel", "+3", false, 560},
    {"river", "juno", "Juno is racing · Brindle picked it", "Join Juno", "", false, 330},
    {"hollow", "nyx", "Nyx is here", "Join", "", false, 240},
    {"meadow", "mara", "Mara is building", "Visit", "", true, 290},
}};

// Weights here are ratios, not points as in the wide set; friends_row_widths stretches them to
// fill the row.
constexpr std::array<FriendsWorldSample, 2> kNarrow{{
    {"ember", "kestrel", "Kestrel + 3 from Emberwake", "Join", "+3", false, 1.4f},
    {"river", "juno", "Juno is racing", "Join", "", false, 1.0f},
}};

// The items of a row left to right, 12 apart.
struct RowSpacing {
  // SameLine reads ItemSpacing.x, so this object must outlive the row's last SameLine. The
  // vertical spacing is passed through, so a caller's own value still holds.
  RowSpacing() { ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, ImGui::GetStyle().ItemSpacing.y}); }
  ~RowSpacing() { ImGui::PopStyleVar(); }
};

WorldCardSpec small_card(std::string_view world, float width, float height, bool offline) {
  WorldCardSpec spec;
  spec.world = world;
  spec.button = offline ? "Needs connection" : "Play";
  spec.width = width;
  spec.height = height;
  spec.title_size = 16;
  spec.live_counts = true;
  spec.show_creator = true;
  spec.dimmed = offline;
  return spec;
}

}  // namespace

// With 1000 by 300 the big card is 480 wide, the column 508 and the small cells 248 by 144; 144 +
// 12 + 144 gives the 300 back.
FeaturedLayout featured_layout(float available, float height) {
  FeaturedLayout l;
  l.big_width = std::max(0.48f * available, 160.0f);
  l.column_width = std::max(available - l.big_width - 12, 120.0f);
  l.small_height = std::max((height - 12) / 2, 80.0f);
  // Grows with the small cells when they hit their floor, so both sides end level: a height of 100
  // gives cells of 80 and a big card of 172.
  l.big_height = std::max(height, 2 * l.small_height + 12);
  l.small_width = (l.column_width - 12) / 2;
  return l;
}

std::span<const FriendsWorldSample> friends_world_samples(bool narrow) {
  if (narrow) return kNarrow;
  return kWide;
}

std::vector<float> friends_row_widths(float available, bool narrow) {
  const auto samples = friends_world_samples(narrow);
  const float gaps = 12.0f * static_cast<float>(samples.size() - 1);
  const float sum = std::accumulate(samples.begin(), samples.end(), 0.0f,
                                    [](float s, const FriendsWorldSample& c) { return s + c.weight; });
  // Wide weights are points and may only shrink: they sum to 1420 plus 36 of gaps, so at 1000 the
  // scale is 964 / 1420 and the 560 card gets about 380. Narrow ones at 600 scale by 588 / 2.4 =
  // 245, giving 343 and 245.
  const float scale = std::min((available - gaps) / sum, narrow ? 1000.0f : 1.0f);
  std::vector<float> widths;
  widths.reserve(samples.size());
  // The floor also catches the negative scale of a row narrower than its gaps. Once it applies,
  // the cards can add up to more than `available`.
  for (const FriendsWorldSample& c : samples) widths.push_back(std::max(c.weight * scale, 80.0f));
  return widths;
}

void featured_worlds_row(bool dark, std::vector<HomeRequest>& actions, float height, bool friend_here, bool offline) {
  const FeaturedLayout l = featured_layout(ImGui::GetContentRegionAvail().x, height);
  RowSpacing spacing;
  ImGui::BeginGroup();
  WorldCardSpec big;
  big.world = "skyreach";
  if (friend_here) {
    big.heads = {"kestrel"};
    big.subtitle = "Kestrel is here";
  }
  big.button = offline ? "Needs connection" : friend_here ? "Join Kestrel" : "Play";
  big.description =
      "Glide between floating islands, race friends across the cloud rails and build a camp at the top of the world.";
  big.width = l.big_width;
  big.height = l.big_height;
  big.title_size = 28;
  big.live_counts = big.staff_pick = big.featured = big.show_creator = true;
  big.dimmed = offline;
  (void)world_card(dark, big);
  ImGui::SameLine();
  ImGui::BeginGroup();
  // The vertical 12 is the gap featured_layout counted between the two pair rows, so the column
  // ends level with the big card.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, 12});
  world_pair_row(dark, actions, l.small_width, l.small_height, "river", "meadow", offline, false);
  world_pair_row(dark, actions, l.small_width, l.small_height, "glass", "", offline, true);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::EndGroup();
}

void world_pair_row(bool dark, std::vector<HomeRequest>& actions, float width, float height, std::string_view first,
                    std::string_view second, bool offline, bool with_promo) {
  RowSpacing spacing;
  ImGui::BeginGroup();
  (void)world_card(dark, small_card(first, width, height, offline));
  ImGui::SameLine();
  if (with_promo) {
    if (make_world_promo(dark, width, height, 0)) actions.push_back(home_request::OpenEditor{});
  } else {
    (void)world_card(dark, small_card(second, width, height, offline));
  }
  ImGui::EndGroup();
}

void friends_worlds_row(bool dark, float height, bool narrow) {
  const std::vector<float> widths = friends_row_widths(ImGui::GetContentRegionAvail().x, narrow);
  const auto samples = friends_world_samples(narrow);
  RowSpacing spacing;
  ImGui::BeginGroup();
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const FriendsWorldSample& c = samples[i];
    if (i) ImGui::SameLine();
    WorldCardSpec spec;
    spec.world = c.world;
    spec.heads = {std::string(c.head)};
    spec.subtitle = c.subtitle;
    spec.button = c.button;
    if (!c.more.empty()) spec.more = std::string(c.more);
    spec.width = widths[i];
    spec.height = height;
    spec.title_size = c.compact ? 18 : 20;
    spec.compact = c.compact;
    (void)world_card(dark, spec);
  }
  ImGui::EndGroup();
}

}  // namespace hv::player
