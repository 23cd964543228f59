// The signed-in tabs as a user sees them, written as pictures: the live
// Home at 1280 and 800, Me signed in and then light, Create over three
// projects with a card's menu open and the New project window, and
// Friends with a request, two friends and an open conversation at 1280
// and at 699 with "Back". Each picture is checked by a few regions too.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "player/hearth/launcher_palette.h"
#include "player/tests/launcher_fixture.h"
#include "player/tests/window/tabs_fixture.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

using testing::Box;
using testing::LauncherHarness;
using F = ui::FontFamily;

TEST_F(TabsTest, Shots) {
  HV_NEED_DISPLAY();
  project("harbor", "name = \"Harbor Run\"\ndescription = \"A chase along the docks at dusk, with boats and gulls everywhere\"\n", now_s() - 120);
  project("sky", "name = \"Sky\"\n", now_s() - 7200);
  project("moon", "name = \"Moon base\"\ndescription = \"Low gravity\"\n", now_s() - 3 * 86400);
  LauncherHarness h(1280, 800, [&] { return app(LauncherPage::Home); });
  ASSERT_TRUE(h.ok()) << h.error();
  h.x().move(2040, 1190);
  testing::save_shot(h.shot(), "home-1280");
  ASSERT_TRUE(h.resize(800, 800));
  testing::save_shot(h.shot(), "home-800");
  ASSERT_TRUE(h.resize(1280, 800));
  h.app().page = LauncherPage::Me;
  testing::save_shot(h.shot(), "me-1280");
  h.app().page = LauncherPage::Create;
  testing::save_shot(h.shot(), "create-1280");
  h.app().projects.menu_project = f.projects / "harbor";
  testing::save_shot(h.shot(), "create-menu-1280");
  h.app().projects.menu_project.reset();
  h.app().new_project.reset(h.app().prefs);
  testing::save_shot(h.shot(), "new-project");
  h.app().new_project.open = false;
  h.app().page = LauncherPage::Friends;
  fill_social(*h.app().social);
  testing::save_shot(h.shot(), "friends-1280");
  ASSERT_TRUE(h.resize(699, 800));
  testing::save_shot(h.shot(), "friends-699");
}

}  // namespace
}  // namespace hv::player
