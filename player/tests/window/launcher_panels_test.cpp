// The launcher window's frame as it is shown: the background by theme and
// session, the panels by width class, and the navigation's items, driven
// by the pointer through the X server.

#include <gtest/gtest.h>

#include "player/frame/app_update.h"
#include "player/hearth/launcher_palette.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

using testing::Box;
using testing::count_colour;
using testing::LauncherHarness;
using testing::near_colour;

LauncherApp signed_in_app(bool dark, LauncherPage page = LauncherPage::Home) {
  LauncherApp app;
  app.dark = dark;
  app.show_engine_tab = false;
  app.session = project::AccountSession{"token", project::User{.display_name = "Ada"}};
  app.page = page;
  return app;
}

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
    // Above the panels' content and in the central area's far corner.
    EXPECT_TRUE(near_colour(shot.at(400, 20), c.colour, 0)) << testing::describe(shot.at(400, 20));
    EXPECT_TRUE(near_colour(shot.at(790, 590 - (c.signed_in ? 70 : 0)), c.colour, 0));
  }
}

}  // namespace
}  // namespace hv::player
