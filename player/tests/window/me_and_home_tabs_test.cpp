// The Me tab and the live Home as they are shown and driven: the account
// and settings cards in their columns, the theme saved on a click even
// when already chosen, the cards' requests signed in and out, the live
// Home's rows at 1280 and compact, its content held to 1280, and its
// clicks (tabs, the invite link on the clipboard).

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "player/hearth/launcher_palette.h"
#include "player/hearth/inset_frame.h"
#include "player/pages/me_page.h"
#include "player/tests/window/tabs_fixture.h"
#include "player/tests/window/window_fixture.h"
#include "ui/kit/kit.h"
#include "ui/theme/theme.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
using testing::Box;
using testing::kPage;
using testing::kPrimaryFill;
using testing::kPrimaryInk;
using testing::LauncherHarness;
using testing::WidgetHarness;
using F = ui::FontFamily;


class Tabs : public TabsTest {
 protected:
  const LauncherPalette& p = launcher_palette(true);
  void SetUp() override { HV_NEED_DISPLAY(); }
  bool click_text(testing::WindowDriver& h, Box region, std::string_view text, F family, float size, ui::Rgba ink,
                  ui::Rgba background) {
    return testing::click_shown_text(h, region, text, family, size, ink, background);
  }
};

TEST_F(Tabs, MeSignedInItsColumnsAndTheTheme) {
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Me); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  testing::save_shot(shot, "me-1280-dark");
  const Box left{216, 56, 596, 800}, right{576, 56, 1280, 800};
  EXPECT_TRUE(h.shows_text(shot, left, "Ada", F::FiraSemibold, 18, p.ink, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, left, "@ada", F::Proportional, 13, p.ink_muted, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, left, "Builds harbours.", F::Proportional, 13, p.ink_muted, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, left, "Sign out", F::FiraSemibold, 13, p.ink, p.control_fill));
  EXPECT_FALSE(h.shows_text(shot, left, "Prisms", F::FiraSemibold, 14, p.ink, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, right, "You are signed in on this PC.", F::Proportional, 13, p.ink_muted, p.card_fill));
  // 16-17 is no adult: 18+ waits for a verified age.
  EXPECT_TRUE(h.shows_text(shot, right, "Verify age to unlock", F::Proportional, 12, p.ink_dim, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, right, "Worlds above 16+ are hidden in Discover and Store.", F::Proportional, 12.5f,
                           p.ink_muted, p.card_fill));
  EXPECT_FALSE(h.shows_text(shot, right, "Sign in to change", F::Proportional, 12, p.ink_dim, p.well_fill));
  // The columns: 340 wide inside the margin of 20, then 20, then the rest.
  EXPECT_EQ(testing::row_spans(shot, 100, 216, 1280, kPage),
            (std::vector<std::pair<int, int>>{{236, 576}, {596, 1260}}));

  // "Light", the second choice under "Appearance": the look changes and
  // prefs.json says so.
  const auto appearance = h.find_text(shot, right, "Appearance", F::FiraSemibold, 14, p.ink, p.card_fill);
  ASSERT_TRUE(appearance);
  const int light_x = appearance->x0 + 47, light_y = appearance->y1 + 22;
  ASSERT_TRUE(testing::rest_and_click(h, light_x, light_y));
  EXPECT_FALSE(h.app().dark);
  EXPECT_EQ(load_prefs(f.launcher).theme, "light");
  h.x().move(2040, 1190);
  shot = h.shot();
  EXPECT_FALSE(ui::theme_is_dark(ui::ui_theme())) << "the kit's fields follow the theme";
  testing::save_shot(shot, "me-1280-light");
  EXPECT_TRUE(testing::near_colour(shot.at(586, 700), {255, 255, 255, 255}, 0)) << testing::describe(shot.at(586, 700));
  const LauncherPalette& light = launcher_palette(false);
  EXPECT_TRUE(h.shows_text(shot, left, "Ada", F::FiraSemibold, 18, light.ink, light.card_fill));
  // A click on the theme already chosen writes the file again.
  fs::remove(f.prefs());
  ASSERT_TRUE(h.click(light_x, light_y));
  EXPECT_TRUE(fs::exists(f.prefs()));
  EXPECT_EQ(load_prefs(f.launcher).theme, "light");
}

