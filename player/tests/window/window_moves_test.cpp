// The borderless window moved, maximised and resized by its own drag strip
// and grips, as a window manager shows it: these tests start openbox on
// the virtual display and stop it afterwards, so the others run without.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "platform/tests/scoped_env.h"
#include "player/tests/window/window_fixture.h"
#include "shell/tests/window_manager.h"
#include "ui/widgets/text_layout.h"

namespace hv::player {
namespace {

using hv::ScopedEnv;
using testing::LauncherHarness;
using testing::signed_in_app;

class WindowMoves : public ::testing::Test {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY();
    const std::string started = manager_.start();
    ASSERT_EQ(started, "");
  }
  void TearDown() override {
    h.reset();
    manager_.stop();
  }

  void open(bool signed_in) {
    h = std::make_unique<LauncherHarness>(1000, 700, [signed_in] {
      LauncherApp app = signed_in ? signed_in_app(true) : LauncherApp{};
      app.style_installed = true;
      app.show_engine_tab = false;
      return app;
    });
    ASSERT_TRUE(h->ok()) << h->error();
    SDL_SetWindowPosition(window(), 200, 150);
    ASSERT_TRUE(settled(200, 150, 1000, 700));
  }
  SDL_Window* window() { return h->gl().sdl_window(); }
  bool maximized() { return (SDL_GetWindowFlags(window()) & SDL_WINDOW_MAXIMIZED) != 0; }
  // Frames until the window is where and as large as asked.
  ::testing::AssertionResult settled(int x, int y, int w, int hh) {
    int px = 0, py = 0, pw = 0, ph = 0;
    const bool there = testing::eventually([&] {
      h->frame();
      SDL_GetWindowPosition(window(), &px, &py);
      SDL_GetWindowSize(window(), &pw, &ph);
      return px == x && py == y && pw == w && ph == hh;
    });
    if (there) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at " << px << "," << py << " " << pw << "x" << ph;
  }
  // A press at a screen point, travel in steps, and the release.
  void drag(int x0, int y0, int dx, int dy) {
    h->x().move(x0, y0);
    h->frames(4);
    h->x().button(true);
    h->frames(4);
    for (int i = 1; i <= 5; ++i) {
      h->x().move(x0 + dx * i / 5, y0 + dy * i / 5);
      h->frames(3);
    }
    h->frames(4);
    h->x().button(false);
    h->frames(4);
  }
  // Two quick clicks, as a person's double click.
  void double_click(int x, int y) {
    h->x().move(x, y);
    h->frames(4);
    h->x().double_tap_button();
    h->frames(8);
  }

  hv::testing::WindowManager manager_;
  std::unique_ptr<LauncherHarness> h;
};

// The same with the window's frames as they come and slowed to about
// 250 ms, the clicks quick taps.
class WindowMovesAtFrameRates : public WindowMoves, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (GetParam()) slow_.set("HALVERN_TEST_FRAME_MS", "250");
    WindowMoves::SetUp();
  }
  ScopedEnv slow_;
};

TEST_P(WindowMovesAtFrameRates, TheStripMovesAndMaximises) {
  open(true);
  // A drag on the bar's empty part moves the window with the pointer.
  drag(200 + 220, 150 + 28, -150, 80);
  EXPECT_TRUE(settled(50, 230, 1000, 700));
  // A flick, its press, travel and release made between two frames, moves
  // it by the whole travel; one back puts it where it was.
  for (const auto& [dx, dy, x, y] : {std::array{80, 60, 130, 290}, std::array{-80, -60, 50, 230}}) {
    h->x().move(x - dx + 220, y - dy + 28);
    h->frames(4);
    // Long enough after the last press that this one is no double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    h->frames(2);
    h->x().button(true);
    h->x().move(x - dx + 220 + dx / 2, y - dy + 28 + dy / 2);
    h->x().move(x + 220, y + 28);
    h->x().button(false);
    EXPECT_TRUE(settled(x, y, 1000, 700)) << "a flick by " << dx << ", " << dy;
  }
  // A drag that starts on the search field leaves it where it is.
  drag(50 + 400, 230 + 28, 100, 100);
  EXPECT_TRUE(settled(50, 230, 1000, 700));
  // A drag with the secondary button does nothing.
  h->x().move(50 + 220, 230 + 28);
  h->frames(3);
  h->x().button(true, 3);
  h->x().move(50 + 270, 230 + 80);
  h->frames(4);
  h->x().button(false, 3);
  EXPECT_TRUE(settled(50, 230, 1000, 700));
  // A single click does nothing; a double click maximises, another restores.
  h->x().move(50 + 230, 230 + 28);
  h->frames(3);
  h->x().tap_button();
  h->frames(10);
  EXPECT_FALSE(maximized());
  double_click(50 + 220, 230 + 28);
  EXPECT_TRUE(testing::eventually([&] {
    h->frame();
    return maximized();
  }));
  // The window button shows "Restore" while maximised.
  h->x().move(2040, 1190);
  h->frames(10);
  const FramePixels shot = h->shot();
  EXPECT_TRUE(h->shows_text(shot, {2048 - 138, 0, 2048, 56}, ui::icon_glyph(0xE3E0), ui::FontFamily::MaterialIconsOutlined,
                            14, {186, 202, 219, 255}, {13, 21, 33, 255}));
  // Maximised at the screen's corner; a second double click there restores it.
  h->frames(10);
  double_click(232, 28);
  EXPECT_TRUE(testing::eventually([&] {
    h->frame();
    return !maximized();
  }));
  EXPECT_TRUE(settled(50, 230, 1000, 700));
}

