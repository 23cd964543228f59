// The pages of the central area as they are shown: the placeholder pages'
// texts in both looks, the Friends page signed out and with a social
// state, and its narrow form's "Back".

#include <gtest/gtest.h>

#include "player/frame/launcher_frame.h"
#include "player/hearth/launcher_palette.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

using testing::Box;
using testing::LauncherHarness;
using testing::signed_in_app;

// A social state without threads: the page reads it as the threads left it.
SocialState quiet_social() {
  // Only the event channel is made, and nothing in these tests posts to it, so error, notice and
  // open_peer keep the values each test gives them.
  SocialState social;
  social.events = std::make_shared<Channel<SocialEvent>>();
  return social;
}

// Each look gets one window, and the pages are switched inside it by assigning app().page between
// shots, so the navigation's clicks play no part here.
TEST(LauncherPages, PlaceholderPagesInBothLooks) {
  HV_NEED_DISPLAY();
  struct Case {
    LauncherPage page;
    const char* title;
    const char* text;
  } cases[] = {
      {LauncherPage::Discover, "Discover",
       "Browse games by genre, player count and rating. Discover is not connected yet."},
      {LauncherPage::Store, "Store", "Prisms and game prices will live here. The store is not connected yet."},
      {LauncherPage::Guilds, "Guilds", "You're not in a guild."},
      {LauncherPage::Settings, "Settings", "Appearance"},
  };
  for (bool dark : {true, false}) {
    LauncherHarness h(1280, 720, [&] { return signed_in_app(dark, LauncherPage::Discover); });
    ASSERT_TRUE(h.ok()) << h.error();
    // Off the 1280 by 720 window, so that no hover colour gets into the shots.
    h.x().move(2040, 1190);
    const LauncherPalette& p = launcher_palette(dark);
    // The text searches take the colour behind the glyphs as well as the ink, so this must match
    // the central area's fill in each look.
    const ui::Rgba bg = dark ? ui::Rgba{9, 16, 25, 255} : ui::Rgba{255, 255, 255, 255};
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.title) + (dark ? " dark" : " light"));
      h.app().page = c.page;
      const FramePixels shot = h.shot();
      // Inside margins of 24 and 16 from the central area's corner.
      const Box title{216 + 24, 56 + 16, 216 + 24 + 300, 56 + 16 + 30};
      EXPECT_TRUE(h.shows_text(shot, title, c.title, ui::FontFamily::FiraSemibold, 20, p.ink, bg));
      // The same title must not match in the muted ink, which shows that the search tells the two
      // inks apart and that the title has the main one.
      EXPECT_FALSE(h.shows_text(shot, title, c.title, ui::FontFamily::FiraSemibold, 20, p.ink_muted, bg));
      // The box runs from x 240 and y 96 to 136; its top overlaps the title's box, which ends at y
      // 102.
      EXPECT_TRUE(h.shows_text(shot, {216 + 24, 56 + 40, 1280, 56 + 80}, c.text, ui::FontFamily::Proportional, 13,
                               p.ink_muted, bg));
    }
  }
}

// The frame before a social connection exists (signed in, the social
// layer not started yet).
TEST(LauncherPages, FriendsWithoutASocialConnection) {
  HV_NEED_DISPLAY();
  testing::WidgetHarness h(1000, 400);
  ASSERT_TRUE(h.ok()) << h.error();
  LauncherApp app = signed_in_app(true, LauncherPage::Friends);
  // The frame is drawn without the launcher's bars around it, so the boxes below start from the
  // margins 24 and 16 alone, not from 216 and 56. The lambda holds app by reference, so app must
  // outlive the last shot.
  h.draw_with([&] { launcher_frame(app, LayoutClass::Medium, true); });
  const LauncherPalette& p = launcher_palette(true);
  const FramePixels shot = h.shot();
  EXPECT_TRUE(
      h.shows_text(shot, {24, 16, 300, 46}, "Friends", ui::FontFamily::FiraSemibold, 20, p.ink, h.background()));
  EXPECT_TRUE(h.shows_text(shot, {24, 40, 300, 80}, "Signed out", ui::FontFamily::Proportional, 13, p.ink_muted,
                           h.background()));
}

// Error and notice are both set from the start; the error is checked first, then cleared in the
// same window to bring up the notice.
TEST(LauncherPages, FriendsWithASocialStateShowItsError) {
  HV_NEED_DISPLAY();
  LauncherHarness h(1280, 720, [] {
    LauncherApp app = signed_in_app(true, LauncherPage::Friends);
    app.social = quiet_social();
    app.social->error = "Could not reach the platform.";
    app.social->notice = "Request sent to @bo";
    return app;
  });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const LauncherPalette& p = launcher_palette(true);
  const ui::Rgba bg{9, 16, 25, 255};
  FramePixels shot = h.shot();
  const Box page{216, 56, 1280, 200};
  EXPECT_TRUE(h.shows_text(shot, page, "Could not reach the platform.", ui::FontFamily::Proportional, 13, p.alert, bg));
  // This is the text for a missing social state, so its absence shows that the page used the one
  // given.
  EXPECT_FALSE(h.shows_text(shot, page, "Signed out", ui::FontFamily::Proportional, 13, p.ink_muted, bg));
  // Without the error its notice shows, muted.
  h.app().social->error.reset();
  shot = h.shot();
  EXPECT_TRUE(h.shows_text(shot, page, "Request sent to @bo", ui::FontFamily::Proportional, 13, p.ink_muted, bg));
}

// At 600 wide there is no side bar or rail, so the page's box starts at x 0. The open peer alone
// brings up "Back", though the state holds no conversation.
TEST(LauncherPages, NarrowFriendsGoBackToTheList) {
  HV_NEED_DISPLAY();
  LauncherHarness h(600, 720, [] {
    LauncherApp app = signed_in_app(true, LauncherPage::Friends);
    app.social = quiet_social();
    app.social->open_peer = "u2";
    return app;
  });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  const LauncherPalette& p = launcher_palette(true);
  FramePixels shot = h.shot();
  const Box page{0, 56, 600, 200};
  const auto back =
      h.find_text(shot, page, "Back", ui::FontFamily::FiraSemibold, 12.5f, p.ink_muted, {9, 16, 25, 255});
  // The box is dereferenced from here on, so a missing text must end the test. Its left edge is
  // expected at 24 + 11 = 35, give or take 3.
  ASSERT_TRUE(back);
  // Under the header, at the frame's left margin.
  EXPECT_NEAR(back->x0, 24 + 11, 3);
  // The click goes to the middle of the text just found, and its effect is read twice: open_peer
  // is emptied, then a fresh shot no longer has the label.
  ASSERT_TRUE(h.click((back->x0 + back->x1) / 2, (back->y0 + back->y1) / 2));
  EXPECT_FALSE(h.app().social->open_peer);
  shot = h.shot();
  EXPECT_FALSE(h.shows_text(shot, page, "Back", ui::FontFamily::FiraSemibold, 12.5f, p.ink_muted, {9, 16, 25, 255}));
}

}  // namespace
}  // namespace hv::player
