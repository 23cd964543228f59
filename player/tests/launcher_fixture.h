#pragma once
// What the launcher's state tests share: the user's folders of the test's
// own, a launcher program folder with or without the engine beside it, a
// projects folder, and a toolchain whose tools are all there, so a check
// ends at once without downloading anything.

#include <filesystem>
#include <string>

#include "player/app/launcher_state.h"
#include "player/tests/toolchain_fixture.h"
#include "project/tests/session_fixture.h"

namespace hv::player::testing {

// Stand-ins for rustc, cargo and go that answer every probe.
inline ToolchainEnv ready_toolchain(const std::filesystem::path& folder) {
  for (const char* tool : {"rustc", "cargo", "go"}) write_program(folder / tool, "exit 0");
  ToolchainEnv env;
  env.path_var = folder.string();
  env.home = folder / "home";
  env.local_data = folder / "data";
  return env;
}

struct LauncherFolders {
  project::testing::UserFolders user{project::testing::current_test_name()};
  std::filesystem::path root = user.root();
  std::filesystem::path launcher_dir = root / "install";
  std::filesystem::path launcher = launcher_dir / "halvernplay";
  std::filesystem::path projects = root / "projects";

  LauncherFolders() {
    std::filesystem::create_directories(launcher_dir);
    std::filesystem::create_directories(projects);
  }
  std::filesystem::path prefs() const { return root / "data" / "Halvern Rire" / "prefs.json"; }

  // A state with these folders, a ready toolchain and the engine looked for
  // beside `launcher` only.
  LauncherServices services() const {
    LauncherServices s;
    s.toolchain = ready_toolchain(root / "tools");
    s.engine = {launcher, {}};
    return s;
  }
  LauncherApp app() const {
    LauncherApp app;
    app.services = services();
    app.prefs.projects_dir = projects;
    return app;
  }
};

}  // namespace hv::player::testing
