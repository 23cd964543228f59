// The sample Home's widgets as they are drawn and answer the pointer: the
// glows and the backdrop, skeleton blocks, person tiles with their
// buttons, party slots, the play row, the promo and the empty discover
// card, and world cards with their chips and veil.

#include <gtest/gtest.h>

#include "player/hearth/glow.h"
#include "player/hearth/home/world_card.h"
#include "player/hearth/home/world_rows.h"
#include "player/hearth/home_cards.h"
#include "player/hearth/inset_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/hearth/person_tile.h"
#include "player/hearth/sample_content.h"
#include "player/hearth/thumbnail.h"
#include "player/tests/window/window_fixture.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {
namespace {

using testing::at;
using testing::count_colour;
using testing::near_colour;
using testing::over;
using testing::row_spans;
using testing::WidgetHarness;
using F = ui::FontFamily;

class HomeWidgets : public ::testing::Test {
 protected:
  void open(bool dark = true) {
    h = std::make_unique<WidgetHarness>(900, 600, dark);
    ASSERT_TRUE(h->ok()) << h->error();
    h->x().move(2040, 1190);
    bg = h->background();
  }
  void SetUp() override { HV_NEED_DISPLAY(); }
  std::unique_ptr<WidgetHarness> h;
  ui::Rgba bg;
};


TEST_F(HomeWidgets, GlowsAndTheBackdrop) {
  for (bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    open(dark);
    const LauncherPalette& p = launcher_palette(dark);
    const ui::Rect rect{{50, 50}, {450, 350}};
    int vertices_added = -1;
    h->draw_with([&] {
      hearth_backdrop(rect, dark, false);
      ImDrawList* painter = ImGui::GetWindowDrawList();
      const int before = painter->VtxBuffer.Size;
      draw_glow(painter, 650, 200, 100, 60, {255, 0, 0, 255});
      vertices_added = painter->VtxBuffer.Size - before;
      draw_glow(painter, 650, 450, 0.5f, 60, {255, 0, 0, 255});
    });
    const FramePixels shot = h->shot();
    EXPECT_EQ(vertices_added, 38);
    // Red at the centre, fading linearly to nothing at the rim: half way
    // out, half of each; a glow under one point of radius paints nothing.
    EXPECT_TRUE(near_colour(shot.at(650, 200), {255, 0, 0, 255}, 12)) << testing::describe(shot.at(650, 200));
    const testing::Pixel half = shot.at(700, 200);
    const ui::Rgba mid{static_cast<std::uint8_t>((255 + bg.r) / 2), static_cast<std::uint8_t>(bg.g / 2),
                       static_cast<std::uint8_t>(bg.b / 2), 255};
    EXPECT_TRUE(near_colour(half, mid, 8)) << testing::describe(half);
    EXPECT_TRUE(near_colour(shot.at(752, 200), bg, 1));
    EXPECT_EQ(count_colour(shot, {640, 380, 660, 520}, bg, 0), 20 * 140);
    // The page fill away from the glows; stars only in the dark look.
    EXPECT_TRUE(near_colour(shot.at(60, 200), p.page_fill, 1));
    for (const ImVec2& star : backdrop_stars(rect)) {
      const testing::Pixel px = shot.at(static_cast<int>(star.x), static_cast<int>(star.y));
      EXPECT_EQ(near_colour(px, p.page_fill, 6), !dark) << testing::describe(px);
    }
    // The stage glows lift the bottom centre above the fill in the dark.
    if (dark) {
      EXPECT_GT(shot.at(250, 340)[2], p.page_fill.b + 10);
    }
  }
}

TEST_F(HomeWidgets, SkeletonBlocksTakeTheRowsWidth) {
  open();
  const LauncherPalette& p = launcher_palette(true);
  h->draw_with([&] {
    at(100, 100);
    Column column(500);
    skeleton_block(true, 0, 60);
    skeleton_block(true, 120, 40);
  });
  const FramePixels shot = h->shot();
  const auto full = row_spans(shot, 130, 0, 900, bg);
  ASSERT_EQ(full.size(), 1u);
  EXPECT_EQ(full[0], (std::pair{100, 600}));
  EXPECT_TRUE(near_colour(shot.at(350, 130), p.skeleton_fill, 0));
  const float second = 100 + 60 + ImGui::GetStyle().ItemSpacing.y;
  const auto narrow = row_spans(shot, static_cast<int>(second) + 20, 0, 900, bg);
  ASSERT_EQ(narrow.size(), 1u);
  EXPECT_EQ(narrow[0], (std::pair{100, 220}));
}

TEST_F(HomeWidgets, PersonTilesDimRingAndLabelTheirButton) {
  open();
  const LauncherPalette& p = launcher_palette(true);
  const HomePerson me{.avatar = "me", .name = "You", .status = "Offline", .presence = PresenceKind::InParty,
                      .is_me = true};
  const HomePerson brindle{.avatar = "brindle", .name = "Brindle", .presence = PresenceKind::InParty};
  const HomePerson ash{.avatar = "ash", .name = "Ash", .status = "Seen 2h ago", .presence = PresenceKind::Offline};
  const HomePerson dimmed_party{.avatar = "sol", .name = "Sol", .presence = PresenceKind::InParty};
  const PersonTileLayout tall{.width = 180, .figure_height = 160, .tall = true};
  const PersonTileLayout compact{.width = 180, .figure_height = 160};
  int clicks = 0;
  h->draw_with([&] {
    at(20, 40);
    if (person_tile(true, me, tall).clicked) ++clicks;
    at(220, 40);
    (void)person_tile(true, brindle, compact);
    at(420, 40);
    (void)person_tile(true, ash, compact);
    at(620, 40);
    (void)person_tile(true, dimmed_party, {.width = 180, .figure_height = 160, .dimmed = true});
  });
  const FramePixels shot = h->shot();
  testing::save_shot(shot, "home-widgets-tiles");
  // Footers from figure + 10: the glass fill, darker when dimmed.
  const int footer_y = 40 + 160 + 10 + 3;
  EXPECT_TRUE(near_colour(shot.at(225, footer_y), over(p.glass_fill, bg), 2)) << testing::describe(shot.at(225, footer_y));
  EXPECT_TRUE(near_colour(shot.at(425, footer_y), over({4, 8, 11, 179}, bg), 2))
      << testing::describe(shot.at(425, footer_y));
  // The own tile's accent outline, the others' hairline.
  EXPECT_GT(count_colour(shot, {20, footer_y + 10, 22, footer_y + 60}, over(p.accent_outline, bg), 12), 10);
  // The in-party ring under Brindle's feet, none on the dimmed tile.
  const int ring_x = static_cast<int>(310 + 0.32f * 180), ring_y = 40 + 160 + 2;
  EXPECT_GT(count_colour(shot, {ring_x - 2, ring_y - 3, ring_x + 2, ring_y + 3}, p.accent_soft, 40), 0);
  EXPECT_EQ(count_colour(shot, {710 + 56, ring_y - 3, 710 + 60, ring_y + 3}, p.accent_soft, 40), 0);
  // Each footer's button by presence.
  const int fy0 = 40 + 170, fy1 = fy0 + 88;
  EXPECT_TRUE(h->shows_text(shot, {20, fy0, 200, fy1}, "Edit", F::FiraSemibold, 12.5f, p.ink, p.control_fill));
  EXPECT_TRUE(h->shows_text(shot, {220, fy0, 400, fy1}, "Chat", F::FiraSemibold, 12.5f, p.ink, p.control_fill));
  EXPECT_TRUE(h->shows_text(shot, {420, fy0, 600, fy1}, "Ping", F::FiraSemibold, 12.5f, p.ink, p.control_fill));
  EXPECT_TRUE(h->shows_text(shot, {20, fy0, 200, fy1}, "Host", F::FiraMedium, 12, p.ink_dim, over(p.glass_fill, bg)));
  EXPECT_TRUE(h->shows_text(shot, {420, fy0, 600, fy1}, "Seen 2h ago", F::FiraMedium, 12, p.ink_dim,
                            over({4, 8, 11, 179}, bg)));
  // The own tile's Edit answers a click as its tile's response.
  const auto edit = h->find_text(shot, {20, fy0, 200, fy1}, "Edit", F::FiraSemibold, 12.5f, p.ink, p.control_fill);
  ASSERT_TRUE(edit);
  ASSERT_TRUE(h->click(edit->x0 + 2, (edit->y0 + edit->y1) / 2));
  EXPECT_EQ(clicks, 1);
}

// The texts a frame paints, where and in which colour.
std::vector<ui::PaintedText> painted_texts(WidgetHarness& h) {
  std::vector<ui::PaintedText> texts;
  // One frame's texts, once what it was given has been taken.
  h.frames(0);
  ui::trace_painted_texts(&texts);
  h.frame();
  ui::trace_painted_texts(nullptr);
  return texts;
}

const ui::PaintedText* find_painted(const std::vector<ui::PaintedText>& texts, std::string_view text, float x0,
                                    float x1) {
  for (const ui::PaintedText& t : texts)
    if (t.text == text && t.rect.min.x >= x0 && t.rect.max.x <= x1) return &t;
  return nullptr;
}

TEST_F(HomeWidgets, PillsShowTheWorldOrItsAgeLabel) {
  open();
  const LauncherPalette& p = launcher_palette(true);
  const HomePerson kestrel{.world = "ember", .avatar = "kestrel", .name = "Kestrel", .presence = PresenceKind::Playing};
  const HomePerson nyx{.world = "hollow", .avatar = "nyx", .name = "Nyx", .presence = PresenceKind::Playing};
  const HomePerson brindle{.avatar = "brindle", .name = "Brindle", .presence = PresenceKind::InParty, .talking = true};
  const HomePerson sol{.avatar = "sol", .name = "Sol", .presence = PresenceKind::Playing};
  h->draw_with([&] {
    at(20, 60);
    (void)person_tile(true, kestrel, {.width = 200, .figure_height = 160});
    at(240, 60);
    (void)person_tile(true, nyx, {.width = 200, .figure_height = 160});
    at(460, 60);
    (void)person_tile(true, brindle, {.width = 200, .figure_height = 160});
    at(680, 60);
    (void)person_tile(true, sol, {.width = 200, .figure_height = 160});
  });
  const FramePixels shot = h->shot();
  testing::save_shot(shot, "home-widgets-pills");
  const auto texts = painted_texts(*h);
  const ui::PaintedText* ember = find_painted(texts, "Ember Keep", 20, 220);
  const ui::PaintedText* hollow = find_painted(texts, "Hollow Pines", 240, 440);
  const ui::PaintedText* age = find_painted(texts, "18+", 240, 440);
  ASSERT_TRUE(ember && hollow && age);
  EXPECT_TRUE(near_colour({age->colour.r, age->colour.g, age->colour.b, 255}, p.alert, 1));
  EXPECT_TRUE(find_painted(texts, "Talking", 460, 660));
  // Playing without a world and not talking: no pill.
  EXPECT_FALSE(find_painted(texts, "Talking", 680, 880));
  // Ember's pill holds its thumbnail before the title; the mature pill
  // shows no picture before its age label.
  auto picture_pixels = [&](int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      if (!near_colour(shot.at(x, 60 + 8), over(p.glass_fill, bg), 10)) ++n;
    return n;
  };
  EXPECT_GT(picture_pixels(static_cast<int>(ember->rect.min.x) - 26, static_cast<int>(ember->rect.min.x) - 6), 10);
  EXPECT_EQ(picture_pixels(static_cast<int>(age->rect.min.x) - 6, static_cast<int>(age->rect.min.x) - 2), 0);
}

TEST_F(HomeWidgets, PartySlotsAndThePlayRow) {
  open();
  const LauncherPalette& p = launcher_palette(true);
  const HomePerson brindle{.avatar = "brindle", .name = "Brindle", .presence = PresenceKind::InParty};
  ui::Response main_ready, main_waiting;
  h->draw_with([&] {
    at(40, 60);
    party_slot(true, &brindle, "Brindle", "Talking", true);
    at(200, 60);
    party_slot(true, nullptr, "Invite", "", false);
    at(100, 300);
    {
      Column column(400);
      main_ready = play_together_row(true, true, true);
    }
    at(100, 400);
    {
      Column column(400);
      main_waiting = play_together_row(true, false, false);
    }
  });
  const FramePixels shot = h->shot();
  // The speaking ring of radius 36 around the 66 box; none on the empty one.
  EXPECT_GT(count_colour(shot, {40 + 33 + 34, 60 + 31, 40 + 33 + 38, 60 + 35}, p.accent_soft, 30), 0);
  EXPECT_EQ(count_colour(shot, {200 + 33 + 34, 60 + 31, 200 + 33 + 38, 60 + 35}, p.accent_soft, 30), 0);
  // The empty slot: an outline, the plus glyph and the name below.
  EXPECT_GT(count_colour(shot, {200 + 28, 60 + 28, 200 + 38, 60 + 38}, p.ink_dim, 40), 0);
  EXPECT_TRUE(h->shows_text(shot, {190, 120, 300, 160}, "Invite", F::FiraSemibold, 12.5f, p.ink, bg));
  EXPECT_TRUE(h->shows_text(shot, {30, 120, 140, 180}, "Talking", F::FiraMedium, 11, p.ink_dim, bg));
  // Play together, Pick and the microphone end inside the row's width.
  const auto ready = row_spans(shot, 320, 0, 900, bg);
  ASSERT_FALSE(ready.empty());
  EXPECT_EQ(ready.front().first, 100);
  EXPECT_LE(ready.back().second, 500);
  EXPECT_GE(ready.back().second, 494);
  EXPECT_TRUE(near_colour(shot.at(110, 320), p.accent, 0));
  const auto waiting = row_spans(shot, 420, 0, 900, bg);
  ASSERT_FALSE(waiting.empty());
  EXPECT_LE(waiting.back().second, 500);
  EXPECT_TRUE(near_colour(shot.at(110, 420), p.control_fill, 0));
  EXPECT_TRUE(main_ready.enabled);
  EXPECT_FALSE(main_waiting.enabled);
}

TEST_F(HomeWidgets, PromoAndEmptyDiscoverCard) {
  open();
  const LauncherPalette& p = launcher_palette(true);
  int promo_small = 0, promo_big = 0, discover = 0;
  h->draw_with([&] {
    at(20, 20);
    if (make_world_promo(true, 200, 160, 0)) ++promo_small;
    at(240, 20);
    (void)make_world_promo(true, 300, 180, 5);
    at(600, 220);
    if (make_world_promo(true, 280, 300, 5)) ++promo_big;
    at(20, 220);
    Column column(560);
    if (empty_discover_card(true)) ++discover;
  });
  const FramePixels shot = h->shot();
  testing::save_shot(shot, "home-widgets-promo");
  EXPECT_TRUE(h->shows_text(shot, {20, 20, 220, 180}, "Make your own", F::FiraSemibold, 18, p.ink, p.card_fill));
  EXPECT_TRUE(h->shows_text(shot, {240, 20, 540, 200}, "Make world #6", F::FiraSemibold, 18, p.ink, p.card_fill));
  EXPECT_TRUE(h->shows_text(shot, {600, 220, 880, 520}, "Make world #6", F::FiraSemibold, 18, p.ink, p.card_fill));
  // 160 high: the small label and no button under it; 180 high: the button.
  EXPECT_TRUE(h->shows_text(shot, {20, 20, 220, 180}, "Open Halvern Engine", F::Proportional, 12, p.ink_muted,
                            p.card_fill));
  EXPECT_EQ(count_colour(shot, {36, 130, 204, 164}, p.control_fill, 0), 0);
  EXPECT_GT(count_colour(shot, {256, 130, 524, 184}, p.control_fill, 0), 200);
  const auto button =
      h->find_text(shot, {600, 220, 880, 520}, "Open Halvern Engine", F::FiraSemibold, 13, p.ink, p.control_fill);
  ASSERT_TRUE(button);
  // The button and the card elsewhere both answer; two clicks, two frames.
  ASSERT_TRUE(h->click(button->x0 + 4, (button->y0 + button->y1) / 2));
  EXPECT_EQ(promo_big, 1);
  ASSERT_TRUE(h->click(620, 240));
  EXPECT_EQ(promo_big, 2);
  ASSERT_TRUE(h->click(150, 40));
  EXPECT_EQ(promo_small, 1);
  // The empty card: its rows do not open the editor, its button does.
  const auto row = h->find_text(shot, {20, 220, 600, 600}, "Publish in one click", F::FiraSemibold, 14, p.ink,
                                p.well_fill);
  ASSERT_TRUE(row);
  ASSERT_TRUE(h->click(row->x0 + 2, row->y0 + 2));
  EXPECT_EQ(discover, 0);
  const auto open_button = h->find_text(shot, {20, 220, 600, 600}, "Open Halvern Engine", F::FiraSemibold, 14, p.ink,
                                        p.control_fill);
  ASSERT_TRUE(open_button);
  ASSERT_TRUE(h->click(open_button->x0 + 2, (open_button->y0 + open_button->y1) / 2));
  EXPECT_EQ(discover, 1);
}

TEST_F(HomeWidgets, WorldCardsChipsVeilAndButton) {
  open();
  int clicks = 0;
  h->draw_with([&] {
    WorldCardSpec sky;
    sky.world = "skyreach";
    sky.width = 280;
    sky.height = 300;
    sky.button = "Play";
    sky.heads = {"kestrel", "juno", "nyx", "mara"};
    sky.more = "+3";
    sky.subtitle = "Kestrel + 3 from your guild";
    at(20, 20);
    if (world_card(true, sky).clicked) ++clicks;
    WorldCardSpec hollow = sky;
    hollow.world = "hollow";
    hollow.heads.clear();
    hollow.more.reset();
    at(320, 20);
    (void)world_card(true, hollow);
    WorldCardSpec offline = sky;
    offline.dimmed = true;
    offline.button = "Needs connection";
    at(620, 20);
    if (world_card(true, offline).clicked) ++clicks;
  });
  const FramePixels shot = h->shot();
  testing::save_shot(shot, "home-widgets-world-cards");
  const ui::Rgba white{255, 255, 255, 255};
  // Skyreach's players chip, 111.2 wide; the dimmed copy has none.
  const ui::Rgba dot{122, 211, 138, 255};
  EXPECT_GT(count_colour(shot, {20 + 23, 20 + 14 + 9, 20 + 30, 20 + 14 + 16}, dot, 4), 4);
  EXPECT_EQ(count_colour(shot, {620 + 23, 20 + 14 + 9, 620 + 30, 20 + 14 + 16}, dot, 4), 0);
  // The mature card's red rating chip and its label.
  const ui::Rgba red = {179, 55, 44, 255};
  EXPECT_GT(count_colour(shot, {320 + 280 - 76, 20 + 15, 320 + 280 - 70, 20 + 20}, red, 40), 10);
  const std::vector<ui::PaintedText> texts = painted_texts(*h);
  auto painted = [&](std::string_view text, float x0, float x1) {
    for (const ui::PaintedText& t : texts)
      if (t.text == text && t.rect.min.x >= x0 && t.rect.max.x <= x1) return true;
    return false;
  };
  EXPECT_TRUE(painted("18+ · Mature", 320, 600));
  EXPECT_FALSE(painted("18+ · Mature", 20, 300));
  EXPECT_TRUE(painted("Horror · Blood · Strong language", 320, 600));
  EXPECT_TRUE(painted("48.2K playing", 20, 300));
  EXPECT_FALSE(painted("48.2K playing", 620, 900));
  EXPECT_TRUE(painted("+3", 20 + 16 + 112, 20 + 16 + 112 + 36));
  // The veil darkens the mature card's picture against the same place on a
  // bright card of another world.
  const testing::Pixel veiled = shot.at(320 + 140, 20 + 60);
  EXPECT_LT(veiled[0] + veiled[1] + veiled[2], 3 * 90) << testing::describe(veiled);
  // The online card's button answers; the dimmed one's does not.
  const auto play = h->find_text(shot, {20, 260, 300, 320}, "Play", F::FiraSemibold, 13, white,
                                 over({6, 11, 16, 168}, testing::WindowDriver::rgba_of(shot.at(280, 290))));
  EXPECT_TRUE(h->click(20 + 280 - 30, 20 + 300 - 32));
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(h->click(620 + 280 - 30, 20 + 300 - 32));
  EXPECT_EQ(clicks, 1);
  (void)play;
}

TEST_F(HomeWidgets, FeaturedBlockAndFriendsRow) {
  open();
  std::vector<HomeRequest> actions;
  bool offline = false;
  h->draw_with([&] {
    at(20, 20);
    {
      Column column(800);
      featured_worlds_row(true, actions, 300, true, offline);
    }
    at(20, 360);
    Column column(746);
    friends_worlds_row(true, 200, false);
  });
  FramePixels shot = h->shot();
  testing::save_shot(shot, "home-widgets-world-rows");
  // The big card 384 wide, then two small cards of (404 − 12) / 2 = 196.
  const auto block = row_spans(shot, 100, 0, 900, bg);
  ASSERT_EQ(block.size(), 3u);
  EXPECT_EQ(block[0], (std::pair{20, 20 + 384}));
  EXPECT_EQ(block[1], (std::pair{20 + 384 + 12, 20 + 384 + 12 + 196}));
  EXPECT_EQ(block[2], (std::pair{20 + 384 + 12 + 196 + 12, 20 + 800}));
  // 746 points: half the weights.
  const auto friends = row_spans(shot, 460, 0, 900, bg);
  ASSERT_EQ(friends.size(), 4u);
  const int widths[] = {280, 165, 120, 145};
  int x = 20;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(friends[i], (std::pair{x, x + widths[i]}));
    x += widths[i] + 12;
  }
  auto texts = painted_texts(*h);
  EXPECT_TRUE(find_painted(texts, "Join Kestrel", 20, 404));
  EXPECT_TRUE(find_painted(texts, "Kestrel is here", 20, 404));
  EXPECT_TRUE(find_painted(texts, "18+ · Mature", 20 + 280 + 12 + 165 + 12, 20 + 280 + 12 + 165 + 12 + 120));
  // The promo cell opens the editor; the cards' buttons ask nothing.
  ASSERT_TRUE(h->click(20 + 384 + 12 + 196 + 12 + 100, 20 + 156 + 20));
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<home_request::OpenEditor>(actions[0]));
  const auto join = find_painted(texts, "Join Kestrel", 20, 404);
  ASSERT_TRUE(join);
  ASSERT_TRUE(h->click(static_cast<int>(join->rect.centre().x), static_cast<int>(join->rect.centre().y)));
  EXPECT_EQ(actions.size(), 1u);
  // Offline: every card's button reads "Needs connection"; the promo stays.
  offline = true;
  h->frames(2);
  texts = painted_texts(*h);
  int needs = 0;
  for (const ui::PaintedText& t : texts)
    if (t.text == "Needs connection" && t.rect.max.x <= 820) ++needs;
  EXPECT_EQ(needs, 4);
  EXPECT_TRUE(find_painted(texts, "Make your own", 20, 820));
}