TEST_F(Tabs, MeMediumColumnsAndTheNarrowStack) {
  LauncherHarness h(1099, 800, [&] { return app(LauncherPage::Me); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  EXPECT_EQ(testing::row_spans(shot, 100, 64, 1099, kPage),
            (std::vector<std::pair<int, int>>{{64 + 16, 64 + 16 + 280}, {64 + 16 + 300, 1099 - 16}}));
  ASSERT_TRUE(h.resize(699, 900));
  shot = h.shot();
  // One column inside margins of 12: the account card, then the settings;
  // taller than the area above the bottom bar, beside the page's scroll bar.
  EXPECT_EQ(testing::row_spans(shot, 100, 0, 699, kPage),
            (std::vector<std::pair<int, int>>{{12, 699 - 10 - 12}, {699 - 10, 699}}));
  const auto ada = h.find_text(shot, {0, 56, 699, 900}, "Ada", F::FiraSemibold, 18, p.ink, p.card_fill);
  const auto settings = h.find_text(shot, {0, 56, 699, 900}, "Settings", F::FiraSemibold, 16, p.ink, p.card_fill);
  ASSERT_TRUE(ada && settings);
  EXPECT_GT(settings->y0, ada->y1);
  // 16 apart: from the account card's bottom edge to the settings card's top.
  int bottom = ada->y1;
  while (!testing::near_colour(shot.at(20, bottom), kPage, 0)) ++bottom;
  int top = bottom;
  while (testing::near_colour(shot.at(20, top), kPage, 0)) ++top;
  EXPECT_NEAR(top - bottom, 16, 1);
}

// A narrow window too low for the Me page: the wheel over the page's
// margin (past the window's resize edge) scrolls it within the area above
// the bottom bar, past "Show Engine tab" and "Content filter" to
// "Appearance", whose "Light" then takes a click.
TEST_F(Tabs, ALowWindowScrollsMeToTheAppearance) {
  struct Case {
    int width, height;
    int bottom;  // the page area's, at the bottom bar
  };
  // The narrow form near the launcher's smallest size and higher.
  for (const Case& c : {Case{400, 560, 560 - 64}, Case{650, 640, 640 - 64}}) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(size);
    fs::remove(f.prefs());
    LauncherHarness h(c.width, c.height, [&] { return app(LauncherPage::Me); });
    ASSERT_TRUE(h.ok()) << h.error();
    h.x().move(2040, 1190);
    const Box page{0, 56, c.width, c.bottom};
    // Made once: each search of a text would draw frames of its own.
    const auto ref = [&](const char* text) { return h.text_ref(text, F::FiraSemibold, 14, p.ink, p.card_fill); };
    const auto appearance_ref = ref("Appearance"), filter_ref = ref("Content filter"),
               engine_tab_ref = ref("Show Engine tab");
    // The heading with room below it for its row of choices.
    std::optional<Box> appearance;
    const auto reached = [&](const FramePixels& shot) {
      appearance = h.find_ref(shot, page, appearance_ref);
      return appearance && appearance->y1 + 34 < c.bottom;
    };
    EXPECT_FALSE(reached(h.shot())) << "the page fits this window: nothing to scroll";
    bool filter = false, engine_tab = false;
    ASSERT_TRUE(testing::wheel_down_until(h, 8, 200, [&](const FramePixels& shot) {
      filter = filter || h.find_ref(shot, page, filter_ref);
      engine_tab = engine_tab || h.find_ref(shot, page, engine_tab_ref);
      return reached(shot);
    })) << "Appearance never shows";
    testing::save_shot(h.shot(), "me-scrolled-" + size);
    EXPECT_TRUE(filter) << "Content filter never showed";
    EXPECT_TRUE(engine_tab) << "Show Engine tab never showed";
    ASSERT_TRUE(testing::rest_and_click(h, appearance->x0 + 47, appearance->y1 + 22));
    EXPECT_FALSE(h.app().dark);
    EXPECT_EQ(load_prefs(f.launcher).theme, "light");
  }
}

TEST_F(Tabs, TheAccountCardsRequests) {
  WidgetHarness h(800, 700);
  ASSERT_TRUE(h.ok()) << h.error();
  project::SessionSlot session;
  std::vector<AccountRequest> requests;
  LauncherPrefs prefs;
  prefs.projects_dir = f.projects;
  bool dark_choice = true, engine_choice = false, changed = false;
  h.draw_with([&] {
    ImGui::SetCursorPos({20, 20});
    ImGui::BeginGroup();
    Column c(360);
    sign_in_panel(true, session, requests);
    prisms_card(true, session);
    c.next(20);
    Column d(380);
    settings_panel(true, {session, prefs, dark_choice, engine_choice, requests, changed});
    ImGui::EndGroup();
  });
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  const Box card{0, 0, 400, 700}, settings{390, 0, 800, 700};
  EXPECT_TRUE(h.shows_text(shot, card, "Not signed in", F::FiraSemibold, 18, p.ink, p.card_fill));
  EXPECT_TRUE(h.shows_text(shot, card, "Prisms need an account", F::Proportional, 13, p.ink_muted, p.card_fill));
  // Signed out, the settings that need an account are locked.
  for (const char* locked : {"Privacy & safety", "Content filter", "Notifications"})
    EXPECT_TRUE(h.shows_text(shot, settings, locked, F::FiraSemibold, 13, p.ink_dim, p.well_fill)) << locked;
  EXPECT_TRUE(h.shows_text(shot, settings, "Sign in to change", F::Proportional, 12, p.ink_dim, p.well_fill));
  const ui::Rgba text = h.style_colour(ImGuiCol_Text);
  EXPECT_FALSE(h.shows_text(shot, settings, "Dark", F::Proportional, 13, text, p.card_fill));
  ASSERT_TRUE(click_text(h, card, "Sign in", F::FiraSemibold, 14, kPrimaryInk, kPrimaryFill));
  ASSERT_TRUE(click_text(h, settings, "Open sign-in", F::FiraSemibold, 14, kPrimaryInk, kPrimaryFill));
  EXPECT_EQ(requests, (std::vector<AccountRequest>{AccountRequest::ShowSignIn, AccountRequest::ShowSignIn}));
  EXPECT_FALSE(changed);

  // Signed in: one SignOut a click, the user still shown meanwhile; a
  // blank bio shows no line.
  requests.clear();
  session = project::AccountSession{"t", project::User{.handle = "", .display_name = "", .bio = "   "}};
  h.x().move(2040, 1190);
  shot = h.shot();
  EXPECT_FALSE(h.shows_text(shot, card, "Not signed in", F::FiraSemibold, 18, p.ink, p.card_fill));
  EXPECT_FALSE(h.shows_text(shot, card, "Prisms", F::FiraSemibold, 14, p.ink, p.card_fill));
  // The button's fill under the avatar (which shares it).
  const Box button = testing::bounds_of(shot, p.control_fill, {0, 120, 400, 700}, 0);
  ASSERT_LT(button.x0, button.x1);
  EXPECT_EQ(button.y1 - button.y0, 32 - 2);  // inside its 1-point border
  const int bx = (button.x0 + button.x1) / 2, by = (button.y0 + button.y1) / 2;
  ASSERT_TRUE(testing::rest_and_click(h, bx, by));
  EXPECT_EQ(requests, (std::vector<AccountRequest>{AccountRequest::SignOut}));
  ASSERT_TRUE(h.click(bx, by));
  EXPECT_EQ(requests, (std::vector<AccountRequest>{AccountRequest::SignOut, AccountRequest::SignOut}));

  // Dark while dark still counts as a change; the 18+ band answers an adult.
  session->user.age_band = "18+";
  prefs.content_max = "16+";
  shot = h.shot();
  EXPECT_FALSE(h.shows_text(shot, settings, "Verify age to unlock", F::Proportional, 12, p.ink_dim, p.card_fill));
  const auto appearance = h.find_text(shot, settings, "Appearance", F::FiraSemibold, 14, p.ink, p.card_fill);
  ASSERT_TRUE(appearance);
  ASSERT_TRUE(testing::rest_and_click(h, appearance->x0 + 12, appearance->y1 + 22));
  EXPECT_TRUE(changed);
  EXPECT_TRUE(dark_choice);
  EXPECT_EQ(prefs.theme, "dark");
  changed = false;
  ASSERT_TRUE(click_text(h, settings, "18+ Mature", F::Proportional, 13, text, p.card_fill));
  EXPECT_TRUE(changed);
  EXPECT_EQ(prefs.content_max, "18+");
  // Not adult: the band keeps its place but takes no click.
  session->user.age_band = "16-17";
  prefs.content_max = "13+";
  changed = false;
  shot = h.shot();
  const auto band = h.find_text(shot, settings, "Verify age to unlock", F::Proportional, 12, p.ink_dim, p.card_fill);
  ASSERT_TRUE(band);
  ASSERT_TRUE(h.click(band->x0 - 40, (band->y0 + band->y1) / 2));
  EXPECT_FALSE(changed);
  EXPECT_EQ(prefs.content_max, "13+");
}

TEST_F(Tabs, LiveHomeRowsAndClicks) {
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Home); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  testing::save_shot(shot, "home-1280");
  const Box page{216, 56, 1280, 800};
  // Inside margins of 40 and 32.
  const auto home = h.find_text(shot, page, "Home", F::FiraSemibold, 40, p.ink, kPage);
  ASSERT_TRUE(home);
  EXPECT_NEAR(home->x0, 216 + 40, 4);
  for (const char* t : {"Friends", "Get started", "Worlds"})
    EXPECT_TRUE(h.shows_text(shot, page, t, F::FiraSemibold, 22, p.ink, kPage)) << t;
  EXPECT_TRUE(h.shows_text(shot, page, "No friends yet", F::Proportional, 14, p.ink_muted, kPage));
  EXPECT_TRUE(h.shows_text(shot, page, "Add friend", F::Proportional, 12, p.ink_muted, kPage));
  EXPECT_TRUE(h.shows_text(shot, page, "Copy invite link", F::FiraMedium, 13, p.accent, kPage));
  EXPECT_TRUE(h.shows_text(shot, page, "Nothing to play yet", F::Proportional, 14, p.ink_muted, kPage));
  EXPECT_TRUE(h.shows_text(shot, page, "Browse Discover", F::FiraSemibold, 13, p.ink, p.control_fill));
  // Three cards side by side, 16 apart, over the content width.
  const auto card = h.find_text(shot, page, "Customize your avatar", F::FiraMedium, 14, p.ink, p.card_fill);
  ASSERT_TRUE(card);
  const auto spans = testing::row_spans(shot, card->y1 + 2, 216, 1280, kPage);
  ASSERT_EQ(spans.size(), 3u);
  EXPECT_EQ(spans.front().first, 256);
  EXPECT_EQ(spans.back().second, 1280 - 40);
  EXPECT_NEAR(spans[1].first - spans[0].second, 16, 1);
  for (const char* sub : {"Pick colors and a look", "Search by @handle", "Browse Discover"})
    EXPECT_TRUE(h.shows_text(shot, page, sub, F::Proportional, 13, p.ink_dim, p.card_fill)) << sub;

  // The invite link: the friend code on the clipboard, "Copied.".
  ASSERT_TRUE(click_text(h, page, "Copy invite link", F::FiraMedium, 13, p.accent, kPage));
  const char* clip = SDL_GetClipboardText();
  EXPECT_STREQ(clip, "AB12-CD34");
  SDL_free(const_cast<char*>(clip));
  EXPECT_TRUE(testing::toast_shown(h, "Copied.", 500));
  // Without a code it does nothing.
  h.app().session->user.friend_code.clear();
  SDL_SetClipboardText("before");
  h.app().toasts.clear();
  h.app().notices = {};
  ASSERT_TRUE(click_text(h, page, "Copy invite link", F::FiraMedium, 13, p.ink, kPage));
  clip = SDL_GetClipboardText();
  EXPECT_STREQ(clip, "before");
  SDL_free(const_cast<char*>(clip));
  EXPECT_FALSE(testing::toast_shown(h, "Copied.", 500));

  struct Case {
    const char* text;
    F family;
    float size;
    ui::Rgba ink, background;
    LauncherPage page;
  } cases[] = {
      {"Add a friend", F::FiraMedium, 14, p.ink, p.card_fill, LauncherPage::Friends},
      {"Customize your avatar", F::FiraMedium, 14, p.ink, p.card_fill, LauncherPage::Me},
      {"Find a world", F::FiraMedium, 14, p.ink, p.card_fill, LauncherPage::Discover},
      {"Browse Discover", F::FiraSemibold, 13, p.ink, p.control_fill, LauncherPage::Discover},
      {"Add friend", F::Proportional, 12, p.ink_muted, kPage, LauncherPage::Home},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    h.app().page = LauncherPage::Home;
    h.x().move(2040, 1190);
    if (c.page == LauncherPage::Home) {
      // The round button above the label.
      shot = h.shot();
      const auto label = h.find_text(shot, page, c.text, c.family, c.size, c.ink, c.background);
      ASSERT_TRUE(label);
      ASSERT_TRUE(testing::rest_and_click(h, (label->x0 + label->x1) / 2, label->y0 - 30));
      EXPECT_EQ(h.app().page, LauncherPage::Friends);
      continue;
    }
    ASSERT_TRUE(click_text(h, page, c.text, c.family, c.size, c.ink, c.background));
    EXPECT_EQ(h.app().page, c.page);
  }
}

