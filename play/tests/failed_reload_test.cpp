// A whole reload that cannot read its start scene, or a project folder that
// went away, leaves the game as it was: the world, its entities' scripts and
// variables, the content and the editor's unsaved edits, so that the next
// save writes them all.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "play/game/opening.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play::testing {
namespace {

constexpr std::string_view kScene = R"({
  "entities": [
    {"name": "ground", "mesh": "cube", "material": "bark"},
    {"name": "spinner", "mesh": "torus", "script": "spin.luau", "vars": {"speed": 90}}
  ]
})";

class FailedReload : public GameCommandTest {
 public:
  // For the table's cases.
  using ProjectTest::project;
  using ProjectTest::retime;
  using ProjectTest::write;

  void configure(engine::SimStart& start) override {
    start.start_paused = with_editor_;
    write("scenes/main.json", kScene);
    write("scripts/spin.luau", "function update(dt)\n  this.turn(vec3(0, (this.speed or 45) * dt, 0))\nend\n");
    write("materials/bark.json", R"({"color": "#6b4f3a"})");
    write("input.json", R"({"actions": {"leap": ["space"]}})");
  }
  void SetUp() override {
    GameCommandTest::SetUp();
    // Each poll scans the folder itself, rather than taking the watcher's
    // latest snapshot, which may not have seen the change yet.
    hooks.game->watch.watcher.reset();
  }

  Game& game() { return *hooks.game; }
  void poll() { hooks.poll_file_changes(world.engine, world.exchange); }
  std::string world_names() {
    std::string names;
    const json::Value list = ok("list");
    for (const json::Value& e : list.find("entities")->items()) names += std::string(e.find("name")->as_string()) + " ";
    return names;
  }
  // The script the spinner runs, as the script state binds it; empty for none.
  std::string spinner_script() {
    const std::optional<engine::EntityId> id = world.engine.entities.first_named("spinner");
    if (!id) return "<no spinner>";
    const auto state = game().script_host.state->read();
    const auto it = state->entity_scripts.find(*id);
    return it == state->entity_scripts.end() ? "" : it->second.script;
  }
  std::string errors() { return json::to_text(ok("errors")); }
  bool has_autosave() const { return fs::exists(project / ".halvern/autosave/scenes/main.json"); }

  bool with_editor_ = true;
};

// Each way the start scene goes missing or stops reading, reached by the
// file poll and by the reload command, with and without an editor.
TEST_F(FailedReload, AReloadThatCannotReadItsSceneKeepsTheGame) {
  struct Break {
    const char* what;
    void (*apply)(FailedReload&);
    const char* error;  // the start of the error the reload reports
  };
  const Break breaks[] = {
      {"the scene deleted", [](FailedReload& t) { fs::remove(t.project / "scenes/main.json"); },
       "scenes/main.json: No such file or directory"},
      {"the scene's JSON broken",
       [](FailedReload& t) {
         std::string text(kScene);
         const std::string vars = R"("vars": {"speed": 90})";
         text.insert(text.find(vars) + vars.size(), ",,");
         t.write("scenes/main.json", text);
         t.retime("scenes/main.json", -30);
       },
       "scenes/main.json: "},
      {"game.json naming a scene that is not there",
       [](FailedReload& t) {
         t.write("game.json", R"({"scene": "scenes/gone.json"})");
         t.retime("game.json", -30);
       },
       "scenes/gone.json: No such file or directory"},
  };
  for (const bool by_command : {false, true}) {
    for (const bool editor : {true, false}) {
      for (const Break& b : breaks) {
        SCOPED_TRACE(std::string(b.what) + (by_command ? ", reload command" : ", file poll") +
                     (editor ? ", editor" : ", game"));
        with_editor_ = editor;
        TearDown();
        SetUp();
        ok("set", R"({"name": "spinner", "position": [4, 0, 0]})");  // unsaved
        ASSERT_EQ(spinner_script(), "scripts/spin.luau");
        b.apply(*this);
        if (by_command) {
          ok("reload");
        } else {
          poll();
        }

        EXPECT_NE(errors().find(b.error), std::string::npos) << errors();
        EXPECT_EQ(world_names(), "ground spinner ");
        EXPECT_EQ(spinner_script(), "scripts/spin.luau") << "the spinner still runs its script";
        EXPECT_TRUE(game().script_host.find_script("scripts/spin.luau"));
        EXPECT_TRUE(world.engine.asset_names.materials.find("bark"));
        EXPECT_TRUE(world.engine.input.action_map.actions.contains("leap"));
        EXPECT_FALSE(has_autosave()) << "the world was not replaced, so nothing had to be kept";

        // The next save writes the world as it stands, script, vars and the
        // unsaved edit with it, in place of what broke.
        ok("save_scene");
        const std::string saved = on_disk("scenes/main.json");
        EXPECT_NE(saved.find("spin.luau"), std::string::npos) << saved;
        EXPECT_NE(saved.find("\"speed\": 90"), std::string::npos) << saved;
        EXPECT_NE(saved.find("4.0"), std::string::npos) << saved;
      }
    }
  }
}

// The first load has nothing to keep: without its scene it still loads the
// scripts and the content, and says what is missing.
TEST_F(FailedReload, TheFirstLoadGoesOnWithoutItsScene) {
  fs::remove(project / "scenes/main.json");
  World fresh_world;
  Game fresh = std::move(*open_project(project));
  fresh.load_project(fresh_world.engine, fresh_world.exchange);
  EXPECT_EQ(fresh.script_host.error_log, std::vector<std::string>{"scenes/main.json: No such file or directory"});
  EXPECT_TRUE(fresh.script_host.find_script("scripts/spin.luau"));
  EXPECT_TRUE(fresh_world.engine.asset_names.materials.find("bark"));
  EXPECT_TRUE(fresh_world.engine.input.action_map.actions.contains("leap"));
}

// Once the scene reads again, the project reloads as always.
TEST_F(FailedReload, TheSceneReadingAgainReloadsTheProject) {
  fs::remove(project / "scenes/main.json");
  poll();
  write("scenes/main.json", R"({"entities": [{"name": "crate", "mesh": "cube"}]})");
  retime("scenes/main.json", -30);
  poll();
  EXPECT_EQ(world_names(), "crate ");
  EXPECT_EQ(game().script_host.state->read()->entity_scripts.size(), 0u);
}

// A project folder moved away (renamed, or its disk gone) reloads nothing:
// no kind of content empties, and when it is back as it was, nothing has
// changed.
TEST_F(FailedReload, AFolderThatWentAwayReloadsNothing) {
  ok("set", R"({"name": "spinner", "position": [4, 0, 0]})");
  const fs::path away = root_ / "moved";
  fs::rename(project, away);
  poll();
  EXPECT_NE(errors().find("the project folder"), std::string::npos) << errors();
  EXPECT_EQ(world_names(), "ground spinner ");
  EXPECT_EQ(spinner_script(), "scripts/spin.luau");
  EXPECT_TRUE(world.engine.asset_names.materials.find("bark"));
  EXPECT_TRUE(world.engine.input.action_map.actions.contains("leap"));

  fs::rename(away, project);
  ::testing::internal::CaptureStdout();
  poll();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << "nothing changed while it was away";
  ok("save_scene");
  const std::string saved = on_disk("scenes/main.json");
  EXPECT_NE(saved.find("spin.luau"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"speed\": 90"), std::string::npos) << saved;
  EXPECT_FALSE(has_autosave());
}

}  // namespace
}  // namespace hv::play::testing