TEST_F(HomeWidgets, ActivityCardRows) {
  open();
  h->draw_with([&] {
    at(20, 20);
    Column column(600);
    activity_panel(true, "Happening now", happening_now_rows(), true, false);
  });
  const FramePixels shot = h->shot();
  testing::save_shot(shot, "home-widgets-activity");
  const auto texts = painted_texts(*h);
  for (const ActivityEntry& e : happening_now_rows()) {
    EXPECT_TRUE(find_painted(texts, e.text, 20, 620)) << e.text;
    EXPECT_TRUE(find_painted(texts, e.detail, 20, 620)) << e.detail;
  }
  for (const char* text : {"Happening now", "See all", "2 friend requests", "Pip and 1 other", "Review"})
    EXPECT_TRUE(find_painted(texts, text, 20, 620)) << text;
  EXPECT_FALSE(find_painted(texts, "Tell me when friends come online", 0, 900));
  // The card's fill under its rows, its shadow below it: darker than the
  // page a few points under the card's edge.
  const LauncherPalette& p = launcher_palette(true);
  EXPECT_TRUE(near_colour(shot.at(24, 60), p.card_fill, 1));
  const testing::Box card = testing::bounds_of(shot, p.card_fill, {300, 0, 301, 600}, 0);
  ASSERT_LT(card.y0, card.y1);
  const testing::Pixel under = shot.at(300, card.y1 + 4);
  EXPECT_LT(under[0] + under[1] + under[2], bg.r + bg.g + bg.b - 6) << testing::describe(under);
  EXPECT_TRUE(near_colour(shot.at(300, card.y1 + 40), bg, 0));
}

}  // namespace
}  // namespace hv::player
