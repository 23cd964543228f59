// Project paths: the per-user settings folder, script path normal forms and
// snapshot keys. The check every path from project data passes is the
// platform's (platform/fs/inside.h), tested there.

#include <gtest/gtest.h>

#include "platform/text/fnv1a.h"
#include "play/project_files/project_path.h"
#include "play/script/script_path.h"
#include "play/settings/settings_folder.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::ProjectTest;

using GamePaths = ProjectTest;

TEST_F(GamePaths, SettingsFolderIsTheSameForEverySpellingOfOneFolder) {
  const fs::path folder = settings_folder(project);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<uint32_t>(fnv1a64(project.string())));
  EXPECT_EQ(folder, root_ / "config" / "Halvern Engine" / (std::string("game-") + hex) / "data");
  // Relative, with "." and ".." steps, with a trailing separator.
  const fs::path here = fs::current_path();
  fs::current_path(root_);
  EXPECT_EQ(settings_folder("game"), folder);
  EXPECT_EQ(settings_folder("./config/../game/"), folder);
  fs::current_path(here);
  // Letter case counts on Linux: another spelling is another folder.
  EXPECT_NE(settings_folder(root_ / "Game"), folder);
  EXPECT_EQ(settings_folder(root_ / "Game").parent_path().filename().string().substr(0, 5), "Game-");
}

TEST(SlashPath, NormalFormsOfScriptPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"lib/util.luau", "lib/util.luau"},
      {"util.luau", "scripts/util.luau"},
      {"./././a/b.luau", "a/b.luau"},
      {" .\\game.luau\t", "scripts/game.luau"},
      {"scripts\\game.luau", "scripts/game.luau"},
      {"..\\x.luau", "../x.luau"},
  };
  for (const auto& [given, normal] : cases) EXPECT_EQ(slash_path(given), normal) << given;
}

TEST(RelativeSlashPath, KeysOfProjectFiles) {
  EXPECT_EQ(relative_slash_path("/p/game", "/p/game/scenes/main.json"), "scenes/main.json");
  EXPECT_EQ(relative_slash_path("/p/game/", "/p/game/a"), "a");
  EXPECT_EQ(relative_slash_path("/p/game", "/p/game"), "");
  EXPECT_EQ(relative_slash_path("/p/game", "/p/gamex/a"), "/p/gamex/a");
  EXPECT_EQ(relative_slash_path("/p/game", "/p/game/bad\xFF.json"), "bad\xEF\xBF\xBD.json");
}

}  // namespace
}  // namespace hv::play
