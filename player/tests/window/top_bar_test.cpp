// The top bar as a user sees and uses it: signed out and signed in, the
// product name, the Prisms count, the bell's popup, the search field's
// widths, Ctrl+K and the results popup, and You opening the Me tab.

#include <gtest/gtest.h>

#include "player/pages/top_bar.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

using testing::Box;
using testing::kControlKey;
using testing::kPrimary;
using testing::kSecondary;
using testing::LauncherHarness;
using testing::near_colour;
using testing::signed_in_app;
using F = ui::FontFamily;

const ui::Rgba kBar{13, 21, 33, 255};
const ui::Rgba kAccent{98, 213, 255, 255};
const ui::Rgba kGlyph{138, 155, 176, 255};
const ui::Rgba kPopup{17, 27, 41, 255};
// The search field is filled with the page's colour.
const ui::Rgba kSearchFill = testing::kPage;

constexpr int kScancodeK = 14;

LauncherApp quiet_signed_in() {
  LauncherApp app = signed_in_app(true, LauncherPage::Home);
  app.style_installed = true;
  return app;
}

TEST(TopBar, SignedInBar) {
  HV_NEED_DISPLAY();
  LauncherHarness h(1280, 720, quiet_signed_in);
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const FramePixels shot = h.shot();
  const Box bar{0, 0, 1280, 56};
  // The fill, and its line at the bottom.
  EXPECT_TRUE(near_colour(shot.at(900, 20), kBar, 0)) << testing::describe(shot.at(900, 20));
  EXPECT_TRUE(near_colour(shot.at(900, 55), testing::over({15, 18, 20, 20}, kBar), 1))
      << testing::describe(shot.at(900, 55));
  // "Halvern " in the primary colour, "Rire" in the accent, after the mark.
  const auto halvern = h.find_text(shot, bar, "Halvern", F::FiraSemibold, 22, kPrimary, kBar);
  const auto rire = h.find_text(shot, bar, "Rire", F::FiraSemibold, 22, kAccent, kBar);
  ASSERT_TRUE(halvern);
  ASSERT_TRUE(rire);
  EXPECT_FALSE(h.shows_text(shot, bar, "Rire", F::FiraSemibold, 22, kPrimary, kBar));
  EXPECT_GT(rire->x0, halvern->x1);
  // The mark: 20 high from 20, about 29 wide.
  EXPECT_NEAR(halvern->x0, 20 + 29.1 + 8, 3);
  // Prisms "0" and its diamond, left of the bell.
  const auto zero = h.find_text(shot, {900, 0, 1100, 56}, "0", F::FiraMedium, 14, kSecondary, kBar);
  ASSERT_TRUE(zero);
  EXPECT_GT(testing::count_colour(shot, {zero->x0 - 24, 20, zero->x0 - 8, 36}, kAccent, 4), 20);
  // The field: 520 wide from 256, with the shortcut.
  const auto spans = testing::row_spans(shot, 28, 240, 900, kBar);
  ASSERT_FALSE(spans.empty());
  EXPECT_EQ(spans.front().first, 256);
  EXPECT_EQ(spans.back().second, 256 + 520);
  EXPECT_TRUE(h.shows_text(shot, {600, 0, 800, 56}, "Ctrl K", F::Monospace, 12, kGlyph, kSearchFill));
  EXPECT_TRUE(h.shows_text(shot, {280, 0, 600, 56}, "Search", F::Proportional, 14, kGlyph, kSearchFill));
}

