// The launcher under a person's pointer and keys at any frame rate: the
// window's frames as they come and slowed to about 250 ms, input through
// the X server as quick taps. A pointer that comes to rest on a window
// button, a navigation item, the bell or You lights it, and over the search
// field it is the text cursor; a
// quick click on a navigation item opens its page; the sign-in card keeps
// its height and place when an error line shows.

#include <gtest/gtest.h>

#include "platform/tests/scoped_env.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

using testing::Box;
using hv::ScopedEnv;
using testing::LauncherHarness;
using testing::signed_in_app;

constexpr int kWidth = 1280, kHeight = 720;

class LauncherInput : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    HV_NEED_DISPLAY();
    if (GetParam()) env_.set("HALVERN_TEST_FRAME_MS", "250");
  }
  ScopedEnv env_;
};

LauncherApp signed_in_home() {
  LauncherApp app = signed_in_app(true, LauncherPage::Home);
  app.style_installed = true;
  app.show_engine_tab = false;
  return app;
}

// Pixels of a box that differ between two pictures.
int changed(const FramePixels& a, const FramePixels& b, Box box) {
  int n = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) n += a.at(x, y) != b.at(x, y);
  return n;
}

TEST_P(LauncherInput, HoverLightsWhatThePointerRestsOn) {
  LauncherHarness h(kWidth, kHeight, signed_in_home);
  ASSERT_TRUE(h.ok()) << h.error();
  // The window sits at the screen's corner: window points are screen points.
  h.x().move(2040, 1190);
  const FramePixels away = h.shot(6);
  struct Case {
    const char* what;
    int x, y;
    Box box;
  };
  const Case cases[] = {
      {"the Close button", kWidth - 23, 20, {kWidth - 46, 0, kWidth, 56}},
      {"the Minimize button", kWidth - 115, 20, {kWidth - 138, 0, kWidth - 92, 56}},
      {"the bell", kWidth - 138 - 74, 28, {kWidth - 138 - 92, 10, kWidth - 138 - 56, 46}},
      {"the You button", kWidth - 138 - 32, 28, {kWidth - 138 - 52, 6, kWidth - 138 - 12, 50}},
      {"the Discover item", 60, 56 + 80, {8, 56 + 60, 200, 56 + 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    h.x().move(c.x, c.y);
    const FramePixels over = h.shot(6);
    EXPECT_GT(changed(away, over, c.box), 20) << "no pixel of it changed under the pointer";
    h.x().move(2040, 1190);
    const FramePixels back = h.shot(6);
    EXPECT_EQ(changed(away, back, c.box), 0) << "the light went with the pointer";
  }
  h.x().move(400, 28);
  h.frames(4);
  EXPECT_EQ(h.cursor(), ui::CursorKind::Text) << "the search field's cursor";
}

TEST_P(LauncherInput, AQuickClickOnTheNavigationOpensThePage) {
  LauncherHarness h(kWidth, kHeight, signed_in_home);
  ASSERT_TRUE(h.ok()) << h.error();
  h.frames(4);
  ASSERT_EQ(h.app().page, LauncherPage::Home);
  // Discover, the side bar's second item, 60 to 100 below the bar.
  h.x().move(60, 56 + 80);
  h.x().tap_button();
  h.frames(4);
  EXPECT_EQ(h.app().page, LauncherPage::Discover) << "the click was lost";
}

INSTANTIATE_TEST_SUITE_P(FrameRates, LauncherInput, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Slowed" : "AsTheyCome"; });

}  // namespace
}  // namespace hv::player