INSTANTIATE_TEST_SUITE_P(FrameRates, WindowMovesAtFrameRates, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

TEST_F(WindowMoves, GripsResizeByTheirEdges) {
  open(false);
  // Hovering: the cursors of the regions.
  struct Hover {
    int x, y;
    ui::CursorKind cursor;
  } hovers[] = {
      {3, 300, ui::CursorKind::EwResize},  {996, 300, ui::CursorKind::EwResize}, {500, 2, ui::CursorKind::NsResize},
      {500, 697, ui::CursorKind::NsResize}, {8, 8, ui::CursorKind::NwseResize}, {991, 8, ui::CursorKind::NeswResize},
      {8, 691, ui::CursorKind::NeswResize}, {991, 691, ui::CursorKind::NwseResize},
  };
  for (const Hover& c : hovers) {
    h->x().move(200 + c.x, 150 + c.y);
    h->frames(4);
    EXPECT_EQ(h->cursor(), c.cursor) << c.x << "," << c.y;
  }
  // Each drag starts once the window shows the cursor of the region under
  // the pointer, so a slow machine's late frame after a resize cannot put the
  // press in the old geometry's regions.
  auto shows = [&](int x, int y, ui::CursorKind cursor) {
    return testing::eventually([&] {
      h->x().move(x, y);
      h->frame();
      return h->cursor() == cursor;
    });
  };
  // 3 in from the top-left corner: the left edge, west.
  ASSERT_TRUE(shows(200 + 3, 150 + 3, ui::CursorKind::EwResize));
  drag(200 + 3, 150 + 3, -50, -30);
  EXPECT_TRUE(settled(150, 150, 1050, 700));
  // 8 in: the corner, north-west.
  ASSERT_TRUE(shows(150 + 8, 150 + 8, ui::CursorKind::NwseResize));
  drag(150 + 8, 150 + 8, 40, 30);
  EXPECT_TRUE(settled(190, 180, 1010, 670));
  // The bottom-right corner grows the window, the top-left stays.
  ASSERT_TRUE(shows(190 + 1002, 180 + 662, ui::CursorKind::NwseResize));
  drag(190 + 1002, 180 + 662, 30, 20);
  EXPECT_TRUE(settled(190, 180, 1040, 690));
  // Maximised: no region, no cursor, no resize.
  SDL_MaximizeWindow(window());
  ASSERT_TRUE(testing::eventually([&] {
    h->frame();
    return maximized();
  }));
  int w = 0, hh = 0;
  ASSERT_TRUE(testing::eventually([&] {
    h->frame();
    SDL_GetWindowSize(window(), &w, &hh);
    return w > 1040;
  }));
  h->x().move(3, 300);
  h->frames(4);
  EXPECT_EQ(h->cursor(), ui::CursorKind::Default);
  drag(3, 300, 100, 0);
  int w2 = 0, h2 = 0;
  SDL_GetWindowSize(window(), &w2, &h2);
  EXPECT_EQ(w2, w);
  EXPECT_TRUE(maximized());
}

// Asked for more than the display holds, the launcher opens within it,
// its title bar (the way to move and close it) on the screen.
TEST_F(WindowMoves, AWindowLargerThanTheDisplayOpensWithinIt) {
  ::setenv("HALVERN_PLAY_PLATFORM", "http://127.0.0.1:1", 0);
  WindowSpec spec = launcher_window_spec();
  spec.width = 2600;
  spec.height = 1500;
  auto opened = LauncherWindow::open(spec, [] {
    LauncherApp app;
    app.style_installed = true;
    return app;
  });
  ASSERT_TRUE(opened) << opened.error().message;
  SDL_Window* w = (*opened)->window().sdl_window();
  int x = -1, y = -1, width = 0, height = 0;
  EXPECT_TRUE(testing::eventually([&] {
    (*opened)->frame();
    SDL_GetWindowPosition(w, &x, &y);
    SDL_GetWindowSize(w, &width, &height);
    return width == 2048 && height == 1200 && x == 0 && y == 0;
  })) << "at " << x << "," << y << " " << width << "x" << height << " on a screen of 2048x1200";
}

}  // namespace
}  // namespace hv::player