TEST(TopBar, TheSearchFieldByWindowWidth) {
  HV_NEED_DISPLAY();
  // 138 of window buttons, 100 of You and bell, the Prisms count, 16 of
  // gap: the field is about the window's width − 559. The product's name
  // shows where it ends before the Prisms, the mark always.
  struct Case {
    int width;
    bool field;
    bool shortcut;
    bool name;
  } cases[] = {{1400, true, true, true},
               {760, true, true, true},
               {700, true, false, true},
               {620, false, false, true},
               {390, false, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    LauncherHarness h(c.width, 720, [] {
      LauncherApp app = quiet_signed_in();
      app.top_bar.search_query = "tide";
      return app;
    });
    ASSERT_TRUE(h.ok()) << h.error();
    h.x().move(2040, 1190);
    const FramePixels shot = h.shot();
    const Box bar{0, 0, c.width, 56};
    EXPECT_EQ(h.shows_text(shot, bar, "tide", F::Proportional, 14, kPrimary, kSearchFill), c.field);
    EXPECT_EQ(h.shows_text(shot, bar, "Ctrl K", F::Monospace, 12, kGlyph, kSearchFill), c.shortcut);
    // The results popup only with the field.
    EXPECT_EQ(h.shows_text(shot, {0, 56, c.width, 200}, "Results for \"tide\"", F::FiraSemibold, 14, kPrimary, kPopup),
              c.field);
    const auto spans = testing::row_spans(shot, 28, 240, c.width - 300, kBar);
    if (c.field) {
      ASSERT_FALSE(spans.empty());
      EXPECT_LE(spans.back().second - spans.front().first, 520);
    }
    EXPECT_EQ(h.app().top_bar.search_query, "tide");
    EXPECT_EQ(h.shows_text(shot, bar, "Rire", F::FiraSemibold, 22, kAccent, kBar), c.name);
    EXPECT_LT(testing::count_colour(shot, {20, 18, 50, 38}, kBar, 0), 30 * 20) << "the mark";
  }
}

TEST(TopBar, BellCtrlKSearchAndYou) {
  HV_NEED_DISPLAY();
  LauncherHarness h(1280, 720, quiet_signed_in);
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  h.shot();
  // The bell at 1142 − 74, the popup under it, right edges lined up.
  ASSERT_TRUE(h.click(1142 - 74, 28));
  EXPECT_TRUE(h.app().top_bar.notifications_open);
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  const auto heading = h.find_text(shot, {700, 56, 1280, 200}, "Notifications", F::FiraSemibold, 15, kPrimary, kPopup);
  ASSERT_TRUE(heading);
  EXPECT_NEAR(heading->x0, 1142 - 56 - 320 + 12, 2);
  EXPECT_TRUE(h.shows_text(shot, {700, 56, 1280, 200}, "You're all caught up.", F::Proportional, 13, kSecondary, kPopup));
  // A click elsewhere leaves it; the bell closes it.
  ASSERT_TRUE(h.click(700, 400));
  EXPECT_TRUE(h.app().top_bar.notifications_open);
  ASSERT_TRUE(h.click(1142 - 74, 28));
  EXPECT_FALSE(h.app().top_bar.notifications_open);

  // Ctrl+K takes the keyboard to the field; what is typed is the query.
  h.x().key(kControlKey, true);
  h.frames(2);
  ASSERT_TRUE(h.press_key('k', kScancodeK));
  h.x().key(kControlKey, false);
  h.frames(3);
  h.x().type("  tide ");
  h.frames(3);
  EXPECT_EQ(h.app().top_bar.search_query, "  tide ");
  h.x().move(2040, 1190);
  shot = h.shot();
  testing::save_shot(shot, "3-top-bar-results-1280");
  // The focused border, 2 wide in the accent blue.
  EXPECT_TRUE(near_colour(shot.at(500, 10), {34, 194, 255, 255}, 2)) << testing::describe(shot.at(500, 10));
  EXPECT_TRUE(near_colour(shot.at(500, 11), {34, 194, 255, 255}, 2));
  const Box popup{256, 56, 900, 200};
  const auto results = h.find_text(shot, popup, "Results for \"tide\"", F::FiraSemibold, 14, kPrimary, kPopup);
  ASSERT_TRUE(results);
  EXPECT_NEAR(results->x0, 256 + 12, 2);
  EXPECT_TRUE(h.shows_text(shot, popup, "No results. Check the spelling or try fewer words.", F::Proportional, 13,
                           kSecondary, kPopup));

  // You opens the Me tab.
  ASSERT_TRUE(h.click(1142 - 32, 28));
  EXPECT_EQ(h.app().page, LauncherPage::Me);
}

TEST(TopBar, SignedOutBarDrawsOnlyTheMarkAndButtons) {
  HV_NEED_DISPLAY();
  LauncherHarness h(1280, 720, [] {
    LauncherApp app;
    app.style_installed = true;
    app.show_engine_tab = false;
    app.top_bar.search_query = "tide";
    app.top_bar.notifications_open = true;
    return app;
  });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const FramePixels shot = h.shot();
  const ui::Rgba bg{9, 16, 25, 255};
  EXPECT_EQ(testing::row_spans(shot, 28, 60, 1280 - 138, bg).size(), 0u);
  EXPECT_EQ(testing::row_spans(shot, 55, 0, 1280, bg).size(), 0u);
  EXPECT_GT(testing::count_colour(shot, {20, 18, 50, 38}, bg, 0), 0);
  EXPECT_LT(testing::count_colour(shot, {20, 18, 50, 38}, bg, 0), 30 * 20);
  EXPECT_FALSE(h.shows_text(shot, {0, 56, 1280, 300}, "You're all caught up.", F::Proportional, 13, kSecondary, kPopup));
}

}  // namespace
}  // namespace hv::player
