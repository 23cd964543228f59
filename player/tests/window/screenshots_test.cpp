// The pictures a user sees, written as PNG files for a person to look at
// (HV_SHOT_DIR, else halvern-launcher-shots in the temporary folder), with
// the checks that make each one what it claims to be.

#include <gtest/gtest.h>

#include "platform/fs/files.h"
#include "player/tests/window/window_fixture.h"

namespace hv::player {
namespace {

using testing::LauncherHarness;

TEST(LauncherShots, EngineTabOverTwoProjects) {
  HV_NEED_DISPLAY();
  const std::filesystem::path root = std::filesystem::temp_directory_path() / "hv-launcher-shot-projects";
  std::filesystem::remove_all(root);
  ASSERT_TRUE(write_file_atomic(root / "Harbor" / "Halvern.toml", "[project]\nname = \"Harbor Run\"\n"));
  ASSERT_TRUE(write_file_atomic(root / "Sky" / "game.json", "{}"));
  for (int width : {1280, 1099, 699}) {
    LauncherHarness h(width, 800, [&] {
      LauncherApp app;
      app.session = project::AccountSession{"token", project::User{.display_name = "Ada"}};
      app.page = LauncherPage::Create;
      app.show_engine_tab = true;
      app.prefs.projects_dir = root;
      app.style_installed = true;  // no toolchain check in the picture
      return app;
    });
    ASSERT_TRUE(h.ok()) << h.error();
    testing::save_shot(h.shot(), "engine-tab-" + std::to_string(width));
  }
}

}  // namespace
}  // namespace hv::player
