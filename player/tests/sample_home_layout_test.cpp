// The sample Home's arithmetic without a window: which hangout card each
// layout and state shows and with what, the wide columns and heights that
// follow the page's size, the party panel each layout shows and whether it
// answers, and the cards' own geometry at their edges.

#include <gtest/gtest.h>

#include "player/hearth/home/getting_started.h"
#include "player/hearth/home/hangout_card.h"
#include "player/hearth/home/hangout_loading.h"
#include "player/hearth/home/home_layout.h"
#include "player/hearth/home/offline_cards.h"
#include "player/hearth/home/party_panel.h"
#include "player/hearth/home/welcome_card.h"
#include "player/launcher/launch_options.h"

namespace hv::player {
namespace {

using L = LayoutClass;
using S = StartState;

// Turns the chips into plain pairs of kind and text, in their order, so that a whole list compares
// with the table in one expectation.
std::vector<std::pair<int, std::string>> chips_of(const HangoutArgs& a) {
  std::vector<std::pair<int, std::string>> out;
  for (const StatChip& c : a.chips) out.emplace_back(c.kind, c.text);
  return out;
}

// Three layouts by three states give the nine cards of the table. The four remaining states must
// give nullopt in each layout, which the loops after the table check.
TEST(SampleHomeLayout, HangoutRowsByLayoutAndState) {
  using Chips = std::vector<std::pair<int, std::string>>;
  // One expected card. The row name, such as "W1", is compared as well and labels the failures of
  // its case.
  struct Row {
    L layout;
    S state;
    const char* row;
    const char* title;
    Chips chips;
    PeopleSet people;
    std::size_t max_people;
    // Only the wide rows follow the page height of 1000 here. Their images are a share of the
    // card: 0.54 × 480 = 259.2 for Default, 0.52 × 420 = 218.4 for Launch and 0.52 × 440 = 228.8
    // for Quiet.
    float card_height, image_height, tile_width;
    bool muted;
    int header;
  };
  // H = 1000: the wide cards are 480, 420 and 440 high.
  const Row rows[] = {
      {L::Narrow, S::Default, "N1", "Hey Wren", {{0, "4 playing"}, {1, "1 in party"}, {2, "2 online"}},
       PeopleSet::Roster, 5, 320, 120, 108, false, 1},
      {L::Narrow, S::Launch, "N2", "Hey Wren", {{0, "1 playing"}, {1, "1 party"}, {2, "1 online"}}, PeopleSet::Launch,
       5, 300, 118, 104, false, 1},
      {L::Narrow, S::Quiet, "N3", "Hey Wren", {{4, "0 of 6 friends online"}}, PeopleSet::Quiet, 5, 300, 118, 104, true,
       3},
      {L::Medium, S::Default, "M1", "Good evening, Wren", {{0, "4 playing"}, {1, "1 in party"}, {2, "2 online"}},
       PeopleSet::Roster, 6, 300, 140, 140, false, 0},
      {L::Medium, S::Launch, "M2", "Good evening, Wren", {{0, "1 playing"}, {1, "1 in party"}, {2, "1 online"}},
       PeopleSet::Launch, 6, 300, 130, 140, false, 0},
      {L::Medium, S::Quiet, "M3", "Good evening, Wren", {{4, "No friends online"}, {1, "Brindle seen 20m ago"}},
       PeopleSet::Quiet, 7, 300, 130, 140, true, 2},
      {L::Wide, S::Default, "W1", "Good evening, Wren",
       {{0, "4 friends playing"}, {1, "Brindle in your party"}, {2, "2 online"}}, PeopleSet::Roster, 8, 480, 259.2f,
       156, false, 0},
      {L::Wide, S::Launch, "W2", "Good evening, Wren",
       {{0, "Kestrel is playing"}, {1, "Brindle in your party"}, {2, "Sol online"}}, PeopleSet::Launch, 6, 420, 218.4f,
       180, false, 0},
      {L::Wide, S::Quiet, "W3", "Good evening, Wren",
       {{4, "None of your 6 friends are online right now"}, {1, "Brindle was here 20 minutes ago"}}, PeopleSet::Quiet,
       7, 440, 228.8f, 168, true, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    const auto a = hangout_args(r.layout, r.state, 1000);
    // Stops the test when no card comes back, since the lines below read through the optional.
    ASSERT_TRUE(a);
    EXPECT_EQ(a->row, r.row);
    EXPECT_EQ(a->title, r.title);
    EXPECT_EQ(chips_of(*a), r.chips);
    EXPECT_EQ(a->people, r.people);
    EXPECT_EQ(a->max_people, r.max_people);
    EXPECT_FLOAT_EQ(a->card_height, r.card_height);
    // The wide image heights are products of fractions, so a small tolerance is allowed in place
    // of near-exact equality.
    EXPECT_NEAR(a->image_height, r.image_height, 1e-3);
    EXPECT_FLOAT_EQ(a->tile_width, r.tile_width);
    EXPECT_EQ(a->muted_backdrop, r.muted);
    EXPECT_EQ(a->header_kind, r.header);
  }
  // The other states show no hangout card in any layout.
  for (L layout : {L::Narrow, L::Medium, L::Wide})
    for (S state : {S::Blank, S::New, S::Loading, S::Offline})
      EXPECT_FALSE(hangout_args(layout, state, 1000)) << int(layout) << " " << int(state);
  // The wide images. caps: a tall page reaches 270 and 226.
  EXPECT_FLOAT_EQ(hangout_args(L::Wide, S::Default, 4000)->image_height, 270);
  EXPECT_FLOAT_EQ(hangout_args(L::Wide, S::Launch, 4000)->image_height, 226);
  // The quiet card stops at 470, so its image stops at 244.4, short of 250.
  EXPECT_FLOAT_EQ(hangout_args(L::Wide, S::Quiet, 4000)->image_height, 0.52f * 470);
}

// The two columns add up to 20 less than the page while neither minimum is in the way: 864 + 216 =
// 1080 of 1100, and 252 + 128 = 380 of 400.
TEST(SampleHomeLayout, WideColumnsAndHeights) {
  // At 1100 the side column is 216 and the main 864; a narrow width keeps
  // the main column at 240 and the side at a third.
  EXPECT_FLOAT_EQ(wide_columns(1100).side, 216);
  EXPECT_FLOAT_EQ(wide_columns(1100).main, 864);
  EXPECT_FLOAT_EQ(wide_columns(400).side, 128);
  EXPECT_FLOAT_EQ(wide_columns(400).main, 252);
  // At 300 the minimum of 240 decides the main column.
  EXPECT_FLOAT_EQ(wide_columns(300).main, 240);

  // Wide Default at H = 500: card 280 (0.48 H = 240 clamped up), image
  // 151.2, friends row 140.
  const auto a = hangout_args(L::Wide, S::Default, 500);
  ASSERT_TRUE(a);
  EXPECT_FLOAT_EQ(a->card_height, 280);
  EXPECT_FLOAT_EQ(a->image_height, 151.2f);
  // The second height belongs to the row under the card; 140 is what a page as short as 500 leaves
  // it.
  EXPECT_FLOAT_EQ(wide_heights(S::Default, 500).second, 140);

  // The first height is a share of H held between a floor and a cap that depend on the state. New
  // takes 0.46 H: 460 at 1000, but 280 at 500, where the share would be 230, and 470 at 2000,
  // where it would be 920. Quiet at 800 lies between its limits with 0.44 × 800 = 352. Loading
  // takes the full height and leaves 0 for the second.
  struct Case {
    S state;
    float H, first, second;
  };
  const Case cases[] = {
      {S::Default, 2000, 500, 360},  {S::Default, 1000, 480, 360}, {S::New, 500, 280, 160},
      {S::New, 1000, 460, 280},      {S::New, 2000, 470, 280},     {S::Launch, 500, 260, 150},
      {S::Launch, 1000, 420, 380},   {S::Quiet, 800, 352, 298},    {S::Quiet, 2000, 470, 360},
      {S::Offline, 500, 240, 140},   {S::Offline, 1000, 380, 320}, {S::Offline, 2000, 420, 320},
      {S::Loading, 900, 900, 0},
  };
  for (const Case& c : cases) {
    const WideHeights h = wide_heights(c.state, c.H);
    EXPECT_NEAR(h.first, c.first, 1e-3) << int(c.state) << " at " << c.H;
    EXPECT_NEAR(h.second, c.second, 1e-3) << int(c.state) << " at " << c.H;
  }
}

// The pair holds the number of the panel and whether it answers. New and Loading show no party
// panel in any layout. The same panel can differ by state: Medium uses panel 1 for both Default
// and Launch, but it answers only in Default.
TEST(SampleHomeLayout, PartyPanelsAndWhichAnswer) {
  struct Case {
    L layout;
    S state;
    std::optional<std::pair<int, bool>> party;
  };
  using P = std::pair<int, bool>;
  const Case cases[] = {
      {L::Narrow, S::Default, P{4, true}}, {L::Narrow, S::Launch, P{4, true}},  {L::Narrow, S::Quiet, P{5, true}},
      {L::Narrow, S::Offline, P{6, false}}, {L::Narrow, S::New, std::nullopt},   {L::Narrow, S::Loading, std::nullopt},
      {L::Medium, S::Default, P{1, true}}, {L::Medium, S::Launch, P{1, false}}, {L::Medium, S::Quiet, P{2, false}},
      {L::Medium, S::Offline, P{3, false}}, {L::Medium, S::New, std::nullopt},   {L::Medium, S::Loading, std::nullopt},
      {L::Wide, S::Default, P{0, true}},   {L::Wide, S::Launch, P{0, true}},    {L::Wide, S::Quiet, P{2, false}},
      {L::Wide, S::Offline, P{3, false}},   {L::Wide, S::New, std::nullopt},     {L::Wide, S::Loading, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = party_choice(c.layout, c.state);
    // The result is copied into an optional pair, so that one comparison covers the missing panel
    // as well as both fields.
    std::optional<P> seen;
    if (got) seen = P{got->state, got->answers};
    EXPECT_EQ(seen, c.party) << int(c.layout) << " " << int(c.state);
  }
  // The sample has five worlds, and the number replaces the {count} mark in the text.
  EXPECT_EQ(with_world_count("See all {count}"), "See all 5");
  // "error" starts what "offline" starts; "blank" and "empty" the live Home.
  EXPECT_EQ(parse_start_state("error"), parse_start_state("offline"));
  // The value 0 is a successful result here, distinct from nullopt, so it is wrapped in an
  // optional for the comparison.
  EXPECT_EQ(parse_start_state("blank"), std::optional<std::uint8_t>(0));
  EXPECT_EQ(parse_start_state("empty"), std::optional<std::uint8_t>(0));
  // Both marks are replaced, not just the first.
  EXPECT_EQ(with_world_count("{count} sample worlds, {count}"), "5 sample worlds, 5");
}

// The arguments after the card are the image height, the tile width and the number of tiles. The
// tile width decides between the narrow and the centred form, and the card height decides the
// title size.
TEST(SampleHomeCards, HangoutGeometry) {
  // The card is 800 wide and 359 high, one short of the height at which the title grows.
  const ui::Rect card{{100, 50}, {900, 50 + 359}};
  // Below 360 high the title is 22, from 360 it is 28.
  EXPECT_FLOAT_EQ(hangout_geometry(card, 120, 140, 5).title_size, 22);
  EXPECT_FLOAT_EQ(hangout_geometry({{100, 50}, {900, 410}}, 120, 140, 5).title_size, 28);
  // 129 wide: tall footers (88 under the image), scrolling, no lead; 130:
  // 54 under the image, centred.
  const HangoutGeometry narrow = hangout_geometry(card, 120, 129, 3);
  EXPECT_TRUE(narrow.narrow);
  EXPECT_FLOAT_EQ(narrow.text_height, 88);
  EXPECT_FLOAT_EQ(narrow.lead, 0);
  // The row starts at 409 − 120 − 88 − 24 = 177, counted up from the bottom of the card at 409.
  EXPECT_FLOAT_EQ(narrow.tiles.min.y, card.max.y - 120 - 88 - 24);
  const HangoutGeometry centred = hangout_geometry(card, 120, 130, 3);
  EXPECT_FALSE(centred.narrow);
  EXPECT_FLOAT_EQ(centred.text_height, 54);
  // The row is inset by 8 at each side of the card, from 108 to 892. That leaves the 784 used in
  // the lead sums below, where each tile counts 6 more than its width.
  EXPECT_FLOAT_EQ(centred.tiles.min.x, 108);
  EXPECT_FLOAT_EQ(centred.tiles.max.x, 892);
  EXPECT_FLOAT_EQ(centred.tiles.max.y, card.max.y - 10);
  // (784 − 136 × 3) / 2 = 188.
  EXPECT_FLOAT_EQ(centred.lead, 188);
  // Rounded to 1/32: (784 − 146 × 5) / 2 = 27.
  EXPECT_FLOAT_EQ(hangout_geometry(card, 120, 140, 5).lead, 27);
  // Five tiles take 730.05, which leaves 26.975 on each side. In steps of 1/32 that is 863.2,
  // rounded to 863, so the lead becomes 26.96875. The case above gives 27 with or without
  // rounding, so only this one shows it.
  EXPECT_FLOAT_EQ(hangout_geometry(card, 120, 140.01f, 5).lead, std::round((784 - 146.01f * 5) / 2 * 32) / 32);
  // Wider tiles than the row: never a negative lead.
  EXPECT_FLOAT_EQ(hangout_geometry(card, 120, 200, 8).lead, 0);
}

// Panel 4 gives its button the available width less 96, and panel 5 less 80, with a floor of 40.
// So 300 gives 204 and 220, 136 lands exactly on the floor, and 121 gives 41, just above it.
// Panels 6 and 0 have no compact button, hence 0.
TEST(SampleHomeCards, PartyButtonWidths) {
  struct Case {
    int state;
    float available, width;
  };
  const Case cases[] = {{4, 300, 204}, {4, 100, 40}, {4, 136, 40}, {5, 300, 220}, {5, 50, 40},
                        {5, 121, 41},  {6, 300, 0},  {0, 300, 0}};
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(party_compact_button_width(c.state, c.available), c.width) << c.state << " " << c.available;
  EXPECT_FLOAT_EQ(party_invite_width(300), 180);
  EXPECT_FLOAT_EQ(party_invite_width(150), 80);
}

// The sizes here are shares of the space with a floor, a cap or both, so the cases lie inside the
// range and past its ends.
TEST(SampleHomeCards, WelcomeTilesLoadingOfflineAndPlaza) {
  struct Tiles {
    float area;
    bool compact;
    int count;
    float width, height;
    bool scrolls;
  };
  // In the full form the width is (area − 48) / 5, held between 128 and 188. An area of 900 gives
  // 170.4; 400 would give 70.4 and is raised to 128, so the tiles no longer fit and the row
  // scrolls.
  const Tiles tiles[] = {
      {2000, false, 5, 188, 168, false},  // capped at 188
      {900, false, 5, 170.4f, 168, false},
      {400, false, 5, 128, 168, true},  // held at 128 and scrolled
      {2000, true, 3, 188, 130, true},  // compact always scrolls
      {300, true, 3, 128, 130, true},
  };
  for (const Tiles& t : tiles) {
    const WelcomeTiles w = welcome_tiles(t.area, t.compact);
    EXPECT_EQ(w.count, t.count) << t.area;
    EXPECT_NEAR(w.width, t.width, 1e-3) << t.area;
    EXPECT_FLOAT_EQ(w.height, t.height) << t.area;
    EXPECT_EQ(w.scrolls, t.scrolls) << t.area;
    // The inner height adds room around the tiles: 8 in the compact form and 20 in the full one.
    EXPECT_FLOAT_EQ(w.inner_height, t.height + (t.compact ? 8 : 20));
  }
  // Exactly fitting five tiles plus one point does not scroll; past it does.
  EXPECT_FALSE(welcome_tiles(48 + 5 * 150 - 1, false).scrolls);

  // The height is 0.48 of the space, held between 260 and 500: 400 would give 192, 1200 would give
  // 576, and 640 gives 307.2 unclamped.
  EXPECT_FLOAT_EQ(loading_card_height(400), 260);
  EXPECT_FLOAT_EQ(loading_card_height(1200), 500);
  EXPECT_FLOAT_EQ(loading_card_height(640), 307.2f);

  // The image takes half of the card until it reaches 220.
  EXPECT_FLOAT_EQ(offline_image_height(240), 120);
  EXPECT_FLOAT_EQ(offline_image_height(440), 220);
  EXPECT_FLOAT_EQ(offline_image_height(800), 220);

  // The stage is 0.52 × 500 = 260, the tall figure 0.72 × 260 = 187.2, and the short one 12 less.
  const PlazaStage s = plaza_stage(500);
  EXPECT_FLOAT_EQ(s.stage, 260);
  EXPECT_FLOAT_EQ(s.tall, 187.2f);
  EXPECT_FLOAT_EQ(s.short_, 175.2f);
  EXPECT_FLOAT_EQ(kPlazaCompactAvatar, 92);

  // A 200 × 120 tile is 276 high, its badge at +74…+126, +19.6…+71.6.
  const TileGeometry g = getting_started_geometry(200, 120);
  EXPECT_FLOAT_EQ(g.height, 276);
  EXPECT_FLOAT_EQ(g.badge.min.x, 74);
  EXPECT_FLOAT_EQ(g.badge.max.x, 126);
  EXPECT_NEAR(g.badge.min.y, 19.6f, 1e-4);
  EXPECT_NEAR(g.badge.max.y, 71.6f, 1e-4);
}

}  // namespace
}  // namespace hv::player
