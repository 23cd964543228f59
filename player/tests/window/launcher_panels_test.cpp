// The launcher window's frame as it is shown: the background by theme and
// session, the panels by width class, and the navigation's items, driven
// by the pointer through the X server.

#include <gtest/gtest.h>

#include <thread>

#include "player/frame/app_update.h"
#include "player/hearth/launcher_palette.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

using testing::Box;
using testing::count_colour;
using testing::LauncherHarness;
using testing::signed_in_app;
using testing::near_colour;

TEST(LauncherBackground, ByThemeAndSession) {
  HV_NEED_DISPLAY();
  struct Case {
    const char* name;
    bool dark, signed_in;
    ui::Rgba colour;
  } cases[] = {
      {"dark signed out", true, false, {0x09, 0x10, 0x19, 255}},
      {"dark signed in", true, true, {0x09, 0x10, 0x19, 255}},
      {"light signed out", false, false, {0xF4, 0xF7, 0xFA, 255}},
      {"light signed in", false, true, {0xFF, 0xFF, 0xFF, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherHarness h(800, 600, [&] {
      LauncherApp app = signed_in_app(c.dark, LauncherPage::Guilds);
      if (!c.signed_in) app.session.reset();
      return app;
    });
    ASSERT_TRUE(h.ok()) << h.error();
    const FramePixels shot = h.shot();
    // Signed out the top bar has no fill of its own; signed in it has the
    // bar's, between the product name and the search field.
    const ui::Rgba bar = !c.signed_in ? c.colour : c.dark ? ui::Rgba{13, 21, 33, 255} : ui::Rgba{244, 247, 250, 255};
    EXPECT_TRUE(near_colour(shot.at(230, 20), bar, 0)) << testing::describe(shot.at(230, 20));
    // The central area's far corner (signed out, the gate's left margin).
    if (c.signed_in)
      EXPECT_TRUE(near_colour(shot.at(790, 520), c.colour, 0)) << testing::describe(shot.at(790, 520));
    else
      EXPECT_TRUE(near_colour(shot.at(10, 590), c.colour, 0)) << testing::describe(shot.at(10, 590));
  }
}

}  // namespace
}  // namespace hv::player