TEST_F(Tabs, LiveHomeCompactAndHeldTo1280) {
  LauncherHarness h(800, 800, [&] { return app(LauncherPage::Home); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  FramePixels shot = h.shot();
  testing::save_shot(shot, "home-800");
  // Compact: margins of 16, the cards one under the other at full width.
  const auto home = h.find_text(shot, {64, 56, 800, 800}, "Home", F::FiraSemibold, 40, p.ink, kPage);
  ASSERT_TRUE(home);
  EXPECT_NEAR(home->x0, 64 + 16, 4);
  int stacked = 0;
  for (const char* t : {"Customize your avatar", "Add a friend", "Find a world"}) {
    const auto title = h.find_text(shot, {64, 56, 800, 800}, t, F::FiraMedium, 14, p.ink, p.card_fill);
    ASSERT_TRUE(title) << t;
    // As wide as the scroll area leaves beside its scroll bar.
    const auto spans = testing::row_spans(shot, title->y1 + 2, 64, 780, kPage);
    ASSERT_EQ(spans.size(), 1u) << t;
    EXPECT_EQ(spans[0].first, 80) << t;
    EXPECT_GT(spans[0].second, 760) << t;
    ++stacked;
  }
  EXPECT_EQ(stacked, 3);

  // Wider than 1280 of content: the divider stops at 1280.
  ASSERT_TRUE(h.resize(1900, 800));
  shot = h.shot();
  const ui::Rgba divider = testing::over(p.outline, kPage);
  const Box under{216, 56, 1900, 800};
  const Box line = testing::bounds_of(shot, divider, {600, 56, 601, 800}, 0);
  ASSERT_LT(line.y0, line.y1);
  const Box whole = testing::bounds_of(shot, divider, {under.x0, line.y0, under.x1, line.y0 + 1}, 0);
  EXPECT_EQ(whole.x0, 216 + 40);
  EXPECT_EQ(whole.x1, 216 + 40 + 1280);
}

}  // namespace
}  // namespace hv::player