namespace hv::player {
namespace {

const LauncherPalette& dark_palette() { return launcher_palette(true); }

// Keeps the pointer off the window so that nothing shows hovered.
void pointer_away(testing::WindowDriver& h) { h.x().move(2040, 1190); }

TEST(LauncherPanels, TheNavigationFollowsTheWidthClass) {
  HV_NEED_DISPLAY();
  LauncherHarness h(1280, 800, [] { return signed_in_app(true); });
  ASSERT_TRUE(h.ok()) << h.error();
  pointer_away(h);
  const LauncherPalette& p = dark_palette();
  struct Case {
    int width;
    const char* form;
  } cases[] = {{1280, "side bar"}, {1100, "side bar"}, {1099, "rail"}, {700, "rail"}, {699, "bottom bar"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + c.form);
    ASSERT_TRUE(h.resize(c.width, 800));
    const FramePixels shot = h.shot();
    const std::string form = c.form;
    // The Home item is selected in each form.
    if (form == "side bar") {
      EXPECT_TRUE(near_colour(shot.at(150, 92), p.selected_fill, 0)) << testing::describe(shot.at(150, 92));
      EXPECT_TRUE(near_colour(shot.at(212, 500), p.well_fill, 0));
      EXPECT_TRUE(near_colour(shot.at(218, 500), {9, 16, 25, 255}, 0));
    } else if (form == "rail") {
      EXPECT_TRUE(near_colour(shot.at(45, 75), p.selected_fill, 0));
      EXPECT_TRUE(near_colour(shot.at(60, 500), p.well_fill, 0));
      EXPECT_TRUE(near_colour(shot.at(66, 500), {9, 16, 25, 255}, 0));
    } else {
      // Left of the Home page's margin: no side bar or rail there.
      EXPECT_TRUE(near_colour(shot.at(6, 92), {9, 16, 25, 255}, 0));
      EXPECT_TRUE(near_colour(shot.at(300, 739), p.well_fill, 0)) << testing::describe(shot.at(300, 739));
      EXPECT_TRUE(near_colour(shot.at(300, 735), {9, 16, 25, 255}, 0));
    }
    // The top bar's fill whatever the form, under its mark.
    EXPECT_TRUE(near_colour(shot.at(30, 42), p.well_fill, 0)) << testing::describe(shot.at(30, 42));
  }
}

TEST(LauncherPanels, SideBarItemsDividerAndHelp) {
  HV_NEED_DISPLAY();
  LauncherHarness h(1280, 800, [] { return signed_in_app(true); });
  ASSERT_TRUE(h.ok()) << h.error();
  pointer_away(h);
  const LauncherPalette& p = dark_palette();
  const int T = 56, B = 800;
  FramePixels shot = h.shot();
  // Home at T + 16, 40 high, from 8 to 208, with its selection bar.
  EXPECT_TRUE(near_colour(shot.at(100, T + 17), p.selected_fill, 0));
  EXPECT_TRUE(near_colour(shot.at(100, T + 54), p.selected_fill, 0));
  EXPECT_TRUE(near_colour(shot.at(100, T + 14), p.well_fill, 0));
  EXPECT_TRUE(near_colour(shot.at(9, T + 36), p.accent_bar, 0));
  EXPECT_TRUE(near_colour(shot.at(205, T + 36), p.selected_fill, 0));
  EXPECT_TRUE(near_colour(shot.at(210, T + 36), p.well_fill, 0));
  // Its label in the main colour, the others in the muted one.
  EXPECT_GT(testing::count_colour(shot, {52, T + 16, 120, T + 56}, p.ink, 10), 0);
  EXPECT_GT(testing::count_colour(shot, {52, T + 60, 140, T + 100}, p.ink_muted, 10), 0);
  // The divider.
  EXPECT_TRUE(near_colour(shot.at(100, T + 284), testing::over(p.outline, p.well_fill), 1))
      << testing::describe(shot.at(100, T + 284));
  EXPECT_TRUE(near_colour(shot.at(100, T + 283), p.well_fill, 0));

  // Each item takes the pointer over its own 40 points.
  struct Item {
    const char* label;
    int top;
    LauncherPage page;
  } items[] = {{"Discover", 60, LauncherPage::Discover}, {"Me", 104, LauncherPage::Me},
               {"Friends", 148, LauncherPage::Friends},  {"Store", 192, LauncherPage::Store},
               {"Create", 236, LauncherPage::Create},    {"Guilds", 296, LauncherPage::Guilds},
               {"Settings", 340, LauncherPage::Settings}};
  for (const Item& item : items) {
    SCOPED_TRACE(item.label);
    ASSERT_TRUE(h.move(150, T + item.top + 20));
    shot = h.shot(1);
    EXPECT_TRUE(near_colour(shot.at(150, T + item.top + 2), p.control_hover, 0))
        << testing::describe(shot.at(150, T + item.top + 2));
    ASSERT_TRUE(h.click(150, T + item.top + 20));
    EXPECT_EQ(h.app().page, item.page);
  }
  // Help sits 56 points above the bottom and selects nothing.
  ASSERT_TRUE(h.move(150, B - 36));
  shot = h.shot(1);
  EXPECT_TRUE(near_colour(shot.at(150, B - 54), p.control_hover, 0));
  EXPECT_TRUE(near_colour(shot.at(150, B - 58), p.well_fill, 0));
  ASSERT_TRUE(h.click(150, B - 36));
  EXPECT_EQ(h.app().page, LauncherPage::Settings);
}

TEST(LauncherPanels, TheRailShowsNoLabels) {
  HV_NEED_DISPLAY();
  LauncherHarness h(1000, 800, [] { return signed_in_app(true); });
  ASSERT_TRUE(h.ok()) << h.error();
  pointer_away(h);
  const LauncherPalette& p = dark_palette();
  const FramePixels shot = h.shot();
  EXPECT_TRUE(near_colour(shot.at(30, 56 + 20), p.selected_fill, 0));
  EXPECT_TRUE(near_colour(shot.at(58, 56 + 20), p.well_fill, 0));
  // Only the Me badge uses the muted ink; no label is drawn anywhere else.
  EXPECT_EQ(testing::count_colour(shot, {0, 56, 64, 56 + 104}, p.ink_muted, 20), 0);
  EXPECT_EQ(testing::count_colour(shot, {0, 56 + 144, 64, 800}, p.ink_muted, 20), 0);
  EXPECT_EQ(testing::count_colour(shot, {0, 56, 64, 800}, p.ink, 20), 0);
  ASSERT_TRUE(h.click(32, 56 + 236 + 20));
  EXPECT_EQ(h.app().page, LauncherPage::Create);
}

TEST(LauncherPanels, TheBottomBarHasFiveItems) {
  HV_NEED_DISPLAY();
  LauncherHarness h(600, 800, [] { return signed_in_app(true); });
  ASSERT_TRUE(h.ok()) << h.error();
  pointer_away(h);
  const LauncherPalette& p = dark_palette();
  const int T = 800 - 64;
  FramePixels shot = h.shot();
  // Home's marker, 20 × 3 over the item's centre at the bar's top.
  EXPECT_TRUE(near_colour(shot.at(60, T + 2), p.accent_bar, 0));
  EXPECT_TRUE(near_colour(shot.at(60 + 12, T + 2), p.well_fill, 0));
  EXPECT_TRUE(near_colour(shot.at(60, T + 5), p.well_fill, 0));
  // Home, Discover, Create, Friends, Me, 120 points each.
  const LauncherPage order[] = {LauncherPage::Home, LauncherPage::Discover, LauncherPage::Create, LauncherPage::Friends,
                                LauncherPage::Me};
  for (int i = 4; i >= 0; --i) {
    ASSERT_TRUE(h.click(i * 120 + 60, T + 32));
    EXPECT_EQ(h.app().page, order[i]) << i;
    shot = h.shot();
    EXPECT_TRUE(near_colour(shot.at(i * 120 + 60, T + 2), p.accent_bar, 0)) << i;
  }
  // Store, Guilds and Settings have no item: nothing shows selected.
  for (LauncherPage page : {LauncherPage::Store, LauncherPage::Guilds, LauncherPage::Settings}) {
    h.app().page = page;
    pointer_away(h);
    shot = h.shot();
    EXPECT_EQ(testing::count_colour(shot, {0, T, 600, T + 64}, p.accent_bar, 0), 0);
  }
}

TEST(LauncherPanels, SignedOutThereIsNoNavigation) {
  HV_NEED_DISPLAY();
  LauncherHarness h(1280, 800, [] {
    LauncherApp app = signed_in_app(false, LauncherPage::Create);
    app.session.reset();
    return app;
  });
  ASSERT_TRUE(h.ok()) << h.error();
  pointer_away(h);
  const FramePixels shot = h.shot();
  // Below the bar, where the side bar would be, the gate's margin: nothing
  // but the background.
  EXPECT_EQ(testing::count_colour(shot, {0, 56, 128, 800}, {0xF4, 0xF7, 0xFA, 255}, 0), 128 * (800 - 56));
  // A click where the rail would be does nothing.
  ASSERT_TRUE(h.click(100, 56 + 80));
  EXPECT_EQ(h.app().page, LauncherPage::Create);
}

}  // namespace
}  // namespace hv::player

namespace hv::player {
namespace {

TEST(LauncherWindowItself, TitleIconSizesAndTheWaker) {
  HV_NEED_DISPLAY();
  // Signed out with the Engine tab off: no check, no toasts, nothing that
  // asks for a frame.
  LauncherHarness h(800, 600, [] {
    LauncherApp app;
    app.show_engine_tab = false;
    return app;
  });
  ASSERT_TRUE(h.ok()) << h.error();
  SDL_Window* window = h.gl().sdl_window();
  EXPECT_STREQ(SDL_GetWindowTitle(window), "Halvern Rire");
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS);
  int w = 0, hh = 0;
  SDL_GetWindowMinimumSize(window, &w, &hh);
  EXPECT_EQ(w, 390);
  EXPECT_EQ(hh, 560);
  EXPECT_EQ(h.x().icon_size(h.x().top_window()), std::make_pair(64, 64));
  EXPECT_EQ(launcher_window_spec().width, 1920);
  EXPECT_EQ(launcher_window_spec().height, 1080);
  EXPECT_EQ(update_window_spec().width, 420);
  EXPECT_EQ(update_window_spec().height, 132);

  // With nothing to do the loop sleeps; a waker from another thread gives
  // it a frame.
  h.x().move(2040, 1190);
  h.frames(3);
  // Past the frames that follow input, nothing is due.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  h.frame();
  const int before = ImGui::GetFrameCount();
  std::thread waker([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    wake_launcher_window();
  });
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(h.window().step());
  const auto slept = std::chrono::steady_clock::now() - start;
  waker.join();
  EXPECT_GE(slept, std::chrono::milliseconds(250));
  EXPECT_EQ(ImGui::GetFrameCount(), before + 1);
}

}  // namespace
}  // namespace hv::player
